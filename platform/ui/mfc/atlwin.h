// The ATL window classes: CWindow over a handle, and CDialogImpl<T> for a dialog on template
// T::IDD whose messages go through T's message map (BEGIN_MSG_MAP ... END_MSG_MAP).
#pragma once

#include "platform/ui/mfc/afxwnd.h"

// Gives handle-based access to Win32 windows and runs template dialogs whose messages are matched
// by a chain of if statements. The wrapper holds a handle and nothing else: copies refer to the
// same window, and no destructor closes it. For a dialog, creation hands the object's address to a
// static dialog procedure, which stores it in the window at WM_INITDIALOG and from then on passes
// messages to T's ProcessWindowMessage. The map macros write that function, from BEGIN_MSG_MAP to
// END_MSG_MAP.
class CWindow {
 public:
  CWindow(HWND hwnd = nullptr) : m_hWnd(hwnd) {}  // NOLINT
  operator HWND() const { return m_hWnd; }       // NOLINT
  void Attach(HWND hwnd) { m_hWnd = hwnd; }
  // Forgets the handle and returns it; the window itself stays open.
  HWND Detach() {
    HWND h = m_hWnd;
    m_hWnd = nullptr;
    return h;
  }
  BOOL IsWindow() const { return ::IsWindow(m_hWnd); }
  // A missing control gives a CWindow with a null handle, not an error.
  CWindow GetDlgItem(int id) const { return CWindow(::GetDlgItem(m_hWnd, id)); }
  CWindow GetParent() const { return CWindow(::GetParent(m_hWnd)); }
  BOOL SetWindowText(const TCHAR* text) { return ::SetWindowText(m_hWnd, text); }
  int GetWindowTextLength() const { return ::GetWindowTextLength(m_hWnd); }
  // `size` counts the terminating null too, so a buffer of 16 receives at most 15 characters of
  // text.
  int GetWindowText(TCHAR* text, int size) const { return ::GetWindowText(m_hWnd, text, size); }
  BOOL SetDlgItemText(int id, const TCHAR* text) { return ::SetDlgItemText(m_hWnd, id, text); }
  UINT GetDlgItemText(int id, TCHAR* text, int size) const { return ::GetDlgItemText(m_hWnd, id, text, size); }
  BOOL ShowWindow(int command) { return ::ShowWindow(m_hWnd, command); }
  BOOL EnableWindow(BOOL enable = TRUE) { return ::EnableWindow(m_hWnd, enable); }
  BOOL IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }
  BOOL IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }
  HWND SetFocus() { return ::SetFocus(m_hWnd); }
  BOOL GetClientRect(LPRECT rect) const { return ::GetClientRect(m_hWnd, rect); }
  BOOL GetWindowRect(LPRECT rect) const { return ::GetWindowRect(m_hWnd, rect); }
  BOOL SetWindowPos(HWND after, int x, int y, int cx, int cy, UINT flags) {
    return ::SetWindowPos(m_hWnd, after, x, y, cx, cy, flags);
  }
  BOOL MoveWindow(int x, int y, int width, int height, BOOL repaint = TRUE) {
    return ::MoveWindow(m_hWnd, x, y, width, height, repaint);
  }
  // The result is TRUE whatever happens, because the shared function reports nothing back.
  BOOL CenterWindow(HWND on = nullptr) {
    platform::mfc::CenterWindow(m_hWnd, on);
    return TRUE;
  }
  LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const {
    return ::SendMessage(m_hWnd, message, wParam, lParam);
  }
  BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const {
    return ::PostMessage(m_hWnd, message, wParam, lParam);
  }
  // Returns the icon set before for that size. The window does not take ownership of `icon`, so it
  // must stay valid while in use.
  HICON SetIcon(HICON icon, BOOL big = TRUE) {
    return reinterpret_cast<HICON>(SendMessage(WM_SETICON, big ? ICON_BIG : ICON_SMALL, reinterpret_cast<LPARAM>(icon)));
  }
  BOOL CheckDlgButton(int id, UINT check) { return ::CheckDlgButton(m_hWnd, id, check); }
  UINT IsDlgButtonChecked(int id) const { return ::IsDlgButtonChecked(m_hWnd, id); }
  BOOL CheckRadioButton(int first, int last, int check) { return ::CheckRadioButton(m_hWnd, first, last, check); }
  BOOL DestroyWindow() { return ::DestroyWindow(m_hWnd); }
  BOOL Invalidate(BOOL erase = TRUE) { return ::InvalidateRect(m_hWnd, nullptr, erase); }
  int MessageBox(const TCHAR* text, const TCHAR* caption = nullptr, UINT type = MB_OK) {
    return ::MessageBox(m_hWnd, text, caption, type);
  }

  HWND m_hWnd;
};

// T is the deriving class itself and is reached by static_cast, without a virtual call. The object
// must stay alive at its address while the window exists, because the window keeps a raw pointer
// to it.
template <class T>
class CDialogImpl : public CWindow {
 public:
  // Blocks until EndDialog and returns the value given there, or -1 when the dialog cannot be
  // created. `init` waits in init_ because the system's own parameter is taken by `this`.
  INT_PTR DoModal(HWND parent = ::GetActiveWindow(), LPARAM init = 0) {
    init_ = init;
    return ::DialogBoxParam(AfxGetResourceHandle(), MAKEINTRESOURCE(T::IDD), parent, &CDialogImpl::StartDialogProc,
                            reinterpret_cast<LPARAM>(this));
  }
  // Modeless: returns at once, and the caller's message loop must serve the dialog. Such a dialog
  // is closed with DestroyWindow, since EndDialog is for modal ones.
  HWND Create(HWND parent, LPARAM init = 0) {
    init_ = init;
    return ::CreateDialogParam(AfxGetResourceHandle(), MAKEINTRESOURCE(T::IDD), parent, &CDialogImpl::StartDialogProc,
                               reinterpret_cast<LPARAM>(this));
  }
  BOOL EndDialog(int result) { return ::EndDialog(m_hWnd, result); }

 private:
  static INT_PTR StartDialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // Null until WM_INITDIALOG has stored the pointer. Messages such as WM_SETFONT arrive before
    // that and get the default handling.
    auto* self = reinterpret_cast<CDialogImpl*>(::GetWindowLongPtrW(hwnd, DWLP_USER));
    if (message == WM_INITDIALOG) {
      self = reinterpret_cast<CDialogImpl*>(lParam);
      self->m_hWnd = hwnd;
      ::SetWindowLongPtrW(hwnd, DWLP_USER, lParam);
      // From here the object's address is no longer needed, so the map's handler sees the caller's
      // init value as its lParam.
      lParam = self->init_;
    }
    if (!self) return FALSE;
    LRESULT result = 0;
    const BOOL handled = static_cast<T*>(self)->ProcessWindowMessage(hwnd, message, wParam, lParam, result, 0);
    // Cleared only after the map has run, so a WM_NCDESTROY handler can still use the handle.
    if (message == WM_NCDESTROY) self->m_hWnd = nullptr;
    if (!handled) return FALSE;
    // The system reads the return value of WM_INITDIALOG directly, as whether to set the default
    // focus, so it does not go through DWLP_MSGRESULT like the results below.
    if (message == WM_INITDIALOG) return result;
    ::SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, result);
    return TRUE;
  }

  LPARAM init_ = 0;
};

// The function must be public because CDialogImpl calls it from outside T. Members declared after
// the map are public too, unless another access label follows.
#define BEGIN_MSG_MAP(theClass)                                                                  \
 public:                                                                                         \
  BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult, \
                            DWORD dwMsgMapID = 0) {                                              \
    BOOL bHandled = TRUE;                                                                        \
    (void)hWnd;                                                                                  \
    (void)dwMsgMapID;                                                                            \
    (void)bHandled;
// Entries are tried in the order written. A handler that sets bHandled to FALSE lets the later
// entries, and finally the default handling, see the message.
#define MESSAGE_HANDLER(msg, func)                         \
  if (uMsg == (msg)) {                                     \
    bHandled = TRUE;                                       \
    lResult = func(uMsg, wParam, lParam, bHandled);        \
    if (bHandled) return TRUE;                             \
  }
// Matches one control and one notification code; both are packed in wParam, the id in the low word
// and the code in the high word.
#define COMMAND_HANDLER(id, code, func)                                                             \
  if (uMsg == WM_COMMAND && LOWORD(wParam) == (id) && HIWORD(wParam) == (code)) {                   \
    bHandled = TRUE;                                                                                \
    lResult = func(HIWORD(wParam), LOWORD(wParam), reinterpret_cast<HWND>(lParam), bHandled);       \
    if (bHandled) return TRUE;                                                                      \
  }
// Ignores the notification code, so it takes every WM_COMMAND with this id. Placed before a
// COMMAND_HANDLER for the same id, it hides that entry unless it clears bHandled.
#define COMMAND_ID_HANDLER(id, func)                                                                \
  if (uMsg == WM_COMMAND && LOWORD(wParam) == (id)) {                                               \
    bHandled = TRUE;                                                                                \
    lResult = func(HIWORD(wParam), LOWORD(wParam), reinterpret_cast<HWND>(lParam), bHandled);       \
    if (bHandled) return TRUE;                                                                      \
  }
// Reached when no entry kept the message; FALSE leaves it to the system's dialog handling.
#define END_MSG_MAP() \
  return FALSE;       \
  }
