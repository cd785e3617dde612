// Writing HKEY_LOCAL_MACHINE takes an administrator; HKEY_CURRENT_USER is the user's own.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/registry/registry.h"
#include "support.h"

namespace {

using registry_test::GetDword;
using registry_test::HivePath;
using registry_test::SetDword;

// Checks which registry calls still work for a process without administrator rights. The rights
// are dropped either by setting QUORIN_REGISTRY_NONADMIN or, under root, by running a callback
// that switches to another user. SetUp writes one value to each of the two hives, so a test may
// drop its rights only afterwards. TearDown clears the variable, as the next SetUp has to write
// HKEY_LOCAL_MACHINE again.
class RegistryAccess : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(SetDword(HKEY_LOCAL_MACHINE, u"Software\\Wow6432Node\\Quorin\\API\\Logging", u"Severity", 1),
              ERROR_SUCCESS);
    ASSERT_EQ(SetDword(HKEY_CURRENT_USER, u"Software\\Quorin", u"v", 1), ERROR_SUCCESS);
  }
  void TearDown() override { unsetenv("QUORIN_REGISTRY_NONADMIN"); }
};

TEST_F(RegistryAccess, NonAdministratorReadsButCannotWriteLocalMachine) {
  HKEY admin_handle = nullptr;
  // Opened with full access before the variable is set, so that the write through it further down
  // shows rights being checked at the write and not only at the open.
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Wow6432Node\\Quorin", 0, KEY_ALL_ACCESS, &admin_handle),
            ERROR_SUCCESS);
  setenv("QUORIN_REGISTRY_NONADMIN", "1", 1);

  HKEY key = nullptr;
  // One write right in the mask refuses the whole open; it is not cut down to reading.
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Wow6432Node", 0,
                          KEY_READ | KEY_CREATE_SUB_KEY | KEY_SET_VALUE, &key),
            ERROR_ACCESS_DENIED);
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Wow6432Node", 0, KEY_READ, &key), ERROR_SUCCESS);
  // Existing keys open read-only through the create call; a missing one cannot be made.
  HKEY brand = nullptr;
  DWORD disposition = 0;
  ASSERT_EQ(RegCreateKeyExW(key, u"Quorin", 0, nullptr, 0, KEY_READ, nullptr, &brand, &disposition), ERROR_SUCCESS);
  EXPECT_EQ(disposition, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));
  HKEY main = nullptr;
  EXPECT_EQ(RegCreateKeyExW(brand, u"Scanner", 0, nullptr, 0, KEY_READ, nullptr, &main, nullptr),
            ERROR_ACCESS_DENIED);
  // This key exists, unlike Scanner above, so here it is the write rights asked for that are
  // refused.
  EXPECT_EQ(RegCreateKeyExW(brand, u"API\\Logging", 0, nullptr, 0,
                            KEY_READ | KEY_CREATE_SUB_KEY | KEY_SET_VALUE, nullptr, &main, nullptr),
            ERROR_ACCESS_DENIED);

  DWORD value = 0;
  EXPECT_EQ(GetDword(HKEY_LOCAL_MACHINE, u"Software\\Wow6432Node\\Quorin\\API\\Logging", u"Severity", &value),
            ERROR_SUCCESS);
  EXPECT_EQ(value, 1u);
  DWORD one = 1;
  EXPECT_EQ(RegSetValueExW(admin_handle, u"x", 0, REG_DWORD, reinterpret_cast<BYTE*>(&one), 4), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegSetValueExW(HKEY_CLASSES_ROOT, u"x", 0, REG_DWORD, reinterpret_cast<BYTE*>(&one), 4),
            ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegDeleteTreeW(HKEY_LOCAL_MACHINE, u"Software"), ERROR_ACCESS_DENIED);
  EXPECT_EQ(GetDword(HKEY_LOCAL_MACHINE, u"Software\\Wow6432Node\\Quorin\\API\\Logging", u"Severity", &value),
            ERROR_SUCCESS);
  // The user's own hive stays writable.
  EXPECT_EQ(SetDword(HKEY_CURRENT_USER, u"Software\\Quorin", u"v", 2), ERROR_SUCCESS);
  // main is left out because both calls that could fill it are expected to fail.
  for (HKEY k : {admin_handle, key, brand}) RegCloseKey(k);
}

TEST_F(RegistryAccess, HiveFilesArePrivateToTheirOwners) {
  struct stat st {};
  ASSERT_EQ(stat(HivePath("HKLM.hive").c_str(), &st), 0);
  // The mask strips the file type bits from st_mode. Other users must be able to read the machine
  // hive, while the user hive is for its owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  ASSERT_EQ(stat(HivePath("HKCU.hive").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(RegistryAccess, UserWithoutWriteAccessToTheHiveIsNoAdministrator) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to switch to another user";
  ASSERT_EQ(chmod(platform::RootFolder().c_str(), 0755), 0);
  int rc = registry_test::ExitCodeOf([] {
    // The group goes first, since a process that has given up root may no longer change it.
    // Results 10 and 11 tell a failed switch or read from the registry's own error code.
    if (setgid(65534) != 0 || setuid(65534) != 0) return 10;
    DWORD value = 0;
    LONG read = GetDword(HKEY_LOCAL_MACHINE, u"Software\\Wow6432Node\\Quorin\\API\\Logging", u"Severity", &value);
    if (read != ERROR_SUCCESS || value != 1) return 11;
    return static_cast<int>(SetDword(HKEY_LOCAL_MACHINE, u"Software\\Other", u"v", 1));
  });
  EXPECT_EQ(rc, ERROR_ACCESS_DENIED);
}

}  // namespace
