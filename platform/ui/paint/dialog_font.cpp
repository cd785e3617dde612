// The fonts dialog templates name: one shared font per face, size and DPI, never deleted.
#include <map>
#include <mutex>
#include <string>
#include <tuple>

#include "platform/ui/dialog.h"
#include "platform/ui/gdi/objects.h"

namespace {

HFONT TemplateFont(const std::u16string& face, DWORD pointSize) {
  static std::mutex lock;
  static std::map<std::tuple<std::u16string, DWORD, UINT>, HFONT> made;
  const UINT dpi = platform::ui::Dpi();
  std::lock_guard guard(lock);
  HFONT& font = made[{face, pointSize, dpi}];
  if (font) return font;
  LOGFONTW lf{};
  // Points to character height in pixels, rounded: 8 points at 96 DPI is -11.
  lf.lfHeight = -static_cast<LONG>((static_cast<std::int64_t>(pointSize) * dpi + 36) / 72);
  lf.lfWeight = FW_NORMAL;
  for (std::size_t i = 0; i < face.size() && i < LF_FACESIZE - 1; ++i) lf.lfFaceName[i] = face[i];
  font = CreateFontIndirectW(&lf);
  if (platform::gdi::Object* object = platform::gdi::Find(font)) object->stock = true;
  return font;
}

[[maybe_unused]] const bool dialogFontsInstalled = (platform::ui::SetDialogFontFactory(&TemplateFont), true);

}  // namespace
