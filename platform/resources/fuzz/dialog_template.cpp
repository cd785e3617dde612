// Reads arbitrary bytes as a dialog template: a template that decodes encodes back to the same
// bytes and passes its own checks; one that does not gives a reason.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/resources/dialog_template.h"

namespace res = platform::resources;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::string error;
  const auto dialog = res::DecodeDialogTemplate(bytes, error);
  if (!dialog) {
    if (error.empty()) __builtin_trap();
    return 0;
  }
  if (!error.empty() || !res::CheckDialogTemplate(*dialog).empty()) __builtin_trap();
  if (res::EncodeDialogTemplate(*dialog) != bytes) __builtin_trap();
  return 0;
}
