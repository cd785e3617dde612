// What the standard controls share: their state object in the first extra slot, their
// notifications to the parent and their painting.
#pragma once

#include <string>
#include <string_view>

#include "platform/chars/utf.h"
#include "platform/resources/copy_text.h"
#include "platform/ui/commctrl.h"
#include "platform/ui/controls.h"
#include "platform/ui/core/manager.h"
#include "platform/ui/dialog.h"

namespace platform::ui {

// Extra bytes every control class has: one slot for its state.
inline constexpr int kControlExtra = 8;

// An item's text given by the caller in either character form (null: none).
template <class Char>
std::u16string ItemTextIn(const Char* text) {
  if (!text) return {};
  return platform::ToTString<char16_t>(std::basic_string_view<Char>(text));
}

// An item's text into the caller's buffer of `size` units in its character form, cut to fit and
// NUL-terminated; the units copied (0 without a buffer).
template <class Char>
int CopyItemText(std::u16string_view text, Char* out, int size) {
  if (!out || size <= 0) return 0;
  const std::basic_string<Char> converted = platform::ToTString<Char>(text);
  return static_cast<int>(platform::resources::CopyCut(std::basic_string_view<Char>(converted), out,
                                                       static_cast<std::size_t>(size)));
}

// The control's state, made on WM_NCCREATE and deleted on WM_NCDESTROY by ControlProc.
template <class State>
State* StateOf(HWND hwnd) {
  return reinterpret_cast<State*>(GetWindowLongPtrW(hwnd, 0));
}

// Runs `handle(state, message, wParam, lParam)` with the control's state, which it makes on
// WM_NCCREATE and deletes after WM_NCDESTROY.
template <class State, class Handle>
LRESULT ControlProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, Handle handle) {
  if (message == WM_NCCREATE) SetWindowLongPtrW(hwnd, 0, reinterpret_cast<LONG_PTR>(new State));
  State* state = StateOf<State>(hwnd);
  if (!state) return DefWindowProcW(hwnd, message, wParam, lParam);
  const LRESULT result = handle(*state, hwnd, message, wParam, lParam);
  if (message == WM_NCDESTROY) {
    SetWindowLongPtrW(hwnd, 0, 0);
    delete state;
  }
  return result;
}

// WM_COMMAND with `code` to the parent.
void Notify(HWND control, WORD code);
// WM_NOTIFY to the parent with `hdr` (of a record that starts with it) filled in for `code`.
LRESULT NotifyParent(HWND control, UINT code, NMHDR* hdr);
// WM_PAINT of a standard control: the painter draws it, or it is only validated.
void PaintControl(HWND control);
DWORD StyleOf(HWND hwnd);

}  // namespace platform::ui
