/*
 * Gives tests an empty folder by deleting and recreating it under QUORIN_ROOT, which must be set,
 * and prints BSTRs with null distinct from empty.
 */
#include "api/QuorinApi/root/tests/support/roottest.h"

#include <cstdlib>
#include <filesystem>

#include "framework/core/tests/support/testtext.h"

namespace roottest {

std::string FreshFolder(const std::string& name) {
  const std::filesystem::path folder = std::filesystem::path(std::getenv("QUORIN_ROOT")) / name;
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder.string() + "/";
}

std::string Text(BSTR text) { return text ? testtext::Utf8(MString::FromBSTR(text)) : "<null>"; }

}  // namespace roottest
