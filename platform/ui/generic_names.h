// The names without A or W that code written for either character build calls: the form its
// TCHAR gives. Functions with a text parameter are overloads; the others take the form of the
// build that includes this header (each form in a namespace of its own, so both builds may be
// linked into one program).
#pragma once

#include "platform/chars/tchar.h"
#include "platform/ui/commctrl.h"
#include "platform/ui/dialog.h"
#include "platform/ui/text_messages.h"

namespace platform::ui::wide_names {

// These have the same parameters in both character forms, so overloading cannot tell them apart.
// Without the two namespaces, a wide and a narrow source file would define one inline function
// with two bodies, and the linker would keep either.
inline LRESULT SendMessage(HWND h, UINT m, WPARAM w, LPARAM l) { return SendMessageW(h, m, w, l); }
inline BOOL PostMessage(HWND h, UINT m, WPARAM w, LPARAM l) { return PostMessageW(h, m, w, l); }
inline BOOL PostThreadMessage(DWORD t, UINT m, WPARAM w, LPARAM l) { return PostThreadMessageW(t, m, w, l); }
inline LRESULT DefWindowProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcW(h, m, w, l); }
// The procedure passed in should be one that expects wide text, since messages such as WM_SETTEXT
// carry a bare pointer in lParam.
inline LRESULT CallWindowProc(WNDPROC p, HWND h, UINT m, WPARAM w, LPARAM l) { return CallWindowProcW(p, h, m, w, l); }
inline LONG_PTR GetWindowLongPtr(HWND h, int i) { return GetWindowLongPtrW(h, i); }
inline LONG_PTR SetWindowLongPtr(HWND h, int i, LONG_PTR v) { return SetWindowLongPtrW(h, i, v); }
inline LONG GetWindowLong(HWND h, int i) { return GetWindowLongW(h, i); }
inline LONG SetWindowLong(HWND h, int i, LONG v) { return SetWindowLongW(h, i, v); }
// The length leaves out the terminating null, so a buffer for GetWindowText needs one character
// more.
inline int GetWindowTextLength(HWND h) { return GetWindowTextLengthW(h); }
inline LRESULT SendDlgItemMessage(HWND d, int id, UINT m, WPARAM w, LPARAM l) { return SendDlgItemMessageW(d, id, m, w, l); }
inline LRESULT DefDlgProc(HWND d, UINT m, WPARAM w, LPARAM l) { return DefDlgProcW(d, m, w, l); }
using WNDCLASSEX = WNDCLASSEXW;
using CREATESTRUCT = CREATESTRUCTW;
using LVITEM = LVITEMW;
using LVCOLUMN = LVCOLUMNW;
using TVITEM = TVITEMW;
using TVINSERTSTRUCT = TVINSERTSTRUCTW;
using NMTREEVIEW = NMTREEVIEWW;
using TOOLINFO = TTTOOLINFOW;
// Each message number goes with the structure alias of the same form, here LVITEM. A number of one
// form with a structure of the other would have the text pointer read in the wrong character
// width, and the cast to LPARAM hides that from the compiler.
inline constexpr UINT LVM_INSERTITEM = LVM_INSERTITEMW;
inline constexpr UINT LVM_SETITEM = LVM_SETITEMW;
inline constexpr UINT LVM_GETITEM = LVM_GETITEMW;
inline constexpr UINT LVM_INSERTCOLUMN = LVM_INSERTCOLUMNW;
inline constexpr UINT LVM_SETITEMTEXT = LVM_SETITEMTEXTW;
inline constexpr UINT LVM_GETITEMTEXT = LVM_GETITEMTEXTW;
inline constexpr UINT TVM_INSERTITEM = TVM_INSERTITEMW;
inline constexpr UINT TVM_GETITEM = TVM_GETITEMW;
inline constexpr UINT TVM_SETITEM = TVM_SETITEMW;
// Notification codes are compared with the code that arrives in WM_NOTIFY. A handler that tests
// for the other form's code simply never matches, with no error.
inline constexpr UINT TVN_SELCHANGED = TVN_SELCHANGEDW;
inline constexpr UINT TVN_SELCHANGING = TVN_SELCHANGINGW;
inline constexpr UINT TVN_ITEMEXPANDING = TVN_ITEMEXPANDINGW;
inline constexpr UINT TVN_ITEMEXPANDED = TVN_ITEMEXPANDEDW;
inline constexpr UINT TVN_DELETEITEM = TVN_DELETEITEMW;
inline constexpr UINT TTM_ADDTOOL = TTM_ADDTOOLW;
inline constexpr UINT TTM_DELTOOL = TTM_DELTOOLW;
inline constexpr UINT TTM_NEWTOOLRECT = TTM_NEWTOOLRECTW;
inline constexpr UINT TTM_UPDATETIPTEXT = TTM_UPDATETIPTEXTW;
// The text pointer travels directly in lParam, with no structure whose type could show its width.
inline constexpr UINT SB_SETTEXT = SB_SETTEXTW;
inline constexpr UINT SB_GETTEXT = SB_GETTEXTW;

}  // namespace platform::ui::wide_names

namespace platform::ui::narrow_names {

// The narrow set repeats every name of the wide one. A name added to one must be added to the
// other and to the using list below, or one of the two builds stops compiling.
inline LRESULT SendMessage(HWND h, UINT m, WPARAM w, LPARAM l) { return SendMessageA(h, m, w, l); }
inline BOOL PostMessage(HWND h, UINT m, WPARAM w, LPARAM l) { return PostMessageA(h, m, w, l); }
inline BOOL PostThreadMessage(DWORD t, UINT m, WPARAM w, LPARAM l) { return PostThreadMessageA(t, m, w, l); }
inline LRESULT DefWindowProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcA(h, m, w, l); }
inline LRESULT CallWindowProc(WNDPROC p, HWND h, UINT m, WPARAM w, LPARAM l) { return CallWindowProcA(p, h, m, w, l); }
inline LONG_PTR GetWindowLongPtr(HWND h, int i) { return GetWindowLongPtrA(h, i); }
inline LONG_PTR SetWindowLongPtr(HWND h, int i, LONG_PTR v) { return SetWindowLongPtrA(h, i, v); }
inline LONG GetWindowLong(HWND h, int i) { return GetWindowLongW(h, i); }
// Goes through the pointer-sized narrow form: v widens with its sign, so -1 stays -1, and the
// previous value is cut back to LONG.
inline LONG SetWindowLong(HWND h, int i, LONG v) { return static_cast<LONG>(SetWindowLongPtrA(h, i, v)); }
// Counts narrow characters, so text outside ASCII may give another number than the wide form does.
inline int GetWindowTextLength(HWND h) { return GetWindowTextLengthA(h); }
// Finds the control first and then sends in narrow form. A missing control gives 0, which a caller
// cannot tell from a control that answers 0.
inline LRESULT SendDlgItemMessage(HWND d, int id, UINT m, WPARAM w, LPARAM l) {
  HWND item = GetDlgItem(d, id);
  return item ? SendMessageA(item, m, w, l) : 0;
}
// Calls the same function as the wide set, so a change to DefDlgProcW reaches narrow builds too.
inline LRESULT DefDlgProc(HWND d, UINT m, WPARAM w, LPARAM l) { return DefDlgProcW(d, m, w, l); }
using WNDCLASSEX = WNDCLASSEXA;
using CREATESTRUCT = CREATESTRUCTA;
using LVITEM = LVITEMA;
using LVCOLUMN = LVCOLUMNA;
using TVITEM = TVITEMA;
using TVINSERTSTRUCT = TVINSERTSTRUCTA;
using NMTREEVIEW = NMTREEVIEWA;
using TOOLINFO = TTTOOLINFOA;
// The narrow numbers pair with the narrow structure aliases above, LVITEMA and its like.
inline constexpr UINT LVM_INSERTITEM = LVM_INSERTITEMA;
inline constexpr UINT LVM_SETITEM = LVM_SETITEMA;
inline constexpr UINT LVM_GETITEM = LVM_GETITEMA;
inline constexpr UINT LVM_INSERTCOLUMN = LVM_INSERTCOLUMNA;
inline constexpr UINT LVM_SETITEMTEXT = LVM_SETITEMTEXTA;
inline constexpr UINT LVM_GETITEMTEXT = LVM_GETITEMTEXTA;
inline constexpr UINT TVM_INSERTITEM = TVM_INSERTITEMA;
inline constexpr UINT TVM_GETITEM = TVM_GETITEMA;
inline constexpr UINT TVM_SETITEM = TVM_SETITEMA;
// A tree view's parent gets these with an NMTREEVIEW of the same form, so code and structure must
// come from one set.
inline constexpr UINT TVN_SELCHANGED = TVN_SELCHANGEDA;
inline constexpr UINT TVN_SELCHANGING = TVN_SELCHANGINGA;
inline constexpr UINT TVN_ITEMEXPANDING = TVN_ITEMEXPANDINGA;
inline constexpr UINT TVN_ITEMEXPANDED = TVN_ITEMEXPANDEDA;
inline constexpr UINT TVN_DELETEITEM = TVN_DELETEITEMA;
// Goes with TOOLINFO, whose text pointer is narrow in this set.
inline constexpr UINT TTM_ADDTOOL = TTM_ADDTOOLA;
inline constexpr UINT TTM_DELTOOL = TTM_DELTOOLA;
inline constexpr UINT TTM_NEWTOOLRECT = TTM_NEWTOOLRECTA;
inline constexpr UINT TTM_UPDATETIPTEXT = TTM_UPDATETIPTEXTA;
inline constexpr UINT SB_SETTEXT = SB_SETTEXTA;
inline constexpr UINT SB_GETTEXT = SB_GETTEXTA;

}  // namespace platform::ui::narrow_names

#if defined(QUORIN_WIDE) && QUORIN_WIDE
// QUORIN_WIDE must be defined and not zero for the wide set: left out or defined as 0, it gives
// the narrow one. The choice has to agree with TCHAR, as text sent through these messages is built
// from it.
#define QUORIN_UI_NAMES platform::ui::wide_names
#else
// Lives just long enough for the using list, which brings the chosen set into the global
// namespace; it is undefined right after, so later code cannot depend on it.
#define QUORIN_UI_NAMES platform::ui::narrow_names
#endif
using QUORIN_UI_NAMES::SendMessage;
using QUORIN_UI_NAMES::PostMessage;
using QUORIN_UI_NAMES::PostThreadMessage;
using QUORIN_UI_NAMES::DefWindowProc;
using QUORIN_UI_NAMES::CallWindowProc;
using QUORIN_UI_NAMES::GetWindowLongPtr;
using QUORIN_UI_NAMES::SetWindowLongPtr;
using QUORIN_UI_NAMES::GetWindowLong;
using QUORIN_UI_NAMES::SetWindowLong;
using QUORIN_UI_NAMES::GetWindowTextLength;
using QUORIN_UI_NAMES::SendDlgItemMessage;
using QUORIN_UI_NAMES::DefDlgProc;
using QUORIN_UI_NAMES::WNDCLASSEX;
using QUORIN_UI_NAMES::CREATESTRUCT;
using QUORIN_UI_NAMES::LVITEM;
using QUORIN_UI_NAMES::LVCOLUMN;
using QUORIN_UI_NAMES::TVITEM;
using QUORIN_UI_NAMES::TVINSERTSTRUCT;
using QUORIN_UI_NAMES::NMTREEVIEW;
using QUORIN_UI_NAMES::TOOLINFO;
using QUORIN_UI_NAMES::LVM_INSERTITEM;
using QUORIN_UI_NAMES::LVM_SETITEM;
using QUORIN_UI_NAMES::LVM_GETITEM;
using QUORIN_UI_NAMES::LVM_INSERTCOLUMN;
using QUORIN_UI_NAMES::LVM_SETITEMTEXT;
using QUORIN_UI_NAMES::LVM_GETITEMTEXT;
using QUORIN_UI_NAMES::TVM_INSERTITEM;
using QUORIN_UI_NAMES::TVM_GETITEM;
using QUORIN_UI_NAMES::TVM_SETITEM;
using QUORIN_UI_NAMES::TVN_SELCHANGED;
using QUORIN_UI_NAMES::TVN_SELCHANGING;
using QUORIN_UI_NAMES::TVN_ITEMEXPANDING;
using QUORIN_UI_NAMES::TVN_ITEMEXPANDED;
using QUORIN_UI_NAMES::TVN_DELETEITEM;
using QUORIN_UI_NAMES::TTM_ADDTOOL;
using QUORIN_UI_NAMES::TTM_DELTOOL;
using QUORIN_UI_NAMES::TTM_NEWTOOLRECT;
using QUORIN_UI_NAMES::TTM_UPDATETIPTEXT;
using QUORIN_UI_NAMES::SB_SETTEXT;
using QUORIN_UI_NAMES::SB_GETTEXT;
#undef QUORIN_UI_NAMES
using LPCREATESTRUCT = CREATESTRUCT*;
using LPNMTREEVIEW = NMTREEVIEW*;
// Macros, so that TEXT gives each class name in the build's character width and the literal then
// picks the matching CreateWindowEx overload.
#define TRACKBAR_CLASS TEXT("msctls_trackbar32")
#define UPDOWN_CLASS TEXT("msctls_updown32")
#define PROGRESS_CLASS TEXT("msctls_progress32")
#define STATUSCLASSNAME TEXT("msctls_statusbar32")
#define TOOLTIPS_CLASS TEXT("tooltips_class32")
#define WC_LISTVIEW TEXT("SysListView32")
#define WC_TREEVIEW TEXT("SysTreeView32")

// Forms with a text parameter.
inline ATOM RegisterClassEx(const WNDCLASSEXW* wc) { return RegisterClassExW(wc); }
// From here the argument's type picks the form, not the build, so one source file may call both.
// The differing parameters also make these distinct functions to the linker, with no need for
// namespaces.
inline ATOM RegisterClassEx(const WNDCLASSEXA* wc) { return RegisterClassExA(wc); }
inline HWND CreateWindowEx(DWORD exStyle, LPCWSTR cls, LPCWSTR name, DWORD style, int x, int y, int w, int h,
                           HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
  return CreateWindowExW(exStyle, cls, name, style, x, y, w, h, parent, menu, instance, param);
}
// Class and window name must have the same width, as no overload takes a mixture. One of them may
// be a plain nullptr, because the other settles the choice; with both null the call is ambiguous.
inline HWND CreateWindowEx(DWORD exStyle, LPCSTR cls, LPCSTR name, DWORD style, int x, int y, int w, int h,
                           HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
  return CreateWindowExA(exStyle, cls, name, style, x, y, w, h, parent, menu, instance, param);
}
inline BOOL SetWindowText(HWND h, LPCWSTR text) { return SetWindowTextW(h, text); }
// A bare nullptr fits both overloads equally and does not compile; a null text needs a typed
// pointer.
inline BOOL SetWindowText(HWND h, LPCSTR text) { return SetWindowTextA(h, text); }
// The size counts characters and not bytes: for WCHAR text[64] it is 64, not sizeof(text).
inline int GetWindowText(HWND h, LPWSTR text, int size) { return GetWindowTextW(h, text, size); }
inline int GetWindowText(HWND h, LPSTR text, int size) { return GetWindowTextA(h, text, size); }
inline int GetClassName(HWND h, LPWSTR name, int size) { return GetClassNameW(h, name, size); }
// The buffer's type alone decides the form, so a narrow build can still ask for a wide class name.
inline int GetClassName(HWND h, LPSTR name, int size) { return GetClassNameA(h, name, size); }
inline BOOL SetDlgItemText(HWND d, int id, LPCWSTR text) { return SetDlgItemTextW(d, id, text); }
inline BOOL SetDlgItemText(HWND d, int id, LPCSTR text) { return SetDlgItemTextA(d, id, text); }
inline UINT GetDlgItemText(HWND d, int id, LPWSTR text, int size) { return GetDlgItemTextW(d, id, text, size); }
// The result is unsigned, unlike GetWindowText's, so a test for a negative value would never hold.
inline UINT GetDlgItemText(HWND d, int id, LPSTR text, int size) { return GetDlgItemTextA(d, id, text, size); }
inline HWND CreateDialogParam(HINSTANCE i, LPCWSTR name, HWND parent, DLGPROC proc, LPARAM param) {
  return CreateDialogParamW(i, name, parent, proc, param);
}
// The type of `name` chooses the form even when the dialog procedure and the parameter are the
// same.
inline HWND CreateDialogParam(HINSTANCE i, LPCSTR name, HWND parent, DLGPROC proc, LPARAM param) {
  return CreateDialogParamA(i, name, parent, proc, param);
}
inline INT_PTR DialogBoxParam(HINSTANCE i, LPCWSTR name, HWND owner, DLGPROC proc, LPARAM param) {
  return DialogBoxParamW(i, name, owner, proc, param);
}
// Blocks until the dialog ends and gives its result, where CreateDialogParam returns the window at
// once.
inline INT_PTR DialogBoxParam(HINSTANCE i, LPCSTR name, HWND owner, DLGPROC proc, LPARAM param) {
  return DialogBoxParamA(i, name, owner, proc, param);
}
// One body serves both widths: Char is deduced from `name`, and the call inside picks the overload
// for it. A bare nullptr gives nothing to deduce from and does not compile. The 0 is what
// WM_INITDIALOG receives in lParam, so a dialog that needs start-up data must use
// CreateDialogParam.
template <class Char>
HWND CreateDialog(HINSTANCE i, const Char* name, HWND parent, DLGPROC proc) {
  return CreateDialogParam(i, name, parent, proc, 0);
}
// The modal counterpart, resolved in the same way; the 0 again leaves the dialog without start-up
// data.
template <class Char>
INT_PTR DialogBox(HINSTANCE i, const Char* name, HWND owner, DLGPROC proc) {
  return DialogBoxParam(i, name, owner, proc, 0);
}
