// A damaged hive file: the previous generation takes over, or without one a clear error; the
// damaged file kept aside, the other hive untouched.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/registry/registry.h"
#include "support.h"

namespace {

using registry_test::GetDword;
using registry_test::HivePath;
using registry_test::SetDword;

// Damages hive files on disk, then checks what the next registry call returns, what it prints to
// stderr and which files remain. A test first writes values through the registry, takes the bytes
// of the resulting file, spoils them and puts them back with ReplaceFile. The parameterised suite
// does this to the user hive with each kind of damage from Damaged. The plain tests use the
// machine hive, where the outcome also depends on whether the process may write it and on the
// format version.
std::vector<char> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<char>(std::istreambuf_iterator<char>(in), {});
}

// Replaces the file whole, as a copy from a damaged disk would.
void ReplaceFile(const std::string& path, const std::vector<char>& bytes) {
  // The temporary stream is destroyed at the end of its statement, which flushes and closes the
  // file before the rename. The rename then swaps the file in one step, so no reader meets a
  // half-written one.
  std::string temp = path + ".test";
  std::ofstream(temp, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  ASSERT_EQ(rename(temp.c_str(), path.c_str()), 0);
}

bool Exists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

class RegistryCorrupt : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    // The two hives get different numbers, 11 and 22, so a value read back also tells which hive
    // it came from.
    ASSERT_EQ(SetDword(HKEY_LOCAL_MACHINE, u"Software\\Quorin", u"machine", 11), ERROR_SUCCESS);
    ASSERT_EQ(SetDword(HKEY_CURRENT_USER, u"Software\\Quorin", u"user", 22), ERROR_SUCCESS);
  }
  void TearDown() override { unsetenv("QUORIN_REGISTRY_NONADMIN"); }

  // The user hive's bytes damaged in the way the parameter picks.
  std::vector<char> Damaged() {
    std::vector<char> bytes = ReadFile(HivePath("HKCU.hive"));
    // A parameter outside 0 to 3 would return the bytes undamaged, so a new number in the Values
    // list below needs its own case here.
    switch (GetParam()) {
      case 0: bytes.resize(bytes.size() / 2); break;       // truncated
      case 1: bytes[bytes.size() - 3] ^= 0x40; break;       // a flipped bit in the payload
      case 2: bytes[2] = 'X'; break;                        // not a hive
      case 3: bytes.clear(); break;                         // empty
    }
    return bytes;
  }
};

TEST_P(RegistryCorrupt, WithoutAPreviousGenerationGivesAClearErrorAndKeepsTheFileAside) {
  std::vector<char> damaged = Damaged();
  // With this file present the registry would recover from it and report no error. The ASSERT also
  // shows that the writes in SetUp have left a previous generation behind.
  ASSERT_EQ(unlink(HivePath("HKCU.hive.prev").c_str()), 0);
  ReplaceFile(HivePath("HKCU.hive"), damaged);

  ::testing::internal::CaptureStderr();
  DWORD value = 0;
  // The error is reported once: this call fails and moves the damaged file aside, and the next
  // read of the same value finds a fresh hive without it.
  EXPECT_EQ(GetDword(HKEY_CURRENT_USER, u"Software\\Quorin", u"user", &value), ERROR_REGISTRY_CORRUPT);
  std::string message = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(message.find(HivePath("HKCU.hive")), std::string::npos) << message;
  EXPECT_NE(message.find("corrupt"), std::string::npos) << message;

  EXPECT_EQ(ReadFile(HivePath("HKCU.hive.corrupt")), damaged);
  EXPECT_EQ(GetDword(HKEY_LOCAL_MACHINE, u"Software\\Quorin", u"machine", &value), ERROR_SUCCESS);
  EXPECT_EQ(value, 11u);
  // The user hive starts anew.
  EXPECT_EQ(GetDword(HKEY_CURRENT_USER, u"Software\\Quorin", u"user", &value), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(SetDword(HKEY_CURRENT_USER, u"Software\\Quorin", u"user", 23), ERROR_SUCCESS);
  // Writing the new hive must not touch the copy that was set aside.
  EXPECT_EQ(ReadFile(HivePath("HKCU.hive.corrupt")), damaged);

  // A second damage is kept beside the first, with no second message.
  ASSERT_EQ(unlink(HivePath("HKCU.hive.prev").c_str()), 0);
  ReplaceFile(HivePath("HKCU.hive"), damaged);
  ::testing::internal::CaptureStderr();
  // This time a write meets the damage first. It must fail too, rather than put a new hive over a
  // file nobody has been told about.
  EXPECT_EQ(SetDword(HKEY_CURRENT_USER, u"Software\\Quorin", u"user", 24), ERROR_REGISTRY_CORRUPT);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  // The number added to the name keeps the second copy from replacing the first.
  EXPECT_EQ(ReadFile(HivePath("HKCU.hive.corrupt.1")), damaged);
}

// Each write keeps the generation it replaces, so a damaged hive loses at most the last change.
TEST_P(RegistryCorrupt, PreviousGenerationTakesOverAndIsWrittenBack) {
  // After this write the current file holds 33 and the previous generation 22. Damaging the
  // current file must therefore bring back 22, losing just this one change.
  ASSERT_EQ(SetDword(HKEY_CURRENT_USER, u"Software\\Quorin", u"user", 33), ERROR_SUCCESS);
  std::vector<char> damaged = Damaged();
  ReplaceFile(HivePath("HKCU.hive"), damaged);

  ::testing::internal::CaptureStderr();
  DWORD value = 0;
  EXPECT_EQ(GetDword(HKEY_CURRENT_USER, u"Software\\Quorin", u"user", &value), ERROR_SUCCESS);
  EXPECT_EQ(value, 22u);
  std::string message = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(message.find("corrupt"), std::string::npos) << message;
  EXPECT_NE(message.find("previous generation"), std::string::npos) << message;
  // The damaged file is kept even though its content could be replaced from the previous
  // generation.
  EXPECT_EQ(ReadFile(HivePath("HKCU.hive.corrupt")), damaged);
  // The good generation is back in place: another process reads it from the file.
  EXPECT_EQ(registry_test::ExitCodeOf([] {
              // The value itself serves as the exit code, and a failed read gives -1, which cannot
              // pass for 22.
              DWORD v = 0;
              return GetDword(HKEY_CURRENT_USER, u"Software\\Quorin", u"user", &v) == ERROR_SUCCESS
                         ? static_cast<int>(v) : -1;
            }),
            22);
  EXPECT_EQ(SetDword(HKEY_CURRENT_USER, u"Software\\Quorin", u"user", 44), ERROR_SUCCESS);
  EXPECT_EQ(GetDword(HKEY_LOCAL_MACHINE, u"Software\\Quorin", u"machine", &value), ERROR_SUCCESS);
  EXPECT_EQ(value, 11u);
}

// One number for each case in Damaged; both TEST_P bodies run with all four.
INSTANTIATE_TEST_SUITE_P(Damages, RegistryCorrupt, ::testing::Values(0, 1, 2, 3));

TEST(RegistryCorruptMachineHive, ReadOnlyProcessReadsThePreviousGenerationAndLeavesTheFile) {
  ASSERT_EQ(SetDword(HKEY_LOCAL_MACHINE, u"Software\\Quorin", u"machine", 11), ERROR_SUCCESS);
  // The second write turns 11 into the previous generation and leaves 12 in the file that is
  // damaged next.
  ASSERT_EQ(SetDword(HKEY_LOCAL_MACHINE, u"Software\\Quorin", u"machine", 12), ERROR_SUCCESS);
  std::vector<char> bytes = ReadFile(HivePath("HKLM.hive"));
  bytes.resize(bytes.size() - 1);
  ReplaceFile(HivePath("HKLM.hive"), bytes);
  // Set only now, because the writes above need the right to change the machine hive.
  setenv("QUORIN_REGISTRY_NONADMIN", "1", 1);
  ::testing::internal::CaptureStderr();
  DWORD value = 0;
  EXPECT_EQ(GetDword(HKEY_LOCAL_MACHINE, u"Software\\Quorin", u"machine", &value), ERROR_SUCCESS);
  EXPECT_EQ(value, 11u);
  // The damaged file stays where it is, so a repeated read must give the previous generation's
  // value again.
  EXPECT_EQ(GetDword(HKEY_LOCAL_MACHINE, u"Software\\Quorin", u"machine", &value), ERROR_SUCCESS);
  EXPECT_EQ(value, 11u);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("left in place"), std::string::npos);
  EXPECT_EQ(ReadFile(HivePath("HKLM.hive")), bytes);
  EXPECT_FALSE(Exists(HivePath("HKLM.hive.corrupt")));
  // These tests have no fixture whose TearDown would clear the variable. The checks after setenv
  // are EXPECTs, which carry on after a failure, so this line is still reached.
  unsetenv("QUORIN_REGISTRY_NONADMIN");
}

TEST(RegistryCorruptMachineHive, IsLeftInPlaceWhenTheProcessMayNotWriteIt) {
  ASSERT_EQ(SetDword(HKEY_LOCAL_MACHINE, u"Software\\Quorin", u"machine", 11), ERROR_SUCCESS);
  // Otherwise the read below would succeed from the previous generation, as in the test above.
  unlink(HivePath("HKLM.hive.prev").c_str());
  std::vector<char> bytes = ReadFile(HivePath("HKLM.hive"));
  bytes.resize(bytes.size() - 1);
  ReplaceFile(HivePath("HKLM.hive"), bytes);
  setenv("QUORIN_REGISTRY_NONADMIN", "1", 1);
  ::testing::internal::CaptureStderr();
  DWORD value = 0;
  EXPECT_EQ(GetDword(HKEY_LOCAL_MACHINE, u"Software\\Quorin", u"machine", &value), ERROR_REGISTRY_CORRUPT);
  // HKEY_CLASSES_ROOT fails with the same error, as it depends on the machine hive as well. Unlike
  // the user hive, this one does not start anew after the first error.
  EXPECT_EQ(GetDword(HKEY_CLASSES_ROOT, u"CLSID", u"x", &value), ERROR_REGISTRY_CORRUPT);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("left in place"), std::string::npos);
  EXPECT_EQ(ReadFile(HivePath("HKLM.hive")), bytes);
  EXPECT_FALSE(Exists(HivePath("HKLM.hive.corrupt")));
  unsetenv("QUORIN_REGISTRY_NONADMIN");
}

TEST(RegistryCorruptMachineHive, ANewerFormatIsNeverOverwritten) {
  ASSERT_EQ(SetDword(HKEY_LOCAL_MACHINE, u"Software\\Quorin", u"machine", 11), ERROR_SUCCESS);
  std::vector<char> bytes = ReadFile(HivePath("HKLM.hive"));
  bytes[8] = 2;  // format version; the header checksum is fixed below
  uint32_t crc = 0xFFFFFFFFu;
  for (int i = 0; i < 28; ++i) {
    // Plain char may be signed. Without the cast a byte such as 0xC9 would widen to 0xFFFFFFC9 and
    // spoil the upper bits of the checksum.
    crc ^= static_cast<uint8_t>(bytes[i]);
    for (int k = 0; k < 8; ++k) crc = (crc & 1) ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
  }
  crc ^= 0xFFFFFFFFu;
  // The checksum covers bytes 0 to 27 and is stored in bytes 28 to 31, lowest byte first:
  // 0x12345678 becomes 78 56 34 12.
  for (int i = 0; i < 4; ++i) bytes[28 + i] = static_cast<char>(crc >> (8 * i));
  ReplaceFile(HivePath("HKLM.hive"), bytes);
  ::testing::internal::CaptureStderr();
  // An unknown version has its own error, apart from corruption, and the file must keep its bytes
  // although this process may write it.
  EXPECT_EQ(SetDword(HKEY_LOCAL_MACHINE, u"Software\\Quorin", u"machine", 12), ERROR_BADDB);
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(ReadFile(HivePath("HKLM.hive")), bytes);
}

}  // namespace
