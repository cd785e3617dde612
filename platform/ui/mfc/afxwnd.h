// CWnd and the message maps: a C++ object over a window, whose messages go through the map
// of its class and its bases before the window's own procedure.
//
//   class CPage : public CDialog {
//     DECLARE_MESSAGE_MAP()
//     void OnCalibrate();
//   };
//   BEGIN_MESSAGE_MAP(CPage, CDialog)
//     ON_BN_CLICKED(1010, &CPage::OnCalibrate)
//   END_MESSAGE_MAP()
//
// A CWnd is attached to its window by creation, SubclassWindow or SubclassDlgItem; the window
// then runs the object's WindowProc on its thread, and Default() calls the procedure the window
// had before. FromHandle gives the attached object, or a wrapper kept until the module unloads.
#pragma once

#include "platform/ui/mfc/afxmodule.h"

class CWnd;

namespace platform::mfc {

struct MessageEntry {
  UINT message;          // 0 ends the map
  UINT code;             // notification code of WM_COMMAND / WM_NOTIFY
  UINT firstId, lastId;  // control ids (0, 0xFFFF for any)
  const UINT* registered;  // a registered message's id, read when dispatching
  // Returns true when it took the message, with the result in `result`.
  bool (*handler)(CWnd* wnd, WPARAM wParam, LPARAM lParam, LRESULT& result);
};

struct MessageMap {
  const MessageMap* (*base)();
  const MessageEntry* entries;
};

// Centres `window` on `on` (null: its parent, or its owner); on the work area when that is
// hidden or minimised, or when there is none.
void CenterWindow(HWND window, HWND on);

}  // namespace platform::mfc

class CScrollBar;

class CWnd {
 public:
  CWnd() = default;
  virtual ~CWnd();
  CWnd(const CWnd&) = delete;
  CWnd& operator=(const CWnd&) = delete;

  static CWnd* FromHandle(HWND hwnd);
  static CWnd* FromHandlePermanent(HWND hwnd);
  operator HWND() const { return m_hWnd; }  // NOLINT
  HWND GetSafeHwnd() const { return m_hWnd; }

  BOOL Attach(HWND hwnd);
  HWND Detach();
  // Routes the window's messages through this object.
  BOOL SubclassWindow(HWND hwnd);
  BOOL SubclassDlgItem(UINT id, CWnd* parent);
  HWND UnsubclassWindow();
  virtual void PreSubclassWindow() {}

  BOOL CreateEx(DWORD exStyle, const TCHAR* className, const TCHAR* windowName, DWORD style, const RECT& rect,
                CWnd* parent, UINT id, LPVOID param = nullptr);
  BOOL Create(const TCHAR* className, const TCHAR* windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id);
  virtual BOOL DestroyWindow();

  // The message's handling: the maps, then Default().
  virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
  // A message for this window or its children before it is dispatched; TRUE takes it.
  virtual BOOL PreTranslateMessage(MSG* msg);
  virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
  virtual BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result);
  virtual void PostNcDestroy() {}
  LRESULT Default();
  virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);

  LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
  BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
  CWnd* GetDlgItem(int id) const;
  int GetDlgCtrlID() const { return ::GetDlgCtrlID(m_hWnd); }
  CWnd* GetParent() const;
  void SetWindowText(const TCHAR* text) { ::SetWindowText(m_hWnd, text); }
  void GetWindowText(CString& text) const;
  CString GetWindowTextString() const;
  int GetWindowTextLength() const { return ::GetWindowTextLength(m_hWnd); }
  void SetDlgItemText(int id, const TCHAR* text) { ::SetDlgItemText(m_hWnd, id, text); }
  int GetDlgItemText(int id, CString& text) const;
  BOOL ShowWindow(int command) { return ::ShowWindow(m_hWnd, command); }
  BOOL IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }
  BOOL EnableWindow(BOOL enable = TRUE) { return ::EnableWindow(m_hWnd, enable); }
  BOOL IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }
  CWnd* SetFocus();
  static CWnd* GetFocus();
  void GetClientRect(LPRECT rect) const { ::GetClientRect(m_hWnd, rect); }
  void GetWindowRect(LPRECT rect) const { ::GetWindowRect(m_hWnd, rect); }
  void ScreenToClient(LPRECT rect) const;
  void ClientToScreen(LPRECT rect) const;
  void MoveWindow(int x, int y, int width, int height, BOOL repaint = TRUE);
  void MoveWindow(const RECT* rect, BOOL repaint = TRUE);
  BOOL SetWindowPos(const CWnd* after, int x, int y, int cx, int cy, UINT flags);
  void Invalidate(BOOL erase = TRUE) { ::InvalidateRect(m_hWnd, nullptr, erase); }
  void InvalidateRect(const RECT* rect, BOOL erase = TRUE) { ::InvalidateRect(m_hWnd, rect, erase); }
  void UpdateWindow() { ::UpdateWindow(m_hWnd); }
  BOOL RedrawWindow(const RECT* rect = nullptr, HRGN region = nullptr,
                    UINT flags = RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE) {
    return ::RedrawWindow(m_hWnd, rect, region, flags);
  }
  UINT_PTR SetTimer(UINT_PTR id, UINT elapse, TIMERPROC proc = nullptr) { return ::SetTimer(m_hWnd, id, elapse, proc); }
  BOOL KillTimer(UINT_PTR id) { return ::KillTimer(m_hWnd, id); }
  DWORD GetStyle() const { return static_cast<DWORD>(::GetWindowLong(m_hWnd, GWL_STYLE)); }
  DWORD GetExStyle() const { return static_cast<DWORD>(::GetWindowLong(m_hWnd, GWL_EXSTYLE)); }
  BOOL ModifyStyle(DWORD remove, DWORD add, UINT flags = 0);
  BOOL ModifyStyleEx(DWORD remove, DWORD add, UINT flags = 0);
  void SetFont(HFONT font, BOOL redraw = TRUE) { SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font), redraw); }
  HFONT GetFontHandle() const { return reinterpret_cast<HFONT>(SendMessage(WM_GETFONT)); }
  HICON SetIcon(HICON icon, BOOL big) {
    return reinterpret_cast<HICON>(SendMessage(WM_SETICON, big ? ICON_BIG : ICON_SMALL, reinterpret_cast<LPARAM>(icon)));
  }
  // Centres the window on `alternate` (or its owner); on the work area when that is hidden or
  // minimised, or when there is none.
  void CenterWindow(CWnd* alternate = nullptr);
  int MessageBox(const TCHAR* text, const TCHAR* caption = nullptr, UINT type = MB_OK);
  BOOL UpdateData(BOOL saveAndValidate = TRUE);
  // Passes WM_SIZE on to the children whose ids lie from `first` to `last` (the control bars),
  // which lay themselves out again.
  void RepositionBars(UINT first, UINT last, UINT leftOver);
  virtual void DoDataExchange(class CDataExchange*) {}

  HWND m_hWnd = nullptr;

 protected:
  static const platform::mfc::MessageMap* GetThisMessageMap();
  virtual const platform::mfc::MessageMap* GetMessageMap() const { return GetThisMessageMap(); }

 private:
  friend LRESULT AfxWndProc(HWND, UINT, WPARAM, LPARAM);
  WNDPROC m_pfnSuper = nullptr;
  const MSG* m_current = nullptr;  // the message being handled, for Default()
};

class CScrollBar : public CWnd {};

LRESULT AfxWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// The message-map macros.
#define DECLARE_MESSAGE_MAP()                                           \
 protected:                                                             \
  static const ::platform::mfc::MessageMap* GetThisMessageMap();        \
  const ::platform::mfc::MessageMap* GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                                 \
  const ::platform::mfc::MessageMap* theClass::GetMessageMap() const { return GetThisMessageMap(); } \
  const ::platform::mfc::MessageMap* theClass::GetThisMessageMap() {                           \
    using ThisClass = theClass;                                                                \
    using TheBaseClass = baseClass;                                                            \
    static const ::platform::mfc::MessageEntry entries[] = {

#define END_MESSAGE_MAP()                                                                         \
  {0, 0, 0, 0, nullptr, nullptr}};                                                                \
  static const ::platform::mfc::MessageMap map{&TheBaseClass::GetThisMessageMap, entries};        \
  return &map;                                                                                    \
  }

#define QUORIN_MFC_HANDLER(body)                                                           \
  [](CWnd* w, WPARAM wParam, LPARAM lParam, LRESULT& result) -> bool {                     \
    auto* self = static_cast<ThisClass*>(w);                                               \
    (void)self; (void)wParam; (void)lParam; (void)result;                                  \
    body;                                                                                  \
    return true;                                                                           \
  }

#define ON_COMMAND(id, fn) {WM_COMMAND, 0, (id), (id), nullptr, QUORIN_MFC_HANDLER((self->*(fn))())},
#define ON_COMMAND_RANGE(first, last, fn) \
  {WM_COMMAND, 0, (first), (last), nullptr, QUORIN_MFC_HANDLER((self->*(fn))(LOWORD(wParam)))},
#define ON_CONTROL(code, id, fn) {WM_COMMAND, (code), (id), (id), nullptr, QUORIN_MFC_HANDLER((self->*(fn))())},
#define ON_BN_CLICKED(id, fn) ON_CONTROL(BN_CLICKED, id, fn)
#define ON_EN_CHANGE(id, fn) ON_CONTROL(EN_CHANGE, id, fn)
#define ON_EN_KILLFOCUS(id, fn) ON_CONTROL(EN_KILLFOCUS, id, fn)
#define ON_EN_SETFOCUS(id, fn) ON_CONTROL(EN_SETFOCUS, id, fn)
#define ON_CBN_SELCHANGE(id, fn) ON_CONTROL(CBN_SELCHANGE, id, fn)
#define ON_STN_CLICKED(id, fn) ON_CONTROL(STN_CLICKED, id, fn)
#define ON_NOTIFY(code, id, fn) \
  {WM_NOTIFY, static_cast<UINT>(code), (id), (id), nullptr, QUORIN_MFC_HANDLER((self->*(fn))(reinterpret_cast<NMHDR*>(lParam), &result))},
#define ON_MESSAGE(message, fn) {(message), 0, 0, 0, nullptr, QUORIN_MFC_HANDLER(result = (self->*(fn))(wParam, lParam))},
#define ON_REGISTERED_MESSAGE(idVariable, fn) \
  {0xFFFFFFFFu, 0, 0, 0, &(idVariable), QUORIN_MFC_HANDLER(result = (self->*(fn))(wParam, lParam))},
#define ON_WM_TIMER() {WM_TIMER, 0, 0, 0, nullptr, QUORIN_MFC_HANDLER(self->OnTimer(static_cast<UINT_PTR>(wParam)))},
#define ON_WM_SIZE()                                                                                   \
  {WM_SIZE, 0, 0, 0, nullptr,                                                                          \
   QUORIN_MFC_HANDLER(self->OnSize(static_cast<UINT>(wParam), LOWORD(static_cast<DWORD_PTR>(lParam)),  \
                                   HIWORD(static_cast<DWORD_PTR>(lParam))))},
// The sender is handed only when it is a CScrollBar object (a trackbar's is not): null otherwise.
#define QUORIN_MFC_SCROLL(message, fn)                                                                  \
  {message, 0, 0, 0, nullptr,                                                                           \
   QUORIN_MFC_HANDLER(self->fn(LOWORD(wParam), HIWORD(wParam),                                          \
                               dynamic_cast<CScrollBar*>(CWnd::FromHandle(reinterpret_cast<HWND>(lParam)))))},
#define ON_WM_VSCROLL() QUORIN_MFC_SCROLL(WM_VSCROLL, OnVScroll)
#define ON_WM_HSCROLL() QUORIN_MFC_SCROLL(WM_HSCROLL, OnHScroll)
#define ON_WM_DESTROY() {WM_DESTROY, 0, 0, 0, nullptr, QUORIN_MFC_HANDLER(self->OnDestroy(); result = w->Default())},
#define ON_WM_CLOSE() {WM_CLOSE, 0, 0, 0, nullptr, QUORIN_MFC_HANDLER(self->OnClose())},
#define ON_WM_PAINT() {WM_PAINT, 0, 0, 0, nullptr, QUORIN_MFC_HANDLER(self->OnPaint())},
#define ON_WM_CREATE() \
  {WM_CREATE, 0, 0, 0, nullptr, QUORIN_MFC_HANDLER(result = self->OnCreate(reinterpret_cast<LPCREATESTRUCT>(lParam)))},
#define ON_WM_ERASEBKGND() \
  {WM_ERASEBKGND, 0, 0, 0, nullptr, QUORIN_MFC_HANDLER(result = self->OnEraseBkgnd(CDC::FromHandle(reinterpret_cast<HDC>(wParam))))},
#define ON_WM_NCHITTEST()                                                                       \
  {WM_NCHITTEST, 0, 0, 0, nullptr,                                                              \
   QUORIN_MFC_HANDLER(result = self->OnNcHitTest(CPoint(static_cast<short>(LOWORD(lParam)),     \
                                                        static_cast<short>(HIWORD(lParam)))))},
#define ON_WM_SYSCOMMAND() \
  {WM_SYSCOMMAND, 0, 0, 0, nullptr, QUORIN_MFC_HANDLER(self->OnSysCommand(static_cast<UINT>(wParam), lParam))},
#define ON_WM_CHAR()                                                                               \
  {WM_CHAR, 0, 0, 0, nullptr,                                                                      \
   QUORIN_MFC_HANDLER(self->OnChar(static_cast<UINT>(wParam), LOWORD(static_cast<DWORD_PTR>(lParam)), \
                                   HIWORD(static_cast<DWORD_PTR>(lParam))))},
#define ON_WM_KILLFOCUS() \
  {WM_KILLFOCUS, 0, 0, 0, nullptr, QUORIN_MFC_HANDLER(self->OnKillFocus(CWnd::FromHandle(reinterpret_cast<HWND>(wParam))))},
#define ON_WM_SETFOCUS() \
  {WM_SETFOCUS, 0, 0, 0, nullptr, QUORIN_MFC_HANDLER(self->OnSetFocus(CWnd::FromHandle(reinterpret_cast<HWND>(wParam))))},
