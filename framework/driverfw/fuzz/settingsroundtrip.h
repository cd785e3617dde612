// For the drivers' settings-document fuzz targets: the input after its first byte (which chooses
// the list) as text, and the round trip every list must pass. What a list reads must write out
// and read back to the same document; anything else stops the run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "framework/core/mstring.h"
#include "platform/chars/utf.h"

namespace settings_fuzz {

inline MString DocumentText(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  return MString(platform::ToTString<TCHAR>(std::string_view(bytes)).c_str());
}

// Settings made from args, read from text; written, read into a second one made the same way and
// written again.
template <class Settings, class... Args>
void RoundTrip(const MString& text, const MString& group, const Args&... args) {
  Settings settings(args...);
  if (!settings.ReadXML(text, group)) return;
  MString written;
  if (!settings.WriteXML(written, group)) std::abort();
  Settings again(args...);
  if (!again.ReadXML(written, group)) std::abort();
  MString rewritten;
  if (!again.WriteXML(rewritten, group) || !(rewritten == written)) std::abort();
}

}  // namespace settings_fuzz
