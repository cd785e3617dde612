// Resource data files (satellite resource libraries): a resource script in binary form, read
// as data and never executed. All numbers are 32-bit little-endian:
//   "QRSC", format 2, string count, version flag (0 or 1)
//   per string: id, length, UTF-16 units
//   with version: the 13 fields of VS_FIXEDFILEINFO, translation count, translations,
//                 value count, per value three texts (block, name, value), each a length and
//                 UTF-16 units
//   resource count, per resource: type id (0 to 65535), type name (a length and UTF-16 units; empty
//                 exactly when the type id is not 0), id (1 to 65535, unique per type), byte
//                 count, bytes
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/resources/script.h"

namespace platform::resources {

inline constexpr std::string_view kResourceDataMagic = "QRSC";

std::string EncodeResourceData(const ResourceScript& script);

// Nothing for bytes that are not a well-formed resource data file.
std::optional<ResourceScript> DecodeResourceData(std::string_view bytes);

}  // namespace platform::resources
