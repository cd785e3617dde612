// Threads of one process writing and reading one hive at once.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/registry/registry.h"
#include "support.h"

namespace {

TEST(RegistryThreads, ConcurrentWritersAndReadersLoseNothing) {
  constexpr int kThreads = 4;
  constexpr int kWrites = 25;
  std::vector<std::thread> threads;
  // One counter for each writer and the last one for the reader. No two threads touch the same
  // element and the vector is not resized meanwhile, so no lock is needed.
  std::vector<int> failures(kThreads + 1, 0);
  for (int t = 0; t < kThreads; ++t) {
    // The number t is copied because the loop changes it while the thread runs; failures is shared
    // and has to outlive the joins below.
    threads.emplace_back([t, &failures] {
      for (int i = 0; i < kWrites; ++i) {
        // The names run from "tAA" to "tDY", so no two writes share a value.
        std::u16string name = u"t" + std::u16string(1, static_cast<char16_t>(u'A' + t)) +
                              std::u16string(1, static_cast<char16_t>(u'A' + i));
        if (registry_test::SetDword(HKEY_CURRENT_USER, u"Software\\Threads", name.c_str(), i) != ERROR_SUCCESS) {
          ++failures[t];
        }
      }
    });
  }
  threads.emplace_back([&failures] {
    for (int i = 0; i < kWrites; ++i) {
      HKEY key = nullptr;
      LONG rc = RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Threads", 0, KEY_READ, &key);
      if (rc == ERROR_SUCCESS) {
        DWORD values = 0;
        rc = RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values,
                              nullptr, nullptr, nullptr, nullptr);
        RegCloseKey(key);
      }
      // The reader may come before the first writer has created the key, so a missing key does not
      // count as a failure.
      if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND) ++failures[kThreads];
    }
  });
  // The joins come first: they make the counters final and visible to this thread, and the count
  // below complete.
  for (std::thread& t : threads) t.join();
  for (int f : failures) EXPECT_EQ(f, 0);
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Threads", 0, KEY_READ, &key), ERROR_SUCCESS);
  DWORD values = 0;
  ASSERT_EQ(RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr,
                             nullptr, nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(values, static_cast<DWORD>(kThreads * kWrites));
  RegCloseKey(key);
}

}  // namespace
