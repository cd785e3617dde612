// Dialog templates: a dialog's frame and its controls, rectangles in dialog units. The
// resource script's DIALOG blocks (script.h) compile into this binary form, stored as RT_DIALOG
// data; the user-interface platform decodes it to create the dialog. All numbers are 32-bit
// little-endian, texts a length and UTF-16 units:
//   "QDLG", style, extended style, x, y, cx, cy, caption, font size, font face, item count
//   per item: id, class, text, style, extended style, x, y, cx, cy
// A class "{...}" names an ActiveX control by its CLSID; coordinates are 0 to 32767.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/types/wintypes.h"

namespace platform::resources {

inline constexpr std::string_view kDialogTemplateMagic = "QDLG";
inline constexpr DWORD kMaxDialogUnits = 32767;
// Controls without an id of their own (static texts, group boxes) may share this one.
inline constexpr DWORD kSharedControlId = 0xFFFF;

struct DialogRect {
  DWORD x = 0, y = 0, cx = 0, cy = 0;
};

struct DialogItem {
  DWORD id = 0;
  std::u16string className;
  std::u16string text;
  DWORD style = 0;
  DWORD exStyle = 0;
  DialogRect rect;
};

struct DialogTemplate {
  DWORD style = 0;
  DWORD exStyle = 0;
  DialogRect rect;
  std::u16string caption;
  DWORD fontSize = 0;  // points; 0 with an empty face: the system font
  std::u16string fontFace;
  std::vector<DialogItem> items;
};

std::string EncodeDialogTemplate(const DialogTemplate& dialog);

// Nothing, with the reason in `error`, for bytes that are not a well-formed template: a short
// or overlong record, a coordinate out of range, or two items with one id.
std::optional<DialogTemplate> DecodeDialogTemplate(std::string_view bytes, std::string& error);

// The reason a template cannot stand (two items with one id, a rectangle out of range), or empty.
std::string CheckDialogTemplate(const DialogTemplate& dialog);

}  // namespace platform::resources
