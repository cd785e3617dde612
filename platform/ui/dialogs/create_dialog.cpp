// Dialogs from templates, and the modal loop.
#include <atomic>
#include <mutex>
#include <optional>

#include "platform/guid/guid.h"
#include "platform/resources/dialog_template.h"
#include "platform/resources/find_resource.h"
#include "platform/time/last_error.h"
#include "platform/types/winerror.h"
#include "platform/ui/dialogs/dialog_state.h"

namespace res = platform::resources;

namespace platform::ui {
namespace {

// Kept per thread, like the last error: a failure here never overwrites the text another thread is
// about to read.
thread_local std::string t_dialogError;
thread_local int t_modalDepth = 0;
// Each use loads a pointer once into a local, so a setter running on another thread cannot change
// it between the null test and the call.
std::atomic<ActiveXItemFactory> g_activeX{nullptr};
std::atomic<ModalHook> g_modalHook{nullptr};
std::atomic<DialogFontFactory> g_fontFactory{nullptr};

std::string TemplateName(LPCWSTR name) {
  // An integer name is a number carried in the pointer and must not be read as a string; 102 gives
  // "dialog 102".
  if (IS_INTRESOURCE(name)) return "dialog " + std::to_string(reinterpret_cast<ULONG_PTR>(name));
  return "dialog \"" + Narrow(name) + "\"";
}

// Returns null so that Create can hand the failure straight back; LoadTemplate and CreateItem
// ignore that value and use their own.
HWND Fail(const std::string& text, DWORD error) {
  t_dialogError = text;
  SetLastError(error);
  return nullptr;
}

std::optional<res::DialogTemplate> LoadTemplate(HINSTANCE instance, LPCWSTR name) {
  HRSRC found = FindResourceW(instance, name, MAKEINTRESOURCEW(5));
  if (!found) {
    Fail(TemplateName(name) + ": no such template", ERROR_RESOURCE_NAME_NOT_FOUND);
    return std::nullopt;
  }
  const auto* bytes = static_cast<const char*>(LockResource(LoadResource(instance, found)));
  std::string error;
  auto dialog = res::DecodeDialogTemplate(std::string_view(bytes, SizeofResource(instance, found)), error);
  if (!dialog) Fail(TemplateName(name) + ": " + error, ERROR_RESOURCE_NAME_NOT_FOUND);
  return dialog;
}

// Position and size are rounded separately, so a size does not depend on where the item sits. At
// 96 DPI, y = 1 and cy = 1 each round from 1.625 to 2, giving a bottom of 4, where converting the
// sum 2 would give 3.
RECT Pixels(const res::DialogRect& r) {
  const int x = DluToPixelsX(static_cast<int>(r.x)), y = DluToPixelsY(static_cast<int>(r.y));
  return {x, y, x + DluToPixelsX(static_cast<int>(r.cx)), y + DluToPixelsY(static_cast<int>(r.cy))};
}

// Makes one control; false with the dialog error set.
bool CreateItem(HWND dialog, HINSTANCE instance, const res::DialogItem& item, const std::string& name) {
  const RECT r = Pixels(item.rect);
  const int id = item.id == res::kSharedControlId ? IDC_STATIC : static_cast<int>(item.id);
  const std::string which = name + ": control " + std::to_string(item.id);
  // A class name that opens with a brace is a CLSID; such an item goes to the factory and never
  // reaches CreateWindowExW.
  if (!item.className.empty() && item.className[0] == u'{') {
    GUID clsid{};
    if (!GuidFromString(item.className, clsid)) {
      Fail(which + ": \"" + Narrow(item.className) + "\" is not a CLSID", ERROR_CANNOT_FIND_WND_CLASS);
      return false;
    }
    ActiveXItemFactory factory = g_activeX.load();
    // This text stands when no factory is set, and also when a factory fails without writing a
    // reason.
    std::string error = "no ActiveX container";
    if (!factory || !factory(dialog, clsid, id, item.style | WS_CHILD, r, error)) {
      Fail(which + ": ActiveX control " + Narrow(item.className) + ": " + error, ERROR_CANNOT_FIND_WND_CLASS);
      return false;
    }
    return true;
  }
  // For a child window the menu argument carries the control's ID.
  HWND control = CreateWindowExW(item.exStyle, item.className.c_str(), item.text.c_str(), item.style | WS_CHILD, r.left,
                                 r.top, r.right - r.left, r.bottom - r.top, dialog,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
  if (!control) {
    const std::string reason = GetLastError() == static_cast<DWORD>(ERROR_CANNOT_FIND_WND_CLASS)
                                   ? "class \"" + Narrow(item.className) + "\" is not registered"
                                   : "the control refused to be made";
    Fail(which + ": " + reason, ERROR_CANNOT_FIND_WND_CLASS);
    return false;
  }
  return true;
}

// Tests each control's own WS_VISIBLE bit, because the dialog is still hidden at this point and
// IsWindowVisible would reject them all. Looks at direct children only.
HWND FirstTabStop(HWND dialog) {
  for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    const LONG style = GetWindowLongW(c, GWL_STYLE);
    if ((style & WS_TABSTOP) && (style & WS_VISIBLE) && !(style & WS_DISABLED)) return c;
  }
  return nullptr;
}

// Builds the dialog hidden: window, procedure, font, controls, then WM_INITDIALOG. Any control
// that fails takes the whole dialog down with it.
HWND Create(HINSTANCE instance, LPCWSTR name, HWND parent, DLGPROC proc, LPARAM param, bool modal) {
  t_dialogError.clear();
  const auto tmpl = LoadTemplate(instance, name);
  if (!tmpl) return nullptr;
  const std::string label = TemplateName(name);
  const bool child = (tmpl->style & WS_CHILD) != 0;
  RECT r = Pixels(tmpl->rect);
  // Kept hidden until the controls exist and WM_INITDIALOG has run; the template's own WS_VISIBLE
  // is looked at again at the end.
  const DWORD style = tmpl->style & ~WS_VISIBLE;
  // The frame grows outwards from a client area at 0,0, so left and top can turn negative; only
  // the differences are used.
  RECT frame = {0, 0, r.right - r.left, r.bottom - r.top};
  AdjustWindowRectEx(&frame, style, FALSE, tmpl->exStyle);
  int x = r.left, y = r.top;
  if (!child && (tmpl->style & DS_CENTER)) {
    // Centres on the screen area above the task bar, not on the parent. A frame 300 wide starts at
    // (kScreenWidth - 300) / 2.
    x = (kScreenWidth - (frame.right - frame.left)) / 2;
    y = (kScreenHeight - kTaskBarHeight - (frame.bottom - frame.top)) / 2;
  }
  HWND dialog = CreateWindowExW(tmpl->exStyle, WC_DIALOG, tmpl->caption.c_str(), style, x, y,
                                frame.right - frame.left, frame.bottom - frame.top, parent, nullptr, instance, nullptr);
  if (!dialog) return Fail(label + ": the dialog window could not be made", GetLastError());
  {
    Manager& m = Manager::Get();
    std::lock_guard guard(m.lock);
    // Set before WM_INITDIALOG, so that an EndDialog called from that handler already sees a modal
    // dialog and does not take the modeless path.
    if (DialogState* state = StateOf(dialog)) state->modal = modal;
  }
  // Installed after the window is made, so the procedure misses the creation messages, but before
  // the controls, whose notifications it can receive.
  SetWindowLongPtrW(dialog, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(proc));
  DialogFontFactory fonts = g_fontFactory.load();
  HFONT font = fonts && !tmpl->fontFace.empty() ? fonts(tmpl->fontFace, tmpl->fontSize) : nullptr;
  if (font) SendMessageW(dialog, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  for (const res::DialogItem& item : tmpl->items) {
    if (!CreateItem(dialog, instance, item, label)) {
      // Copied first, because destroying the window can run code that makes another dialog and
      // clears the text; Fail then puts it back.
      const std::string error = t_dialogError;
      DestroyWindow(dialog);
      return Fail(error, ERROR_CANNOT_FIND_WND_CLASS);
    }
  }
  // Without a font the loop starts at null and does nothing.
  for (HWND c = font ? GetWindow(dialog, GW_CHILD) : nullptr; c; c = GetWindow(c, GW_HWNDNEXT)) {
    SendMessageW(c, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  }
  HWND focus = FirstTabStop(dialog);
  // A nonzero answer asks for the default focus; zero means the handler placed the focus itself.
  // The handler may also have destroyed the control.
  if (SendMessageW(dialog, WM_INITDIALOG, reinterpret_cast<WPARAM>(focus), param) && focus && IsWindow(focus)) {
    SetFocus(focus);
  }
  if (!IsWindow(dialog)) return nullptr;
  // A modal dialog is left for RunModalLoop to show, after the owner is disabled.
  if ((tmpl->style & WS_VISIBLE) && !modal) ShowWindow(dialog, SW_SHOW);
  return dialog;
}

// A dialog whose state is gone counts as ended, and `result` then keeps what the caller had in it.
bool Ended(HWND dialog, INT_PTR& result) {
  Manager& m = Manager::Get();
  std::lock_guard guard(m.lock);
  DialogState* state = StateOf(dialog);
  if (!state) return true;
  result = state->result;
  return state->ended;
}

}  // namespace

INT_PTR RunModalLoop(HWND dialog, HWND owner, const std::function<bool(MSG&)>& pretranslate) {
  // A dialog ended while it initialised is never shown.
  if (INT_PTR ended = 0; Ended(dialog, ended)) {
    // Nothing has been disabled or counted yet, so this exit has nothing to undo.
    if (IsWindow(dialog)) DestroyWindow(dialog);
    return ended;
  }
  {
    Manager& m = Manager::Get();
    std::lock_guard guard(m.lock);
    // A dialog made modeless needs this too, or EndDialog would hide it as a modeless one.
    if (DialogState* state = StateOf(dialog)) state->modal = true;
  }
  // Only a loop that disabled the owner enables it again. With two nested dialogs on one owner,
  // the inner one leaves it disabled for the outer.
  const bool ownerWasEnabled = owner && IsWindowEnabled(owner);
  if (ownerWasEnabled) EnableWindow(owner, FALSE);
  // Shown in the state it is in: a dialog maximised while it initialised stays maximised.
  ShowWindow(dialog, (GetWindowLongW(dialog, GWL_STYLE) & WS_MAXIMIZE) ? SW_SHOWMAXIMIZED : SW_SHOW);
  ++t_modalDepth;
  if (ModalHook hook = g_modalHook.load()) hook(dialog);
  INT_PTR result = 0;
  MSG msg;
  // Checked before each GetMessageW, which blocks; a dialog ended by the hook never gets as far as
  // waiting.
  while (!Ended(dialog, result)) {
    // No window filter: the thread's other windows keep getting their messages while the dialog is
    // up.
    const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got == 0) {
      PostQuitMessage(static_cast<int>(msg.wParam));
      result = IDCANCEL;
      break;
    }
    if (got < 0) break;
    if (!pretranslate(msg)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  --t_modalDepth;
  // Must come before the dialog is destroyed: a disabled owner cannot take the activation, which
  // would pass to some other window.
  if (ownerWasEnabled) EnableWindow(owner, TRUE);
  if (IsWindow(dialog)) DestroyWindow(dialog);
  if (owner && IsWindow(owner)) SetActiveWindow(owner);
  return result;
}

namespace {

INT_PTR Modal(HINSTANCE instance, LPCWSTR name, HWND owner, DLGPROC proc, LPARAM param) {
  // Disabling a child alone would leave the rest of its top-level window usable, so the root
  // stands in as owner.
  if (owner && (GetWindowLongW(owner, GWL_STYLE) & WS_CHILD)) owner = GetAncestor(owner, GA_ROOT);
  HWND dialog = Create(instance, name, owner, proc, param, true);
  if (!dialog) return -1;
  return RunModalLoop(dialog, owner, [dialog](MSG& msg) { return IsDialogMessageW(dialog, &msg) != FALSE; });
}

// The result may point into `storage`, which the caller must keep alive for as long as it uses the
// name.
LPCWSTR NameOf(LPCSTR name, std::u16string& storage) {
  if (IS_INTRESOURCE(name)) return reinterpret_cast<LPCWSTR>(name);
  storage = Widen(name);
  return storage.c_str();
}

}  // namespace

std::string GetLastDialogError() { return t_dialogError; }
void SetActiveXItemFactory(ActiveXItemFactory factory) { g_activeX.store(factory); }
void SetModalHook(ModalHook hook) { g_modalHook.store(hook); }
void SetDialogFontFactory(DialogFontFactory factory) { g_fontFactory.store(factory); }
int ModalDepth() { return t_modalDepth; }

// Used by the message box to count its loop.
void EnterModal() { ++t_modalDepth; }
// Must run on the thread that called EnterModal, since the count is per thread.
void LeaveModal() { --t_modalDepth; }

}  // namespace platform::ui

namespace ui = platform::ui;

HWND CreateDialogParamW(HINSTANCE instance, LPCWSTR templateName, HWND parent, DLGPROC proc, LPARAM param) {
  return ui::Create(instance, templateName, parent, proc, param, false);
}

HWND CreateDialogParamA(HINSTANCE instance, LPCSTR templateName, HWND parent, DLGPROC proc, LPARAM param) {
  std::u16string storage;
  return ui::Create(instance, ui::NameOf(templateName, storage), parent, proc, param, false);
}

INT_PTR DialogBoxParamW(HINSTANCE instance, LPCWSTR templateName, HWND owner, DLGPROC proc, LPARAM param) {
  return ui::Modal(instance, templateName, owner, proc, param);
}

INT_PTR DialogBoxParamA(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC proc, LPARAM param) {
  std::u16string storage;
  return ui::Modal(instance, ui::NameOf(templateName, storage), owner, proc, param);
}

// Only records the end; for a modal dialog, RunModalLoop does the destroying once it sees the
// flag.
BOOL EndDialog(HWND dialog, INT_PTR result) {
  bool modal = false;
  {
    ui::Manager& m = ui::Manager::Get();
    std::lock_guard guard(m.lock);
    ui::DialogState* state = ui::StateOf(dialog);
    if (!state) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    // Flag and result change under the lock that Ended takes, so the loop cannot see the end with
    // an old result.
    state->ended = true;
    state->result = result;
    modal = state->modal;
  }
  // Wakes the loop, on whichever thread it runs.
  PostMessageW(dialog, WM_NULL, 0, 0);
  if (!modal) {
    ui::Target t = ui::TargetOf(dialog);
    if (t.window && t.window->queue == ui::CurrentQueue()) ShowWindow(dialog, SW_HIDE);
  }
  return TRUE;
}
