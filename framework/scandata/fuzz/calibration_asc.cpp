// Reads an arbitrary text as an ASCII scanner calibration file (".asc": the group
// "Calibration" of the scanner description in tagged ASCII). A description that reads writes
// an .asc file that reads again and writes the same file once more.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "framework/core/mstring.h"
#include "framework/filers/fuzz/fuzz_input_file.h"
#include "framework/scandata/mquorinscanner.h"
#include "platform/chars/utf.h"

namespace {

std::string Contents(const MString& path) {
  const std::basic_string_view<TCHAR> name(path, static_cast<std::size_t>(path.GetLength()));
  std::ifstream in(platform::ToTString<char>(name), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const MString path = WriteFuzzInputFile(data, size, "calibration_asc", ".asc");
  if (path.GetLength() == 0) return 0;
  MQuorinScanner scanner;
  if (!scanner.ReadFile(path)) return 0;
  const MString first = path + _T(".1.asc");
  const MString second = path + _T(".2.asc");
  if (!scanner.WriteFile(first)) std::abort();
  MQuorinScanner again;
  if (!again.ReadFile(first) || !again.WriteFile(second)) std::abort();
  if (Contents(first) != Contents(second)) std::abort();
  return 0;
}
