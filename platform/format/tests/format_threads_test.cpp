// Thread locales: a locale set on one thread does not leak into another's formatting.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/format/printf.h"
#include "platform/format/scanf.h"

// Formatting keeps no shared state: threads printing in different locales at once each get
// their own decimal point.
TEST(FormatThreads, LocalesDoNotLeakBetweenThreads) {
  _locale_t de = _create_locale(LC_ALL, "de-DE");
  ASSERT_NE(de, nullptr);
  std::vector<std::thread> threads;
  std::vector<int> failures(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t, de, &failures] {
      _locale_t locale = t % 2 ? de : nullptr;
      const char* expected = t % 2 ? "2,500000e+000" : "2.500000e+000";
      for (int i = 0; i < 2000; ++i) {
        char buf[32];
        double back = 0;
        if (_sprintf_s_l(buf, sizeof buf, "%e", locale, 2.5) != 13 ||
            std::string(buf) != expected || _sscanf_l(buf, "%lf", locale, &back) != 1 ||
            back != 2.5) {
          ++failures[t];
        }
      }
    });
  }
  for (std::thread& th : threads) th.join();
  for (int f : failures) EXPECT_EQ(f, 0);
  _free_locale(de);
}
