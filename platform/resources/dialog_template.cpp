/*
 * Writes dialog templates in their binary form, reads them back and checks their contents.
 * Encoding does not check, so code that builds a template itself has to call the check on its own.
 * Decoding reads the fields in the order they were written, refuses short or surplus data, and
 * then runs the same check, so a template it returns has passed it.
 */
#include "platform/resources/dialog_template.h"

#include <set>

#include "platform/resources/binary_io.h"

namespace platform::resources {
namespace {

void WriteRect(BinaryWriter& w, const DialogRect& r) {
  w.Number(r.x);
  w.Number(r.y);
  w.Number(r.cx);
  w.Number(r.cy);
}

bool ReadRect(BinaryReader& r, DialogRect& rect) {
  return r.Number(rect.x) && r.Number(rect.y) && r.Number(rect.cx) && r.Number(rect.cy);
}

// The fields are unsigned, so the upper bound is enough: a coordinate of -1 is stored as
// 4294967295 and fails.
bool InRange(const DialogRect& r) {
  return r.x <= kMaxDialogUnits && r.y <= kMaxDialogUnits && r.cx <= kMaxDialogUnits &&
         r.cy <= kMaxDialogUnits;
}

// id, two empty texts, two styles and a rectangle.
constexpr std::size_t kMinDialogItemSize = 10 * 4;

}  // namespace

std::string EncodeDialogTemplate(const DialogTemplate& d) {
  BinaryWriter w;
  w.Raw(kDialogTemplateMagic);
  w.Number(d.style);
  w.Number(d.exStyle);
  WriteRect(w, d.rect);
  w.Text(d.caption);
  w.Number(d.fontSize);
  w.Text(d.fontFace);
  w.Number(static_cast<DWORD>(d.items.size()));
  for (const DialogItem& item : d.items) {
    w.Number(item.id);
    w.Text(item.className);
    w.Text(item.text);
    w.Number(item.style);
    w.Number(item.exStyle);
    WriteRect(w, item.rect);
  }
  return w.Take();
}

std::string CheckDialogTemplate(const DialogTemplate& d) {
  if (!InRange(d.rect)) return "the dialog's rectangle is out of range";
  std::set<DWORD> ids;
  for (std::size_t k = 0; k < d.items.size(); ++k) {
    const DialogItem& item = d.items[k];
    const std::string which = "control " + std::to_string(item.id);
    if (!InRange(item.rect)) return which + ": rectangle out of range";
    if (item.className.empty()) return which + ": no class";
    // The shared id is not put into the set, so it may repeat; other ids, 0 included, may occur
    // once.
    if (item.id != kSharedControlId && !ids.insert(item.id).second) return which + " given twice";
  }
  return {};
}

std::optional<DialogTemplate> DecodeDialogTemplate(std::string_view bytes, std::string& error) {
  if (bytes.substr(0, kDialogTemplateMagic.size()) != kDialogTemplateMagic) {
    error = "not a dialog template";
    return std::nullopt;
  }
  BinaryReader r(bytes.substr(kDialogTemplateMagic.size()));
  DialogTemplate d;
  DWORD count = 0;
  // The operands run left to right, which is the file's order. The count comes last and is held
  // against the bytes left: at 40 bytes an item, 100 bytes allow at most 2, which bounds the
  // resize below.
  if (!r.Number(d.style) || !r.Number(d.exStyle) || !ReadRect(r, d.rect) || !r.Text(d.caption) ||
      !r.Number(d.fontSize) || !r.Text(d.fontFace) || !r.Count(count, kMinDialogItemSize)) {
    error = "dialog header cut short";
    return std::nullopt;
  }
  d.items.resize(count);
  for (DWORD k = 0; k < count; ++k) {
    DialogItem& item = d.items[k];
    if (!r.Number(item.id) || !r.Text(item.className) || !r.Text(item.text) ||
        !r.Number(item.style) || !r.Number(item.exStyle) || !ReadRect(r, item.rect)) {
      // Counts items from 0, whereas the check's messages name a control by its id.
      error = "item " + std::to_string(k) + " cut short";
      return std::nullopt;
    }
  }
  if (!r.AtEnd()) {
    error = "bytes after the last item";
    return std::nullopt;
  }
  // The assignment also clears an old message when the template passes.
  error = CheckDialogTemplate(d);
  if (!error.empty()) return std::nullopt;
  return d;
}

}  // namespace platform::resources
