// The error formatter used from several threads while formatters are added.
#include "framework/core/merrorformatter.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

// Answers with the error's own name, so that each thread can check it got its own message.
class NameFormatter : public IErrorFormatter {
 public:
  void Format(const MException& chain, MString& message, int& level) override {
    message = chain.GetError(0)->GetName();
    level = 10;
  }
};

TEST(ErrorFormatterThreads, ThreadsFormatAtOnceWhileFormattersAreAdded) {
  NameFormatter first, later;
  MErrorFormatter formatter;
  formatter.AddFormatter(&first);
  std::vector<std::thread> threads;
  std::vector<int> wrong(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      MString name;
      name.Format(_T("Thread.Run:E%d"), t);
      const MException chain{MError(name)};
      for (int i = 0; i < 200; ++i) {
        MString codes;
        if (!(formatter.Format(chain, &codes) == name)) ++wrong[t];
        if (!(codes == name + _T(" ()"))) ++wrong[t];
      }
    });
  }
  for (int i = 0; i < 50; ++i) formatter.AddFormatter(&later);
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < 4; ++t) EXPECT_EQ(wrong[t], 0) << t;
}

}  // namespace
