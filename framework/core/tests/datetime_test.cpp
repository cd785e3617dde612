// MTime: its binary forms (versions one and two), comparison, formatting of its fields and the
// local time now.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "framework/core/mdatetime.h"
#include "framework/core/tests/support/testfiler.h"
#include "framework/core/tests/support/testfiler_tagged.h"
#include "framework/filers/mfiler.h"
#include "framework/filers/mfilertagged.h"
#include "platform/time/system_time.h"

namespace {

// Takes the fields from the year down, the reverse of the order in the binary form.
MTime MakeTime(SHORT year, SHORT month, SHORT day, SHORT hour, SHORT minute, SHORT second) {
  MTime t;
  t.year = year;
  t.month = month;
  t.day = day;
  t.hour = hour;
  t.minute = minute;
  t.second = second;
  return t;
}

// Compares the fields directly because the tests of MTime's own equality run only in the narrow
// build, while this helper serves both.
bool SameTime(const MTime& a, const MTime& b) {
  return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour &&
         a.minute == b.minute && a.second == b.second;
}

// Lays each value out low byte first, independently of the machine: 2008 is 0x07D8 and becomes D8
// 07.
std::vector<std::uint8_t> Shorts(std::vector<SHORT> values) {
  std::vector<std::uint8_t> bytes;
  for (SHORT v : values) {
    bytes.push_back(static_cast<std::uint8_t>(v & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
  }
  return bytes;
}

TEST(MTime, BinaryFormIsVersionTwoWithSecondFirst) {
  MTime t = MakeTime(2008, 3, 14, 9, 5, 7);
  TestOutFiler out;
  MFiler writer(nullptr, &out);
  ASSERT_TRUE(t.WriteBinary(writer));
  // One version byte and six two-byte fields make 13 bytes, from the second up to the year.
  std::vector<std::uint8_t> expected{2};
  for (std::uint8_t b : Shorts({7, 5, 9, 14, 3, 2008})) expected.push_back(b);
  EXPECT_EQ(out.Bytes(), expected);

  TestInFiler in(out.Bytes());
  MFiler reader(&in, nullptr);
  MTime back;
  ASSERT_TRUE(back.ReadBinary(reader));
  EXPECT_TRUE(SameTime(back, t));
}

TEST(MTime, VersionOneKeepsTheYearAndStartsTheYear) {
  std::vector<std::uint8_t> bytes{1};
  // Version one stores only second, minute and hour, so 30, 20, 10 reads back as 10:20:30.
  for (std::uint8_t b : Shorts({30, 20, 10})) bytes.push_back(b);
  TestInFiler in(bytes);
  MFiler reader(&in, nullptr);
  // The old month and day differ from 1 to show that reading resets them, while the year 1999
  // survives.
  MTime t = MakeTime(1999, 7, 8, 0, 0, 0);
  ASSERT_TRUE(t.ReadBinary(reader));
  EXPECT_TRUE(SameTime(t, MakeTime(1999, 1, 1, 10, 20, 30)));
}

TEST(MTime, UnknownVersionOrShortDataFails) {
  MTime original = MakeTime(2001, 2, 3, 4, 5, 6);
  {
    // Twelve bytes follow the version, enough for all six fields, so only the unknown version 3
    // can be the reason for failure.
    std::vector<std::uint8_t> bytes{3, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0};
    TestInFiler in(bytes);
    MFiler reader(&in, nullptr);
    MTime t = original;
    EXPECT_FALSE(t.ReadBinary(reader));
    EXPECT_TRUE(SameTime(t, original));
    // Reading stops after the version byte and leaves the fields alone.
    EXPECT_EQ(in.Position(), 1u);
  }
  {
    // A valid version with only two of its six fields: the read must report failure.
    std::vector<std::uint8_t> bytes{2, 1, 0, 1, 0};
    TestInFiler in(bytes);
    MFiler reader(&in, nullptr);
    MTime t = original;
    EXPECT_FALSE(t.ReadBinary(reader));
  }
  TestOutFiler full;
  // A limit of 5 is below the 13 bytes of the full form, so writing has to fail partway.
  full.SetLimit(5);
  MFiler writer(nullptr, &full);
  EXPECT_FALSE(original.WriteBinary(writer));
}

TEST(MTime, GreaterThanComparesFromTheYearDown) {
  const MTime base = MakeTime(2008, 3, 14, 9, 5, 7);
  EXPECT_FALSE(base > base);
  EXPECT_TRUE(MakeTime(2008, 3, 14, 9, 5, 8) > base);
  EXPECT_FALSE(base > MakeTime(2008, 3, 14, 9, 5, 8));
  EXPECT_TRUE(MakeTime(2009, 1, 1, 0, 0, 0) > base) << "the year outranks every later field";
  EXPECT_TRUE(MakeTime(2008, 4, 1, 0, 0, 0) > base);
  // The day decides before the time of day: 23:59:59 on the 13th is still earlier than 09:05:07 on
  // the 14th.
  EXPECT_FALSE(MakeTime(2008, 3, 13, 23, 59, 59) > base);
}

TEST(MTime, FormatPassesThePartsFields) {
  const MTime t = MakeTime(2008, 3, 14, 9, 5, 7);
  // The second argument selects the fields passed: 0 for day, month, year; 1 for hour, minute,
  // second; 2 for all six in that order. Padding comes from the format alone, as "05" here and "5"
  // below show.
  EXPECT_TRUE(t.Format(_T("%.2d-%.2d-%.4d at %.2d:%.2d:%.2d"), 2) == _T("14-03-2008 at 09:05:07"));
  EXPECT_TRUE(t.Format(_T("%d/%d/%d"), 0) == _T("14/3/2008"));
  EXPECT_TRUE(t.Format(_T("%d:%d:%d"), 1) == _T("9:5:7"));
}

TEST(MTime, NowIsTheLocalTime) {
  SYSTEMTIME before;
  GetLocalTime(&before);
  MTime now(true);
  // The clock is read twice, so a later year is accepted too and the test holds across New Year.
  EXPECT_GE(now.year, static_cast<SHORT>(before.wYear));
  EXPECT_GE(now.month, 1);
  EXPECT_LE(now.month, 12);
  EXPECT_GE(now.day, 1);
  EXPECT_LE(now.day, 31);
  EXPECT_LE(now.hour, 23);
  MString text = MTime::NowAsString(_T("%.2d-%.2d-%.4d at %.2d:%.2d:%.2d"));
  // Ten characters of date, four for " at " and eight of time make 22, whatever the current time
  // is.
  EXPECT_EQ(text.GetLength(), 22);
}

// Set and Get take the day first, and the distinct values reveal any swapped fields.
TEST(MDate, SetTakesDayMonthYear) {
  MDate d;
  d.Set(14, 3, 2008);
  EXPECT_EQ(d.year, 2008);
  EXPECT_EQ(d.month, 3);
  EXPECT_EQ(d.day, 14);
  SHORT day = 0, month = 0, year = 0;
  d.Get(day, month, year);
  EXPECT_EQ(day, 14);
  EXPECT_EQ(month, 3);
  EXPECT_EQ(year, 2008);
}

TEST(MDate, Comparisons) {
  MDate a, b;
  a.Set(14, 3, 2008);
  b.Set(14, 3, 2008);
  EXPECT_TRUE(a == b);
  EXPECT_FALSE(a > b);
  EXPECT_FALSE(a < b);
  // A smaller day and month with a larger year: comparing from the day up would give the wrong
  // answer. The 13 April case below does the same for month against day.
  b.Set(1, 1, 2009);
  EXPECT_TRUE(b > a);
  EXPECT_TRUE(a < b);
  EXPECT_FALSE(a == b);
  b.Set(13, 4, 2008);
  EXPECT_TRUE(b > a);
}

TEST(MDate, TaggedFormRoundTripsAndTakesDefaults) {
  MDate d;
  d.Set(14, 3, 2008);
  TestOutFilerTagged out;
  MFilerTagged writer(nullptr, &out);
  ASSERT_TRUE(d.Write(writer, _T("Date")));

  TestInFilerTagged in(out.Root());
  MFilerTagged reader(&in, nullptr);
  MDate back, deflt;
  ASSERT_TRUE(back.Read(reader, _T("Date"), deflt));
  EXPECT_TRUE(back == d);

  // Looks up a tag that was never written: Read returns false yet fills the object with the
  // default, so the result alone does not mean the date is unset.
  TestInFilerTagged missing(out.Root());
  MFilerTagged missingReader(&missing, nullptr);
  MDate other;
  deflt.Set(1, 2, 2003);
  EXPECT_FALSE(other.Read(missingReader, _T("Elsewhere"), deflt));
  EXPECT_TRUE(other == deflt);
}

TEST(MDate, TodayIsTheLocalDate) {
  SYSTEMTIME now;
  GetLocalTime(&now);
  MDate today(true);
  // A day boundary between the two reads moves the date by one at most.
  EXPECT_GE(today.year, static_cast<SHORT>(now.wYear));
  EXPECT_GE(today.month, 1);
  EXPECT_GE(today.day, 1);
}

#if !QUORIN_WIDE

TEST(MTime, NarrowComparisonsAndTimeOfDay) {
  MTime a = MakeTime(2008, 3, 14, 9, 5, 7);
  MTime b = a;
  EXPECT_TRUE(a == b);
  EXPECT_FALSE(a < b);
  // Changes only the last second of the time, the smallest difference the ordering must see.
  b.SetTime(9, 5, 8);
  EXPECT_TRUE(a < b);
  EXPECT_FALSE(a == b);
  SHORT h = 0, m = 0, s = 0;
  b.GetTime(h, m, s);
  EXPECT_EQ(h, 9);
  EXPECT_EQ(m, 5);
  EXPECT_EQ(s, 8);
}

TEST(MTime, AddDaysNormalisesTheDate) {
  struct Case {
    MTime from;
    int days;
    MTime to;
  };
  // 2008 is a leap year, so the day before 1 March is the 29th, but the 28th in 2007. From 31
  // December 2008, 365 days lead to 31 December 2009 and the 366th to 1 January 2010. The time of
  // day must stay the same.
  const Case cases[] = {
      {MakeTime(2008, 1, 31, 23, 59, 58), 1, MakeTime(2008, 2, 1, 23, 59, 58)},
      {MakeTime(2008, 3, 1, 12, 0, 0), -1, MakeTime(2008, 2, 29, 12, 0, 0)},
      {MakeTime(2007, 3, 1, 12, 0, 0), -1, MakeTime(2007, 2, 28, 12, 0, 0)},
      {MakeTime(2008, 12, 31, 6, 30, 0), 366, MakeTime(2010, 1, 1, 6, 30, 0)},
      {MakeTime(2008, 3, 14, 9, 5, 7), 0, MakeTime(2008, 3, 14, 9, 5, 7)},
  };
  for (const Case& c : cases) {
    MTime t = c.from;
    ASSERT_TRUE(t.AddDays(c.days));
    EXPECT_TRUE(SameTime(t, c.to)) << c.days << " -> " << t.year << "-" << t.month << "-" << t.day;
  }
}

TEST(MTime, NarrowTaggedFormRoundTrips) {
  MTime t = MakeTime(2008, 3, 14, 9, 5, 7);
  TestOutFilerTagged out;
  MFilerTagged writer(nullptr, &out);
  ASSERT_TRUE(t.Write(writer, _T("Time")));
  TestInFilerTagged in(out.Root());
  MFilerTagged reader(&in, nullptr);
  MTime back;
  ASSERT_TRUE(back.Read(reader, _T("Time"), MTime()));
  EXPECT_TRUE(back == t);

  TestInFilerTagged missing(out.Root());
  MFilerTagged missingReader(&missing, nullptr);
  MTime other;
  const MTime deflt = MakeTime(2000, 1, 2, 3, 4, 5);
  // As with MDate, a missing tag gives false and the default value.
  EXPECT_FALSE(other.Read(missingReader, _T("Other"), deflt));
  EXPECT_TRUE(other == deflt);
}

TEST(MDate, NarrowBinaryFormIsDayMonthYear) {
  MDate d;
  d.Set(14, 3, 2008);
  TestOutFiler out;
  MFiler writer(nullptr, &out);
  ASSERT_TRUE(d.WriteBinary(writer));
  // The date has its own version number, 1, and runs from the day to the year, 7 bytes in all.
  std::vector<std::uint8_t> expected{1};
  for (std::uint8_t b : Shorts({14, 3, 2008})) expected.push_back(b);
  EXPECT_EQ(out.Bytes(), expected);
  TestInFiler in(out.Bytes());
  MFiler reader(&in, nullptr);
  MDate back;
  ASSERT_TRUE(back.ReadBinary(reader));
  EXPECT_TRUE(back == d);

  std::vector<std::uint8_t> wrong = expected;
  // Version 2 is valid for MTime but not for MDate, so the read must refuse it.
  wrong[0] = 2;
  TestInFiler wrongIn(wrong);
  MFiler wrongReader(&wrongIn, nullptr);
  MDate untouched;
  EXPECT_FALSE(untouched.ReadBinary(wrongReader));
  // The new object started with year 0, and the failed read has not put 2008 there.
  EXPECT_EQ(untouched.year, 0);
}

#endif

}  // namespace
