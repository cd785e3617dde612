/*
 * Ties window handles to CWnd objects and carries messages to their handlers. AfxWndProc finds the
 * object for a handle, notes the message in m_current and calls WindowProc; OnWndMsg searches the
 * message map, and what no handler takes goes to the replaced window procedure or the system's
 * default. Objects enter the shared handle table through Attach, which creation and subclassing
 * both use, and leave it at WM_NCDESTROY at the latest.
 */
#include "platform/ui/mfc/afxwnd.h"

#include <map>
#include <memory>
#include <mutex>

#include "platform/ui/mfc/afxdlg.h"

namespace {

// Shared by all threads under the one mutex. permanent points to objects owned elsewhere, while
// temporary owns the wrappers FromHandle makes. The order of the members matters: temporary is
// destroyed first, and the CWnd destructors that then run still use the mutex and permanent.
struct Handles {
  std::mutex mutex;
  std::map<HWND, CWnd*> permanent;
  std::map<HWND, std::unique_ptr<CWnd>> temporary;
};

Handles& TheHandles() {
  static Handles handles;
  return handles;
}

// The object whose window this thread is creating. The first messages arrive before CreateWindowEx
// has returned a handle, so AfxWndProc takes the object from here.
thread_local CWnd* t_creating = nullptr;

CWnd* Permanent(HWND hwnd) {
  // The mutex is not recursive, so a caller must not hold it already.
  std::lock_guard lock(TheHandles().mutex);
  auto it = TheHandles().permanent.find(hwnd);
  return it == TheHandles().permanent.end() ? nullptr : it->second;
}

const TCHAR* AfxClassName() {
  // Registers the class once, on first use. The address in the name differs between modules that
  // each link their own copy of this code, so a window gets the AfxWndProc, and with it the handle
  // table, of its own module.
  static const CString name = [] {
    CString n;
    n.Format(_T("AfxWnd:%p"), static_cast<const void*>(&t_creating));
    WNDCLASSEX wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = &AfxWndProc;
    wc.hInstance = AfxGetInstanceHandle();
    wc.lpszClassName = n;
    RegisterClassEx(&wc);
    return n;
  }();
  return name;
}

// The first entry of the map chain that `take` accepts.
template <class Take>
const platform::mfc::MessageEntry* Search(const platform::mfc::MessageMap* map, Take take) {
  // Goes from the most derived map to its bases, so a derived class's entry wins over a base's
  // entry for the same message. An entry without a handler ends each list.
  for (; map; map = map->base ? map->base() : nullptr) {
    for (const platform::mfc::MessageEntry* e = map->entries; e && e->handler; ++e) {
      if (take(*e)) return e;
    }
  }
  return nullptr;
}

}  // namespace

const platform::mfc::MessageMap* CWnd::GetThisMessageMap() {
  // The root of every chain: a list with nothing but its end mark, and no base.
  static const platform::mfc::MessageEntry entries[] = {{0, 0, 0, 0, nullptr, nullptr}};
  static const platform::mfc::MessageMap map{nullptr, entries};
  return &map;
}

CWnd::~CWnd() {
  // Takes the object out of the table so that later messages cannot reach it. The window itself is
  // not destroyed.
  if (m_hWnd) {
    std::lock_guard lock(TheHandles().mutex);
    TheHandles().permanent.erase(m_hWnd);
  }
}

CWnd* CWnd::FromHandlePermanent(HWND hwnd) { return hwnd ? Permanent(hwnd) : nullptr; }

CWnd* CWnd::FromHandle(HWND hwnd) {
  if (!hwnd) return nullptr;
  // Looked up before the lock below, because Permanent takes the same mutex itself.
  if (CWnd* wnd = Permanent(hwnd)) return wnd;
  std::lock_guard lock(TheHandles().mutex);
  auto& slot = TheHandles().temporary[hwnd];
  if (!slot) {
    slot = std::make_unique<CWnd>();
    // Set directly and not through Attach: a temporary wrapper must not receive the window's
    // messages, and Attach would lock the mutex a second time.
    slot->m_hWnd = hwnd;
  }
  return slot.get();
}

BOOL CWnd::Attach(HWND hwnd) {
  // An object stands for one window at a time; detach the old one first.
  if (!hwnd || m_hWnd) return FALSE;
  m_hWnd = hwnd;
  std::lock_guard lock(TheHandles().mutex);
  TheHandles().permanent[hwnd] = this;
  return TRUE;
}

HWND CWnd::Detach() {
  HWND hwnd = m_hWnd;
  if (hwnd) {
    std::lock_guard lock(TheHandles().mutex);
    TheHandles().permanent.erase(hwnd);
  }
  m_hWnd = nullptr;
  return hwnd;
}

BOOL CWnd::SubclassWindow(HWND hwnd) {
  // The object is attached before the procedure is swapped, so AfxWndProc finds it from the first
  // message on. PreSubclassWindow runs in between, while the old procedure is still in place. That
  // procedure is then kept in m_pfnSuper for messages the object does not handle.
  if (!Attach(hwnd)) return FALSE;
  PreSubclassWindow();
  m_pfnSuper = reinterpret_cast<WNDPROC>(::SetWindowLongPtr(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&AfxWndProc)));
  return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent) {
  HWND item = parent ? ::GetDlgItem(parent->m_hWnd, static_cast<int>(id)) : nullptr;
  return item ? SubclassWindow(item) : FALSE;
}

HWND CWnd::UnsubclassWindow() {
  // The old procedure goes back first, while m_hWnd is still set; Detach then clears it.
  if (m_pfnSuper) ::SetWindowLongPtr(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
  m_pfnSuper = nullptr;
  return Detach();
}

BOOL CWnd::CreateEx(DWORD exStyle, const TCHAR* className, const TCHAR* windowName, DWORD style, const RECT& r,
                    CWnd* parent, UINT id, LPVOID param) {
  HWND parentHandle = parent ? parent->m_hWnd : nullptr;
  // For a child window the menu argument carries the control's id.
  auto menu = reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id));
  if (className) {
    HWND hwnd = ::CreateWindowEx(exStyle, className, windowName ? windowName : _T(""), style, r.left, r.top,
                                 r.right - r.left, r.bottom - r.top, parentHandle, menu, AfxGetInstanceHandle(), param);
    // A window of an existing class is subclassed only once it has been created, so the object
    // does not see WM_CREATE.
    return hwnd && SubclassWindow(hwnd);
  }
  // Lets AfxWndProc attach the object at the first message, so its handlers do see WM_CREATE.
  t_creating = this;
  HWND hwnd = ::CreateWindowEx(exStyle, AfxClassName(), windowName ? windowName : _T(""), style, r.left, r.top,
                               r.right - r.left, r.bottom - r.top, parentHandle, menu, AfxGetInstanceHandle(), param);
  // If creation failed before any message came, the object would otherwise be tied to the next
  // window made on this thread.
  t_creating = nullptr;
  return hwnd != nullptr;
}

BOOL CWnd::Create(const TCHAR* className, const TCHAR* windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CreateEx(0, className, windowName, style, rect, parent, id);
}

BOOL CWnd::DestroyWindow() { return m_hWnd ? ::DestroyWindow(m_hWnd) : FALSE; }

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  if (!OnWndMsg(message, wParam, lParam, &result)) result = DefWindowProc(message, wParam, lParam);
  return result;
}

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  // Commands and notifications are told apart by code and control id as well as by message, so
  // they have searches of their own.
  if (message == WM_COMMAND) return OnCommand(wParam, lParam);
  if (message == WM_NOTIFY) return OnNotify(wParam, lParam, result);
  const auto* entry = Search(GetMessageMap(), [message](const platform::mfc::MessageEntry& e) {
    // A registered message has its number only at run time, so the entry points to a variable that
    // is read here. The test for 0 keeps a number not yet registered from matching.
    return e.registered ? *e.registered == message && message != 0 : e.message == message;
  });
  // A handler that returns false leaves the message to default processing, just as if no entry had
  // matched.
  return entry && entry->handler(this, wParam, lParam, *result);
}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
  // For a wParam of 0x00010064 the code is 1 and the id is 100. An entry for ids 100 to 105 then
  // matches, provided its code is 1.
  const UINT code = HIWORD(wParam), id = LOWORD(wParam);
  const auto* entry = Search(GetMessageMap(), [&](const platform::mfc::MessageEntry& e) {
    return e.message == WM_COMMAND && e.code == code && id >= e.firstId && id <= e.lastId;
  });
  // The handler's result is dropped, so a handled WM_COMMAND returns 0 from WindowProc.
  LRESULT ignored = 0;
  return entry && entry->handler(this, wParam, lParam, ignored);
}

BOOL CWnd::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
  const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
  if (!hdr) return FALSE;
  const auto id = static_cast<UINT>(hdr->idFrom);
  const auto* entry = Search(GetMessageMap(), [&](const platform::mfc::MessageEntry& e) {
    return e.message == WM_NOTIFY && e.code == hdr->code && id >= e.firstId && id <= e.lastId;
  });
  return entry && entry->handler(this, wParam, lParam, *result);
}

BOOL CWnd::PreTranslateMessage(MSG*) { return FALSE; }

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // A subclassed window goes on to its former procedure, which gives a standard control its normal
  // behaviour.
  if (m_pfnSuper) return ::CallWindowProc(m_pfnSuper, m_hWnd, message, wParam, lParam);
  return ::DefWindowProc(m_hWnd, message, wParam, lParam);
}

LRESULT CWnd::Default() {
  // Outside a message there is nothing to pass on. Within one, the values as they arrived are
  // used, even if the handler has changed its own copies.
  if (!m_current) return 0;
  return DefWindowProc(m_current->message, m_current->wParam, m_current->lParam);
}

LRESULT AfxWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  CWnd* wnd = Permanent(hwnd);
  if (!wnd && t_creating) {
    wnd = t_creating;
    // Cleared before any handler runs, so a window created inside one is not tied to this object.
    t_creating = nullptr;
    wnd->Attach(hwnd);
  }
  if (!wnd) return ::DefWindowProc(hwnd, message, wParam, lParam);
  const MSG current{hwnd, message, wParam, lParam, 0, {0, 0}};
  // A handler may cause another message to the same window before it returns. The outer message is
  // kept on the stack and put back, so Default still passes on the right one.
  const MSG* outer = wnd->m_current;
  wnd->m_current = &current;
  const LRESULT result = wnd->WindowProc(message, wParam, lParam);
  wnd->m_current = outer;
  // The last message a window receives. The object lets go of the handle first, and PostNcDestroy
  // comes last because an override may delete the object; wnd is not used after it.
  if (message == WM_NCDESTROY) {
    wnd->m_pfnSuper = nullptr;
    wnd->Detach();
    wnd->PostNcDestroy();
  }
  return result;
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) const {
  return ::SendMessage(m_hWnd, message, wParam, lParam);
}

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) const {
  return ::PostMessage(m_hWnd, message, wParam, lParam);
}

// A control without an object of its own gives a temporary wrapper; a missing one gives null.
CWnd* CWnd::GetDlgItem(int id) const { return FromHandle(::GetDlgItem(m_hWnd, id)); }
CWnd* CWnd::GetParent() const { return FromHandle(::GetParent(m_hWnd)); }

void CWnd::GetWindowText(CString& text) const { text = GetWindowTextString(); }

CString CWnd::GetWindowTextString() const {
  // The length leaves out the final NUL, so a text of 5 characters needs room for 6; ReleaseBuffer
  // then cuts it back at the NUL.
  const int length = ::GetWindowTextLength(m_hWnd);
  CString text;
  ::GetWindowText(m_hWnd, text.GetBufferSetLength(length + 1), length + 1);
  text.ReleaseBuffer();
  return text;
}

int CWnd::GetDlgItemText(int id, CString& text) const {
  HWND item = ::GetDlgItem(m_hWnd, id);
  // A missing control gives the empty text and a length of 0.
  text = item ? FromHandle(item)->GetWindowTextString() : CString();
  return text.GetLength();
}

CWnd* CWnd::SetFocus() { return FromHandle(::SetFocus(m_hWnd)); }
CWnd* CWnd::GetFocus() { return FromHandle(::GetFocus()); }

// The rectangle is converted in place as two points, its top-left and bottom-right corners.
void CWnd::ScreenToClient(LPRECT rect) const { ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<LPPOINT>(rect), 2); }
void CWnd::ClientToScreen(LPRECT rect) const { ::MapWindowPoints(m_hWnd, nullptr, reinterpret_cast<LPPOINT>(rect), 2); }

void CWnd::MoveWindow(int x, int y, int width, int height, BOOL repaint) {
  ::MoveWindow(m_hWnd, x, y, width, height, repaint);
}

void CWnd::MoveWindow(const RECT* rect, BOOL repaint) {
  MoveWindow(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, repaint);
}

BOOL CWnd::SetWindowPos(const CWnd* after, int x, int y, int cx, int cy, UINT flags) {
  // HWND_TOPMOST arrives as a special pointer value and not as an object, so it must be recognised
  // before after is dereferenced. Null places the window at the top.
  HWND insertAfter = after == reinterpret_cast<const CWnd*>(HWND_TOPMOST) ? HWND_TOPMOST : after ? after->m_hWnd : nullptr;
  return ::SetWindowPos(m_hWnd, insertAfter, x, y, cx, cy, flags);
}

BOOL CWnd::ModifyStyle(DWORD remove, DWORD add, UINT flags) {
  const DWORD style = GetStyle();
  // Bits are removed first and then added, so a bit named in both ends up set. Style 6 with 2
  // removed and 1 added gives 5.
  const DWORD next = (style & ~remove) | add;
  // FALSE means that the style was already as asked, and the window is not touched.
  if (next == style) return FALSE;
  ::SetWindowLong(m_hWnd, GWL_STYLE, static_cast<LONG>(next));
  // Flags such as SWP_FRAMECHANGED make the new style show; the added ones keep size, position,
  // order and activation as they are.
  if (flags) ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0, flags | SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  return TRUE;
}

BOOL CWnd::ModifyStyleEx(DWORD remove, DWORD add, UINT flags) {
  const DWORD style = GetExStyle();
  const DWORD next = (style & ~remove) | add;
  if (next == style) return FALSE;
  ::SetWindowLong(m_hWnd, GWL_EXSTYLE, static_cast<LONG>(next));
  if (flags) ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0, flags | SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  return TRUE;
}

void CWnd::CenterWindow(CWnd* alternate) { platform::mfc::CenterWindow(m_hWnd, alternate ? alternate->m_hWnd : nullptr); }

void platform::mfc::CenterWindow(HWND window, HWND on) {
  const DWORD style = static_cast<DWORD>(::GetWindowLong(window, GWL_STYLE));
  // With no window given, a child is centred on its parent and any other window on its owner.
  if (!on) on = (style & WS_CHILD) ? ::GetParent(window) : ::GetWindow(window, GW_OWNER);
  RECT area{};
  // A hidden or minimised window is no useful place to centre on, so the work area of the screen
  // is used instead.
  if (on && ::IsWindowVisible(on) && !::IsIconic(on)) {
    ::GetWindowRect(on, &area);
  } else {
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
  }
  RECT r{};
  ::GetWindowRect(window, &r);
  const int w = r.right - r.left, h = r.bottom - r.top;
  // In an area from (0, 0) to (1000, 800), a window of 200 by 100 goes to (400, 350). A window
  // larger than the area starts before its left or top edge.
  POINT p{area.left + (area.right - area.left - w) / 2, area.top + (area.bottom - area.top - h) / 2};
  // The rectangles above are in screen coordinates, while a child is placed relative to its
  // parent's client area.
  if ((style & WS_CHILD) && on) ::ScreenToClient(on, &p);
  ::SetWindowPos(window, nullptr, p.x, p.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

int CWnd::MessageBox(const TCHAR* text, const TCHAR* caption, UINT type) {
  return ::MessageBox(m_hWnd, text, caption ? caption : AfxGetAppName(), type);
}

// TRUE moves values from the controls to the members, FALSE the other way. A Failed exception ends
// the exchange at once and becomes FALSE; nothing here undoes the values moved before it.
BOOL CWnd::UpdateData(BOOL saveAndValidate) {
  CDataExchange dx(this, saveAndValidate);
  try {
    DoDataExchange(&dx);
  } catch (const CDataExchange::Failed&) {
    return FALSE;
  }
  return TRUE;
}
