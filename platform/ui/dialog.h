// Dialogs: made from the RT_DIALOG templates of a module's resources (dialog_template.h), as
// modeless windows (CreateDialogParam) or modal ones (DialogBoxParam), with the keyboard
// handling of IsDialogMessage and message boxes answered by a responder.
//
// Dialog units become pixels by fixed base units, 6 x 13 at 96 DPI and 7 x 16 at 120 DPI
// (SetDpi): x * base x / 4 and y * base y / 8, rounded. A template's rectangle is the client
// area; the window gets its frame around it.
//
// A template that cannot stand (bad bytes, a class that is not registered, an ActiveX item
// with no container) makes no dialog: the call fails with ERROR_RESOURCE_NAME_NOT_FOUND or
// ERROR_CANNOT_FIND_WND_CLASS and GetLastDialogError names the template and the control.
//
// A modal loop disables the owner, shows the dialog and serves the calling thread's messages
// through IsDialogMessage until EndDialog, which any thread may call; it ends too when a
// WM_QUIT arrives, which it posts again for the loop outside.
#pragma once

#include <functional>
#include <string>

#include "platform/resources/find_resource.h"
#include "platform/ui/controls.h"

using DLGPROC = INT_PTR (*)(HWND, UINT, WPARAM, LPARAM);

// Dialog styles.
constexpr DWORD DS_ABSALIGN = 0x0001;
constexpr DWORD DS_SYSMODAL = 0x0002;
constexpr DWORD DS_SETFONT = 0x0040;
constexpr DWORD DS_MODALFRAME = 0x0080;
constexpr DWORD DS_NOIDLEMSG = 0x0100;
constexpr DWORD DS_SETFOREGROUND = 0x0200;
constexpr DWORD DS_3DLOOK = 0x0004;
constexpr DWORD DS_FIXEDSYS = 0x0008;
constexpr DWORD DS_CONTROL = 0x0400;
constexpr DWORD DS_CENTER = 0x0800;
constexpr DWORD DS_SHELLFONT = DS_SETFONT | DS_FIXEDSYS;

// Dialog messages and codes.
constexpr UINT DM_GETDEFID = WM_USER + 0;
constexpr UINT DM_SETDEFID = WM_USER + 1;
constexpr UINT WM_NEXTDLGCTL = 0x0028;
constexpr WORD DC_HASDEFID = 0x534B;
constexpr LRESULT DLGC_WANTARROWS = 0x0001;
constexpr LRESULT DLGC_WANTTAB = 0x0002;
constexpr LRESULT DLGC_WANTALLKEYS = 0x0004;
constexpr LRESULT DLGC_WANTMESSAGE = 0x0004;
constexpr LRESULT DLGC_HASSETSEL = 0x0008;
constexpr LRESULT DLGC_DEFPUSHBUTTON = 0x0010;
constexpr LRESULT DLGC_UNDEFPUSHBUTTON = 0x0020;
constexpr LRESULT DLGC_RADIOBUTTON = 0x0040;
constexpr LRESULT DLGC_WANTCHARS = 0x0080;
constexpr LRESULT DLGC_STATIC = 0x0100;
constexpr LRESULT DLGC_BUTTON = 0x2000;

// The dialog class.
#define WC_DIALOG (reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(0x8002)))
constexpr int DLGWINDOWEXTRA = 24;

HWND CreateDialogParamW(HINSTANCE instance, LPCWSTR templateName, HWND parent, DLGPROC proc, LPARAM param);
HWND CreateDialogParamA(HINSTANCE instance, LPCSTR templateName, HWND parent, DLGPROC proc, LPARAM param);
// The EndDialog result, or -1 when the dialog could not be made.
INT_PTR DialogBoxParamW(HINSTANCE instance, LPCWSTR templateName, HWND owner, DLGPROC proc, LPARAM param);
INT_PTR DialogBoxParamA(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC proc, LPARAM param);
// Ends a modal dialog's loop with `result` (a modeless dialog is only hidden); any thread.
BOOL EndDialog(HWND dialog, INT_PTR result);
LRESULT DefDlgProcW(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// Handles Tab and Shift+Tab (through WS_EX_CONTROLPARENT children too), Enter (the default
// button, IDOK without one) and Escape (IDCANCEL) for `dialog`, and dispatches every other
// message meant for it or its descendants. FALSE for a message it did not take.
BOOL IsDialogMessageW(HWND dialog, LPMSG msg);
inline BOOL IsDialogMessage(HWND dialog, LPMSG msg) { return IsDialogMessageW(dialog, msg); }
HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous);
HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous);
BOOL MapDialogRect(HWND dialog, LPRECT rect);
LONG GetDialogBaseUnits();
BOOL CheckDlgButton(HWND dialog, int id, UINT check);
UINT IsDlgButtonChecked(HWND dialog, int id);
BOOL CheckRadioButton(HWND dialog, int first, int last, int check);

// Message boxes.
constexpr UINT MB_OK = 0x00000000;
constexpr UINT MB_OKCANCEL = 0x00000001;
constexpr UINT MB_ABORTRETRYIGNORE = 0x00000002;
constexpr UINT MB_YESNOCANCEL = 0x00000003;
constexpr UINT MB_YESNO = 0x00000004;
constexpr UINT MB_RETRYCANCEL = 0x00000005;
constexpr UINT MB_TYPEMASK = 0x0000000F;
constexpr UINT MB_ICONHAND = 0x00000010;
constexpr UINT MB_ICONERROR = MB_ICONHAND;
constexpr UINT MB_ICONSTOP = MB_ICONHAND;
constexpr UINT MB_ICONQUESTION = 0x00000020;
constexpr UINT MB_ICONEXCLAMATION = 0x00000030;
constexpr UINT MB_ICONWARNING = MB_ICONEXCLAMATION;
constexpr UINT MB_ICONASTERISK = 0x00000040;
constexpr UINT MB_ICONINFORMATION = MB_ICONASTERISK;
constexpr UINT MB_ICONMASK = 0x000000F0;
constexpr UINT MB_DEFBUTTON1 = 0x00000000;
constexpr UINT MB_DEFBUTTON2 = 0x00000100;
constexpr UINT MB_DEFBUTTON3 = 0x00000200;
constexpr UINT MB_DEFMASK = 0x00000F00;
constexpr UINT MB_APPLMODAL = 0x00000000;
constexpr UINT MB_SYSTEMMODAL = 0x00001000;
constexpr UINT MB_TASKMODAL = 0x00002000;
constexpr UINT MB_SETFOREGROUND = 0x00010000;
constexpr UINT MB_TOPMOST = 0x00040000;
int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
inline int MessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  return MessageBoxA(owner, text, caption, type);
}
inline int MessageBox(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
  return MessageBoxW(owner, text, caption, type);
}
// The null caption of a message box: "Error", as on Windows.
inline constexpr char16_t kDefaultMessageBoxCaption[] = u"Error";

namespace platform::ui {

// 96 or 120; false (nothing changed) for another value. Process-wide; tests set it per test.
bool SetDpi(UINT dpi);
UINT Dpi();

// The reason the last dialog of the calling thread could not be made, or empty.
std::string GetLastDialogError();

// Makes the window of an ActiveX item of a dialog template (class "{CLSID}"): a child of
// `dialog` with `id`, `style` and `rect` (pixels), or null with the reason in `error`.
using ActiveXItemFactory = HWND (*)(HWND dialog, const GUID& clsid, int id, DWORD style, const RECT& rect,
                                    std::string& error);
void SetActiveXItemFactory(ActiveXItemFactory factory);

// Makes the font a template names (face, size in points) for a new dialog, which then sends it
// to itself and each control with WM_SETFONT; without a factory, dialogs get no font.
using DialogFontFactory = HFONT (*)(const std::u16string& face, DWORD pointSize);
void SetDialogFontFactory(DialogFontFactory factory);

// A message box as the responder sees it.
struct MessageBoxRequest {
  HWND owner;
  std::u16string text;
  std::u16string caption;
  UINT type;
};
// The answer (IDOK, IDYES, ...), or 0 to let the box wait: the box then serves one message of
// its thread and asks again, so posted work runs while it waits, as on Windows. Without a
// responder a box prints its caption and text to the standard error and gives its default
// button.
using MessageBoxResponder = int (*)(const MessageBoxRequest& request);
void SetMessageBoxResponder(MessageBoxResponder responder);

// Called on the dialog's thread when a modal loop starts, with the dialog shown (the test
// driver runs its scripts from here). Null removes it.
using ModalHook = void (*)(HWND dialog);
void SetModalHook(ModalHook hook);

// The number of modal loops (dialogs and message boxes) running on the calling thread.
int ModalDepth();

// Runs `dialog` (made modeless on this thread) as a modal one: disables the owner, shows it,
// and serves messages until EndDialog, giving each first to `pretranslate` (true: it took the
// message), else to TranslateMessage and DispatchMessage. Destroys the dialog and returns the
// EndDialog result (IDCANCEL when a WM_QUIT ended the loop).
INT_PTR RunModalLoop(HWND dialog, HWND owner, const std::function<bool(MSG&)>& pretranslate);

}  // namespace platform::ui
