/*
 * Keeps the table of window classes in the Manager and answers the Win32 calls that register,
 * remove and describe them. The A and W registration calls turn their structure into one
 * WindowClass with a UTF-16 name, and Register checks it and gives it an atom. The system's own
 * classes are added on the first registration or lookup. Table access happens under the Manager's
 * lock, which FindClass expects its caller to hold. Entries are shared pointers, so a class that
 * someone still holds outlives its removal from the table.
 */
#include <algorithm>
#include <mutex>

#include "platform/resources/copy_text.h"
#include "platform/time/last_error.h"
#include "platform/types/winerror.h"
#include "platform/ui/core/manager.h"
#include "platform/ui/core/system_classes.h"

namespace platform::ui {
namespace {

// The next atom to hand out, starting where Windows starts its string atoms. It is a plain
// variable, changed only under the Manager's lock.
ATOM g_nextAtom = 0xC000;

// Under the lock.
void RegisterSystemClassesOnce(Manager& m) {
  static bool done = false;
  if (done) return;
  done = true;
  for (const SystemClass& c : SystemClasses()) {
    auto wc = std::make_shared<WindowClass>();
    wc->name = c.name;
    // A system class with a fixed atom keeps it; the others draw from the same counter as
    // registered classes, so the two do not collide there.
    wc->atom = c.atom ? c.atom : g_nextAtom++;
    wc->style = c.style;
    wc->proc = c.proc;
    wc->wndExtra = c.wndExtra;
    wc->global = true;
    RecordProcForm(wc->proc, true);
    m.classes.push_back(std::move(wc));
  }
}

ATOM Register(std::shared_ptr<WindowClass> wc) {
  if (!wc->proc || wc->name.empty() || wc->wndExtra < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  Manager& m = Manager::Get();
  std::lock_guard guard(m.lock);
  RegisterSystemClassesOnce(m);
  const std::u16string upper = UpperName(wc->name);
  for (const auto& c : m.classes) {
    // Names are compared without regard to case. A clash needs the same module or two global
    // classes, so a module can register its own class under a system class's name, and FindClass
    // will then prefer it for that module.
    if (UpperName(c->name) == upper && (c->instance == wc->instance || (c->global && wc->global))) {
      SetLastError(ERROR_CLASS_ALREADY_EXISTS);
      return 0;
    }
  }
  wc->atom = g_nextAtom++;
  m.classes.push_back(wc);
  RecordProcForm(wc->proc, wc->wide);
  SetLastError(ERROR_SUCCESS);
  return wc->atom;
}

template <class WC>
std::shared_ptr<WindowClass> FromStruct(const WC* w, std::u16string name, bool wide) {
  auto wc = std::make_shared<WindowClass>();
  wc->name = std::move(name);
  wc->style = w->style;
  wc->proc = w->lpfnWndProc;
  wc->wide = wide;
  wc->wndExtra = w->cbWndExtra;
  wc->instance = w->hInstance;
  wc->global = (w->style & CS_GLOBALCLASS) != 0;
  wc->icon = w->hIcon;
  wc->cursor = w->hCursor;
  wc->background = w->hbrBackground;
  return wc;
}

}  // namespace

std::shared_ptr<const WindowClass> FindClass(Manager& m, std::u16string_view name, ATOM atom,
                                             HINSTANCE instance) {
  RegisterSystemClassesOnce(m);
  const std::u16string upper = UpperName(name);
  std::shared_ptr<const WindowClass> global;
  for (const auto& c : m.classes) {
    // A nonzero atom decides alone and the name is ignored; otherwise the uppercased names must
    // match.
    if (atom ? c->atom != atom : UpperName(c->name) != upper) continue;
    // The module's own class wins at once, while a global match is only remembered, because a
    // local one may still follow later in the table.
    if (c->instance == instance && !c->global) return c;
    if (c->global || atom) global = c;
  }
  if (global) return global;
  // A class of another module: found as Windows finds a class of the process's main module.
  for (const auto& c : m.classes) {
    if (!atom && UpperName(c->name) == upper) return c;
  }
  return nullptr;
}

}  // namespace platform::ui

namespace ui = platform::ui;

ATOM RegisterClassExW(const WNDCLASSEXW* wc) {
  // The name must be a real string: an atom in its place would leave the new class without a name.
  if (!wc || !wc->lpszClassName || ui::AtomOf(wc->lpszClassName)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return ui::Register(ui::FromStruct(wc, wc->lpszClassName, true));
}

ATOM RegisterClassExA(const WNDCLASSEXA* wc) {
  if (!wc || !wc->lpszClassName || ui::AtomOf(wc->lpszClassName)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return ui::Register(ui::FromStruct(wc, ui::Widen(wc->lpszClassName), false));
}

BOOL UnregisterClassW(LPCWSTR className, HINSTANCE instance) {
  ui::Manager& m = ui::Manager::Get();
  std::lock_guard guard(m.lock);
  const ATOM atom = ui::AtomOf(className);
  const std::u16string upper = atom ? u"" : ui::UpperName(className ? className : u"");
  auto it = std::find_if(m.classes.begin(), m.classes.end(), [&](const auto& c) {
    // Global classes are passed over, so the system classes cannot be removed this way, and
    // neither can a class belonging to another module.
    return !c->global && c->instance == instance && (atom ? c->atom == atom : ui::UpperName(c->name) == upper);
  });
  if (it == m.classes.end()) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  m.classes.erase(it);
  return TRUE;
}

BOOL GetClassInfoExW(HINSTANCE instance, LPCWSTR className, WNDCLASSEXW* wc) {
  ui::Manager& m = ui::Manager::Get();
  std::lock_guard guard(m.lock);
  const ATOM atom = ui::AtomOf(className);
  auto c = ui::FindClass(m, atom ? u"" : std::u16string_view(className ? className : u""), atom, instance);
  if (!c || !wc) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  *wc = WNDCLASSEXW{sizeof(WNDCLASSEXW), c->style, c->proc, 0, c->wndExtra, c->instance, c->icon,
                    c->cursor, c->background, nullptr, className, nullptr};
  // The atom is nonzero for a registered class, so it also serves as TRUE. The structure's class
  // name is the caller's own pointer and not one into the table.
  return c->atom;
}

int GetClassNameW(HWND hwnd, LPWSTR name, int size) {
  ui::Manager& m = ui::Manager::Get();
  std::lock_guard guard(m.lock);
  auto w = m.Find(hwnd);
  if (!w || !name || size <= 0) {
    // The error tells an unknown window apart from an unusable buffer.
    SetLastError(w ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  return static_cast<int>(platform::resources::CopyCut(std::u16string_view(w->windowClass->name), name,
                                                       static_cast<std::size_t>(size)));
}

int GetClassNameA(HWND hwnd, LPSTR name, int size) {
  char16_t buffer[256];
  // The name goes through a UTF-16 buffer of 256 units first, so a longer one is cut there before
  // it is narrowed.
  if (!GetClassNameW(hwnd, buffer, 256) || !name || size <= 0) return 0;
  const std::string narrow = ui::Narrow(buffer);
  return static_cast<int>(platform::resources::CopyCut(std::string_view(narrow), name, static_cast<std::size_t>(size)));
}
