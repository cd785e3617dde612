// The log file written from several threads: records never interleave.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "framework/core/mlogger.h"
#include "framework/core/tests/support/coretest.h"
#include "platform/testing/textmatch.h"

// Four threads log at once; every record reaches the file whole, none interleaved.
TEST(LogFileThreads, RecordsNeverInterleave) {
  // Must not exceed 10, because the pattern below reads the thread number as one digit.
  constexpr int kThreads = 4;
  constexpr int kRecords = 150;
  MLogger logger(nullptr, _T("QuorinApi"), _T("API\\Logging"));
  ASSERT_TRUE(logger.IsEnabled());
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // The thread number is copied, since t changes while the threads run. The logger is shared by
    // reference and outlives them because they are joined below.
    threads.emplace_back([&logger, t] {
      for (int i = 0; i < kRecords; ++i) {
        MString message;
        message.Format(_T("thread %d record %d"), t, i);
        MLogRecord record(MLogError);
        record.SetFile(MString(_T("threads.cpp")));
        // The record number goes into both Line and Message, so a record mixed from two others
        // shows up as a mismatch.
        record.SetLine(i);
        record.SetLocation(MString(_T("Worker()")));
        record.SetMessage(message);
        EXPECT_TRUE(logger.Log(record));
      }
    });
  }
  for (std::thread& thread : threads) thread.join();

  const std::string text = coretest::ReadBytes(std::string(std::getenv("QUORIN_ROOT")) +
                                                "/ProgramData/Quorin/Logs/QuorinApi.log");
  const std::string record =
      "[0-9]{2}-[0-9]{2}-[0-9]{4} at [0-9]{2}:[0-9]{2}:[0-9]{2}"
      "\r\n\t\\[Level\\]\t\t=\tError\r\n\t\\[File\\]\t\t=\tthreads\\.cpp"
      "\r\n\t\\[Line\\]\t\t=\t([0-9]+)\r\n\t\\[Location\\]\t=\tWorker\\(\\)"
      "\r\n\t\\[Message\\]\t=\tthread ([0-9]) record ([0-9]+)\r\n\t\\[Action\\]\t=\t\r\n";
  std::set<std::string> seen;
  std::size_t covered = 0;
  // Group 1 is the line, group 2 the thread and group 3 the record number.
  for (const std::vector<std::string>& match : textmatch::AllMatches(text, record)) {
    EXPECT_EQ(match[1], match[3]);
    seen.insert(match[2] + "/" + match[3]);
    covered += match[0].size();
  }
  // 4 * 150 = 600 different thread and record pairs; a lost or repeated record would leave the set
  // smaller.
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(kThreads * kRecords));
  const std::size_t header = text.find("processors\r\n");
  // The 12 added below is the length of "processors\r\n", the end of the header.
  ASSERT_NE(header, std::string::npos);
  // Nothing but the header and whole records.
  EXPECT_EQ(header + 12 + covered, text.size());
}
