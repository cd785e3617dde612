// A tagged read of a missing group takes the defaults and leaves the reads around it in place.
#include <gtest/gtest.h>

#include "framework/core/mdatetime.h"
#include "framework/core/merror.h"
#include "framework/core/mexception.h"
#include "framework/core/mguid.h"
#include "framework/core/tests/support/missinggroup.h"

namespace {

using missinggroup::ExpectDefaultsAndPlace;
using missinggroup::ExpectReadsAroundStayInPlace;

TEST(MissingGroup, MGuid) {
  MGuid guid;
  ASSERT_TRUE(guid.Generate());
  ExpectDefaultsAndPlace(guid, MGuid(), &MGuid::Read, &MGuid::Write);
}

TEST(MissingGroup, MGuidVersioned) {
  MGuidVersioned guid;
  ASSERT_TRUE(guid.Generate());
  guid.SetVersion(4);
  ExpectDefaultsAndPlace(guid, MGuidVersioned(), &MGuidVersioned::Read, &MGuidVersioned::Write);
}

#if !QUORIN_WIDE
// The tagged form of the time exists in the narrow build only.
TEST(MissingGroup, MTime) {
  MTime time(true);
  ExpectDefaultsAndPlace(time, MTime(), &MTime::Read, &MTime::Write);
}
#endif

TEST(MissingGroup, MDate) {
  MDate date;
  date.Set(24, 12, 2023);
  MDate deflt;
  deflt.Set(1, 2, 2001);
  ExpectDefaultsAndPlace(date, deflt, &MDate::Read, &MDate::Write);
}

// The error's body takes nothing from the defaults, and neither does a missing group.
TEST(MissingGroup, MError) {
  MError error(_T("Broken"));
  error.AddParameter(_T("what"), _T("all"));
  ExpectReadsAroundStayInPlace(
      [&](MFilerTagged& filer, const MString& tag) { return error.Read(filer, tag, MError(_T("Kept"))); });
  EXPECT_EQ(error.GetName().GetLength(), 0);
  EXPECT_TRUE(error.GetParameters().empty());
}

// A missing exception group reads as an empty chain.
TEST(MissingGroup, MException) {
  MException exception{MError(_T("Old"))};
  ExpectReadsAroundStayInPlace(
      [&](MFilerTagged& filer, const MString& tag) { return exception.ReadImpTagged(filer, tag); });
  EXPECT_EQ(exception.GetCount(), 0);
}

}  // namespace
