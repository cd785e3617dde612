// Rewrites an arbitrary configuration text with the installation folder taken from its first
// line: the result holds the folder once for every token found left to right, and with an
// empty folder it is the text without its tokens.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "scanserver/ScannerSetupAction/mscannersetupaction.h"

namespace {

size_t CountTokens(const std::string& text) {
  const std::string token = kInstallPathToken;
  size_t count = 0;
  for (size_t at = text.find(token); at != std::string::npos; at = text.find(token, at + token.size())) {
    ++count;
  }
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t lineEnd = input.find('\n');
  const std::string folder = lineEnd == std::string::npos ? std::string() : input.substr(0, lineEnd);
  const std::string text = lineEnd == std::string::npos ? input : input.substr(lineEnd + 1);
  const size_t tokens = CountTokens(text);
  const std::string replaced = MScannerSetupAction::ReplaceInstallPath(text, folder);
  const size_t tokenLength = std::string(kInstallPathToken).size();
  if (replaced.size() != text.size() + tokens * folder.size() - tokens * tokenLength) std::abort();
  if (folder.empty() && CountTokens(replaced) > tokens) std::abort();
  return 0;
}
