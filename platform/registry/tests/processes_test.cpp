// Several processes on one hive: what one writes the other reads, and concurrent writers lose
// nothing.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "platform/registry/registry.h"
#include "support.h"

namespace {

using registry_test::GetDword;
using registry_test::ExitCodeOf;
using registry_test::SetDword;

TEST(RegistryProcesses, ValuesWrittenByAChildAreReadByTheParent) {
  // The parent has read the hive before, so it must notice the change.
  ASSERT_EQ(SetDword(HKEY_CURRENT_USER, u"Software\\Shared", u"before", 1), ERROR_SUCCESS);
  ASSERT_EQ(SetDword(HKEY_LOCAL_MACHINE, u"Software\\Shared", u"before", 1), ERROR_SUCCESS);
  HKEY key = nullptr;
  // This handle is opened before the child runs. The query below goes through it, so new data must
  // be visible without opening the key again.
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Shared", 0, KEY_READ, &key), ERROR_SUCCESS);
  // The child reports through its exit code, because a test failure recorded in another process
  // would not reach this one. 1 stands for the write to the current user's hive and 2 for the one
  // to the local machine's.
  int rc = ExitCodeOf([] {
    if (SetDword(HKEY_CURRENT_USER, u"Software\\Shared", u"child", 42) != ERROR_SUCCESS) return 1;
    // "Deeper" is first created here, so the parent must find a new key and not just a new value.
    if (SetDword(HKEY_LOCAL_MACHINE, u"Software\\Shared\\Deeper", u"child", 43) != ERROR_SUCCESS) return 2;
    return 0;
  });
  ASSERT_EQ(rc, 0);
  DWORD value = 0, size = 4;
  EXPECT_EQ(RegQueryValueExW(key, u"child", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(value, 42u);
  EXPECT_EQ(GetDword(HKEY_LOCAL_MACHINE, u"Software\\Shared\\Deeper", u"child", &value), ERROR_SUCCESS);
  EXPECT_EQ(value, 43u);
  RegCloseKey(key);
}

TEST(RegistryProcesses, KeyDeletedByAnotherProcessReportsKeyDeleted) {
  ASSERT_EQ(SetDword(HKEY_CURRENT_USER, u"Software\\Doomed", u"v", 1), ERROR_SUCCESS);
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Doomed", 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
  // The child hands back the error code of the deletion as its exit code, and ERROR_SUCCESS is 0.
  ASSERT_EQ(ExitCodeOf([] { return static_cast<int>(RegDeleteTreeW(HKEY_CURRENT_USER, u"Software\\Doomed")); }), 0);
  DWORD size = 4;
  EXPECT_EQ(RegQueryValueExW(key, u"v", nullptr, nullptr, nullptr, &size), ERROR_KEY_DELETED);
  RegCloseKey(key);
}

TEST(RegistryProcesses, ConcurrentWritersFromTwoProcessesLoseNothing) {
  // The names run from '0' to 'W' (48 + 39 = 87). With more than 49 writes, 'a' would follow and,
  // as names ignore case, fall together with 'A', making the final count too low.
  constexpr int kWrites = 40;
  pid_t children[2];
  for (int c = 0; c < 2; ++c) {
    // The child has to leave through _exit below. If it fell out of its branch it would go on with
    // this loop, fork again and run the remaining tests a second time.
    children[c] = fork();
    ASSERT_GE(children[c], 0);
    if (children[c] == 0) {
      for (int i = 0; i < kWrites; ++i) {
        std::u16string name = (c ? u"b" : u"a") + std::u16string(1, static_cast<char16_t>(u'0' + i));
        if (SetDword(HKEY_LOCAL_MACHINE, u"Software\\Race", name.c_str(), static_cast<DWORD>(i)) != ERROR_SUCCESS) {
          _exit(1);
        }
      }
      _exit(0);
    }
  }
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // The exit status has a meaning only if the child ended by itself and not by a signal.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Race", 0, KEY_READ, &key), ERROR_SUCCESS);
  DWORD values = 0;
  ASSERT_EQ(RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr,
                             nullptr, nullptr, nullptr),
            ERROR_SUCCESS);
  // Two writers with 40 distinct names make 80 values. A lower count would mean that one process
  // had written back the hive without the other's change.
  EXPECT_EQ(values, 2u * kWrites);
  RegCloseKey(key);
}

}  // namespace
