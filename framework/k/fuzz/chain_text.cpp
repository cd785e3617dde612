// Fuzz target of the error-chain text readers: the text a peer sends as its error chain, read
// into the thread's error tree and into an exception chain. Neither may read past the text; the
// tree written back as text reads back as the same tree.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "framework/k/kerrors.h"
#include "framework/k/kexceptionchain.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  KErrorHandler* tree = KErrorHandler::GetForCurrentThread();
  tree->Clear();
  KErrorHandler::SetErrorChainText(text);
  const std::string written = tree->GetErrorChainText();
  const int count = tree->GetLastIndex();
  KErrorHandler::SetErrorChainText(written);
  if (tree->GetLastIndex() != count || tree->GetErrorChainText() != written) std::abort();
  ExceptionFromErrorTreeText(text.c_str());
  return 0;
}
