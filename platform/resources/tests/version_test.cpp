// Version resources: the program's compiled table, the search order of keys, files without version
// information.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/resources/module.h"
#include "platform/resources/tests/support.h"
#include "platform/resources/version.h"
#include "platform/time/last_error.h"
#include "platform/types/winerror.h"

using resources_test::LoadTestModule;
using resources_test::SatellitePath;

namespace {

// A null module stands for the running program. The returned length, not a terminator, decides how
// much of the buffer is used.
std::string FileNameOf(HMODULE module) {
  char buffer[4096];
  const DWORD n = GetModuleFileNameA(module, buffer, sizeof buffer);
  return std::string(buffer, n);
}

std::vector<BYTE> VersionInfo(const std::string& file) {
  // Starts at 1 so that the 0 expected below shows that the call wrote it.
  DWORD handle = 1;
  const DWORD size = GetFileVersionInfoSizeA(file.c_str(), &handle);
  EXPECT_EQ(handle, 0u);
  // A file without version information has size 0 and gives an empty vector; the second call is
  // then skipped.
  std::vector<BYTE> block(size);
  if (size) {
    EXPECT_TRUE(GetFileVersionInfoA(file.c_str(), 0, size, block.data()));
  }
  return block;
}

// The text under the first of the keys, in the order the log header searches them.
std::string FirstText(const std::vector<BYTE>& block, const char* name) {
  // The first key that holds the name wins, even if later keys hold it too. A key is eight
  // hexadecimal digits, language first and code page second.
  for (const char* key : {"00000000", "040904B0", "000004B0", "040904E4", "000004E4", "04090000"}) {
    const std::string query = std::string("\\StringFileInfo\\") + key + "\\" + name;
    LPVOID value = nullptr;
    UINT length = 0;
    if (VerQueryValueA(block.data(), query.c_str(), &value, &length)) {
      // The reported length counts the terminating null, which is left out of the string.
      return std::string(static_cast<const char*>(value), length - 1);
    }
  }
  return "<none>";
}

}  // namespace

TEST(Version, ProgramVersionFromItsCompiledTable) {
  const auto block = VersionInfo(FileNameOf(nullptr));
  ASSERT_FALSE(block.empty());
  LPVOID value = nullptr;
  UINT length = 0;
  // The query "\\" alone asks for the root of the block, the fixed numeric part.
  ASSERT_TRUE(VerQueryValueA(block.data(), "\\", &value, &length));
  ASSERT_EQ(length, sizeof(VS_FIXEDFILEINFO));
  const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
  EXPECT_EQ(fixed->dwSignature, VS_FFI_SIGNATURE);
  EXPECT_EQ(fixed->dwFileVersionMS, 0x00010002u);
  EXPECT_EQ(fixed->dwFileVersionLS, 0x00030004u);
  EXPECT_EQ(fixed->dwProductVersionMS, 0x00050006u);
  EXPECT_EQ(fixed->dwFileType, VFT_APP);

  ASSERT_TRUE(VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", &value, &length));
  ASSERT_EQ(length, 8u);
  // Eight bytes are two pairs of 16-bit numbers, language before code page: 0x0409 with 0x04B0,
  // then 0 with 0x04E4.
  const auto* pairs = static_cast<const WORD*>(value);
  EXPECT_EQ(pairs[0], 0x0409);
  EXPECT_EQ(pairs[1], 0x04B0);
  EXPECT_EQ(pairs[2], 0x0000);
  EXPECT_EQ(pairs[3], 0x04E4);

  // Name and version come from different blocks; keys match in any letter case.
  EXPECT_EQ(FirstText(block, "ProductName"), "Resource Tests");
  EXPECT_EQ(FirstText(block, "ProductVersion"), "5.6 beta");
  ASSERT_TRUE(VerQueryValueA(block.data(), "\\stringfileinfo\\040904b0\\filedescription", &value, &length));
  EXPECT_EQ(std::string(static_cast<const char*>(value)), "Test program");
  // Twelve letters and the terminating null.
  EXPECT_EQ(length, 13u);

  ASSERT_TRUE(VerQueryValueW(block.data(), u"\\StringFileInfo\\040904B0\\ProductName", &value, &length));
  EXPECT_EQ(std::u16string(static_cast<const char16_t*>(value)), u"Resource Tests");
  // The wide query counts characters, not bytes: fourteen and the terminating null.
  EXPECT_EQ(length, 15u);

  // A query looks just in the block it names. ProductName is under 040904B0, so asking for it
  // under 040904E4 fails and sets the pointer to null; falling back to another key is left to the
  // caller, as FirstText does.
  EXPECT_FALSE(VerQueryValueA(block.data(), "\\StringFileInfo\\040904E4\\ProductName", &value, &length));
  EXPECT_EQ(value, nullptr);
  EXPECT_FALSE(VerQueryValueA(block.data(), "\\StringFileInfo\\040904B0\\Missing", &value, &length));
}

TEST(Version, ModuleAndSatelliteKeysInSearchOrder) {
  HMODULE module = LoadTestModule();
  const auto moduleBlock = VersionInfo(FileNameOf(module));
  // The module has to stay loaded until its version is read, because a shared object that is not
  // loaded yields none. After that the block is a copy in the vector and outlives the module.
  FreeLibrary(module);
  // Strings under "00000000" and "040904B0": the neutral block wins.
  EXPECT_EQ(FirstText(moduleBlock, "ProductName"), "Module neutral");
  EXPECT_EQ(FirstText(moduleBlock, "ProductVersion"), "2.0 neutral");
  // Strings only under "040904E4" are found at the fourth key; satellites are read as data.
  const auto satelliteBlock = VersionInfo(SatellitePath("de-DE"));
  EXPECT_EQ(FirstText(satelliteBlock, "ProductName"), "Module satellite");
  EXPECT_EQ(FirstText(satelliteBlock, "ProductVersion"), "2.0 de");
}

TEST(Version, FilesWithoutVersionInformation) {
  DWORD handle = 0;
  // The last error tells two kinds of zero apart: this file exists but has no version, while the
  // missing file below gives ERROR_FILE_NOT_FOUND.
  EXPECT_EQ(GetFileVersionInfoSizeA(SatellitePath("fr-FR").c_str(), &handle), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_TYPE_NOT_FOUND));
  // A shared object that is not loaded is not looked into.
  EXPECT_EQ(GetFileVersionInfoSizeA(CONSTRUCTOR_MODULE_PATH, &handle), 0u);
  EXPECT_EQ(GetFileVersionInfoSizeW(u"/nonexistent/file.dll", &handle), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST(Version, TooSmallBlockIsRefused) {
  const std::string file = FileNameOf(nullptr);
  // The handle pointer may be null when the caller has no use for it.
  const DWORD size = GetFileVersionInfoSizeA(file.c_str(), nullptr);
  ASSERT_GT(size, 0u);
  std::vector<BYTE> block(size);
  // One byte too few is refused outright; the block is not filled with a shortened version.
  EXPECT_FALSE(GetFileVersionInfoA(file.c_str(), 0, size - 1, block.data()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  // Turns each byte into one UTF-16 unit, which is a right conversion for ASCII paths.
  std::u16string wide(file.begin(), file.end());
  // Both forms report the same size, so the block allocated for the narrow call also serves the
  // wide one.
  EXPECT_EQ(GetFileVersionInfoSizeW(wide.c_str(), nullptr), size);
  EXPECT_TRUE(GetFileVersionInfoW(wide.c_str(), 0, size, block.data()));
}
