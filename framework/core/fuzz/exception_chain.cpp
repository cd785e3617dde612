// Drives the exception chain document reader with arbitrary text, as it arrives from other
// processes in COM error information: whatever the text, the read must not crash, a failed
// read must leave an empty chain, and a chain read back from its own document must be the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "framework/core/exceptionchain.h"
#include "framework/core/mexception.h"
#include "platform/chars/utf.h"

namespace {

bool SameChain(const MException& a, const MException& b) {
  if (a.GetCount() != b.GetCount()) return false;
  for (int i = 0; i < a.GetCount(); ++i) {
    const MError* x = a.GetError(i);
    const MError* y = b.GetError(i);
    if (!x || !y) return x == y;
    if (!(x->GetName() == y->GetName()) || x->GetParameters() != y->GetParameters()) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const MString text(platform::ToTString<TCHAR>(std::string_view(bytes)).c_str());
  MException chain;
  if (!ReadExceptionChain(text, chain)) {
    if (chain.GetCount() != 0) std::abort();
    return 0;
  }
  MString document;
  if (!WriteExceptionChain(chain, document)) return 0;
  MException back;
  if (ReadExceptionChain(document, back) && !SameChain(chain, back)) std::abort();
  return 0;
}
