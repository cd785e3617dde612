// The copy utility's tests: source folders built on the platform root, the dialog run modally
// under the UI test driver.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/files/root.h"
#include "platform/files/shell_folders.h"
#include "platform/ui/gdi/font_engine.h"
#include "platform/ui/render.h"
#include "platform/ui/testing/driver.h"

namespace arvoccf_test {

namespace fs = std::filesystem;
namespace ui = platform::ui::testing;

inline fs::path Root() { return fs::path(platform::RootFolder()); }
// Where the drive "X:\" of the tests' paths lies.
inline fs::path Drive(char letter) { return Root() / "drives" / std::string(1, letter); }
// The folder the driver reads: the common application data folder's Quorin\Arvo.
inline fs::path Target() { return Root() / "ProgramData" / "Quorin" / "Arvo"; }

inline void Write(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class ArvoCcfTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(platform::gdi::SetFontEngine(platform::gdi::FontEngineKind::kFixedMetric));
    // The common application data folder as the shell makes it.
    char16_t folder[MAX_PATH] = {};
    ASSERT_EQ(SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, folder), S_OK);
  }

  void Snapshot(HWND window, const std::string& name) {
    std::string reason;
    EXPECT_TRUE(platform::ui::SnapshotWindow(window, name, &reason)) << reason;
  }

  ui::UiDriver driver;
};

}  // namespace arvoccf_test
