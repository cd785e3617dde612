// The event log stand-in: records of several sources in order, a source's own records, texts
// with line breaks and tabs, and the refused arguments.
#include <gtest/gtest.h>

#include "platform/service/eventlog.h"
#include "platform/time/last_error.h"
#include "platform/types/winerror.h"

namespace {

// Opens and closes the source around a single record, so the tests also cover order across
// separate registrations. The event id is always 7, which the first test checks. ASSERT_NE returns
// from this function only, which is why it has to be void.
void Report(const char16_t* sourceName, WORD type, std::initializer_list<LPCWSTR> texts) {
  HEVENTSOURCE source = RegisterEventSourceW(nullptr, sourceName);
  ASSERT_NE(source, nullptr);
  std::vector<LPCWSTR> strings(texts);
  EXPECT_TRUE(ReportEventW(source, type, 0, 7, nullptr, static_cast<WORD>(strings.size()), 0,
                           strings.data(), nullptr));
  EXPECT_TRUE(DeregisterEventSource(source));
}

TEST(EventLog, RecordsComeBackInTheOrderReported) {
  Report(u"Alpha", EVENTLOG_INFORMATION_TYPE, {u"Service started"});
  Report(u"Beta", EVENTLOG_ERROR_TYPE, {u"one", u"two\tand\\three"});
  Report(u"Alpha", EVENTLOG_INFORMATION_TYPE, {u"Service stopped"});
  const auto all = platform::ReadEventLog();
  // The exact count holds only if the log was empty when the test began.
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].source, u"Alpha");
  EXPECT_EQ(all[0].text, u"Service started");
  EXPECT_EQ(all[0].type, EVENTLOG_INFORMATION_TYPE);
  EXPECT_EQ(all[0].eventId, 7u);
  // The strings of one report come back as one text joined by a line break, while the tab and the
  // backslash inside the second string return unchanged.
  EXPECT_EQ(all[1].text, u"one\ntwo\tand\\three");
  EXPECT_EQ(all[1].type, EVENTLOG_ERROR_TYPE);
  const auto alpha = platform::ReadEventLog(u"Alpha");
  // Beta's record lies between the two of Alpha, so index 1 here is the record at index 2 of the
  // full list.
  ASSERT_EQ(alpha.size(), 2u);
  EXPECT_EQ(alpha[1].text, u"Service stopped");
}

TEST(EventLog, AnEmptyLogHasNoRecords) { EXPECT_TRUE(platform::ReadEventLog().empty()); }

// A null server name means the local machine, so naming any server is refused, as are an empty
// source name and a null handle.
TEST(EventLog, ARemoteServerOrNoSourceIsRefused) {
  EXPECT_EQ(RegisterEventSourceW(u"peer", u"Alpha"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(RegisterEventSourceW(nullptr, u""), nullptr);
  LPCWSTR text = u"x";
  EXPECT_FALSE(ReportEventW(nullptr, 0, 0, 0, nullptr, 1, 0, &text, nullptr));
  EXPECT_FALSE(DeregisterEventSource(nullptr));
}

}  // namespace
