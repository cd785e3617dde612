/*
 * Builds paths for the resource tests, copies files into their root and loads the test module.
 */
#include "platform/resources/tests/support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/resources/module.h"
#include "platform/time/last_error.h"

namespace resources_test {

std::string SatellitePath(const std::string& locale) {
  return std::string(TEST_MODULE_DIR) + "/libresources_test_module_" + locale + ".dll";
}

std::string CopyToRoot(const std::string& source, const std::string& name) {
  // QUORIN_ROOT must be set in the environment, as the path is built straight from its value.
  const std::filesystem::path target = std::filesystem::path(std::getenv("QUORIN_ROOT")) / name;
  std::filesystem::copy_file(source, target, std::filesystem::copy_options::overwrite_existing);
  return target.string();
}

HMODULE LoadTestModule() {
  HMODULE module = LoadLibraryA(TEST_MODULE_PATH);
  // A failed load is recorded but does not stop the test; the caller then gets null.
  EXPECT_NE(module, nullptr) << "last error " << GetLastError();
  return module;
}

}  // namespace resources_test
