// The tactile position record: its defaults and Reset of both parts.
#include "api/QuorinApi/mpositioninfotactile.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Used for a new record and again after Reset, so both must reach the same state. The matrix needs
// isnan because NaN compares unequal even to itself.
void ExpectDefaults(const MPositionInfoTactile& p) {
  EXPECT_EQ(p.GetProbeStatus(), 0xF00FFFFFu);
  EXPECT_EQ(p.GetItem1DStatus(), 0xF00FFFFFu);
  EXPECT_EQ(p.GetItem1DValue(), 0.0);
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) EXPECT_TRUE(std::isnan(p.GetProbeTransform()(r, c)));
  }
}

MTransform3D Translation(double x) {
  MTransform3D t;
  // Writes all sixteen elements, so the result does not depend on what a new MTransform3D holds; x
  // then goes into the last column.
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) t(r, c) = r == c ? 1.0 : 0.0;
  }
  t(0, 3) = x;
  return t;
}

TEST(PositionInfoTactile, NewRecordIsInvalid) {
  const MPositionInfoTactile p;
  ExpectDefaults(p);
  // The inherited status is compared with a fresh base object rather than a fixed number, so it
  // follows the base's default.
  const MPositionInfo base;
  EXPECT_EQ(p.GetMachineLocationStatus(), base.GetMachineLocationStatus());
}

TEST(PositionInfoTactile, SettersAndReset) {
  MPositionInfoTactile p;
  p.SetProbeTransform(Translation(12.5), 0x00000001u);
  p.SetItem1D(3.0, 0x10000002u);
  // Changes the inherited part too; otherwise a Reset that forgot it would go unnoticed.
  p.SetMachineLocation(Translation(4), 0);
  EXPECT_EQ(p.GetProbeTransform()(0, 3), 12.5);
  EXPECT_EQ(p.GetProbeTransform()(3, 3), 1.0);
  EXPECT_EQ(p.GetProbeStatus(), 0x00000001u);
  EXPECT_EQ(p.GetItem1DValue(), 3.0);
  EXPECT_EQ(p.GetItem1DStatus(), 0x10000002u);

  const MPositionInfoTactile copy(p);
  EXPECT_EQ(copy.GetProbeTransform()(0, 3), 12.5);
  EXPECT_EQ(copy.GetItem1DValue(), 3.0);

  p.Reset();
  ExpectDefaults(p);
  EXPECT_EQ(p.GetMachineLocationStatus(), MPositionInfo().GetMachineLocationStatus());
  // Accepts NaN separately, since an equality check alone would fail if the default location is
  // NaN.
  EXPECT_TRUE(std::isnan(p.GetMachineLocation()(0, 3)) ||
              p.GetMachineLocation()(0, 3) == MPositionInfo().GetMachineLocation()(0, 3));
}

}  // namespace
