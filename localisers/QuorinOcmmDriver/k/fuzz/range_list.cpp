// Fuzz target of the range list's text form: a read holds at most 255 ranges whose lengths sum
// to its total, and a failed read leaves the list empty.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "localisers/QuorinOcmmDriver/k/krangelist.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  KRangeList list;
  in >> list;
  if (list.GetCount() > KRangeList::kMaxRanges) std::abort();
  if (in.fail() && list.GetCount() != 0) std::abort();
  std::uint32_t total = 0;
  for (const KRangeList::Range& range : list.GetRanges())
    total += static_cast<std::uint32_t>(range.length);
  if (static_cast<int>(total) != list.GetTotal()) std::abort();
  std::ostringstream out;
  out << list;
  return 0;
}
