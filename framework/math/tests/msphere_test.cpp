// MSphere: its default and its binary form, refused versions, truncated records and a missing
// writer.
#include "framework/math/msphere.h"

#include <gtest/gtest.h>

#include <cstring>

#include "support/mpoint_testfilers.h"

namespace {

TEST(MSphere, DefaultIsOriginWithZeroRadius) {
  const MSphere s;
  EXPECT_EQ(s.GetCenter(), MPoint3D(0, 0, 0));
  EXPECT_EQ(s.GetRadius(), 0.0);
}

TEST(MSphere, BinaryFormIsVersionThenCentreThenRadius) {
  TestBinaryFiler f;
  MFiler out(nullptr, &f);
  ASSERT_TRUE(MSphere(MPoint3D(1.5, -2, 3), 12.25).WriteBinary(out));
  // One version byte and four doubles of 8 bytes.
  ASSERT_EQ(f.Bytes().size(), 33u);
  EXPECT_EQ(f.Bytes()[0], 1);
  const double expected[] = {1.5, -2, 3, 12.25};
  for (int i = 0; i < 4; ++i) {
    double v = 0;
    // The doubles start at offset 1 and so are unaligned; memcpy reads them without a misaligned
    // access.
    std::memcpy(&v, f.Bytes().data() + 1 + 8 * i, 8);
    EXPECT_EQ(v, expected[i]) << i;
  }
  MFiler in(&f, nullptr);
  MSphere s;
  ASSERT_TRUE(s.ReadBinary(in));
  EXPECT_EQ(s, MSphere(MPoint3D(1.5, -2, 3), 12.25));
  EXPECT_EQ(f.Position(), 33u);
}

TEST(MSphere, OtherVersionIsRefusedAndLeavesSphereUnchanged) {
  for (BYTE version : {BYTE(0), BYTE(2), BYTE(255)}) {
    TestBinaryFiler f;
    MFiler out(nullptr, &f);
    MSphere(MPoint3D(4, 5, 6), 7).WriteBinary(out);
    f.Bytes()[0] = version;
    MFiler in(&f, nullptr);
    MSphere s(MPoint3D(1, 1, 1), 2);
    EXPECT_FALSE(s.ReadBinary(in)) << int(version);
    EXPECT_EQ(s, MSphere(MPoint3D(1, 1, 1), 2));
    // The version is checked before anything else is read, so a refusal consumes one byte and the
    // sphere keeps its old value.
    EXPECT_EQ(f.Position(), 1u);
  }
}

TEST(MSphere, TruncatedRecordFails) {
  TestBinaryFiler f;
  MFiler out(nullptr, &f);
  MSphere(MPoint3D(4, 5, 6), 7).WriteBinary(out);
  // 25 = 1 + 3 * 8 bytes hold the version and the whole centre but no radius. The read fails, yet
  // the centre has already been overwritten; unlike a refused version, truncation does not
  // preserve the sphere.
  f.Bytes().resize(25);
  MFiler in(&f, nullptr);
  MSphere s;
  EXPECT_FALSE(s.ReadBinary(in));
  EXPECT_EQ(s.GetCenter(), MPoint3D(4, 5, 6));
}

// The first argument of MFiler is the reader and the second the writer. With both null, writing
// reports failure through its return value.
TEST(MSphere, WriteWithoutWriterFails) {
  MFiler none(nullptr, nullptr);
  EXPECT_FALSE(MSphere().WriteBinary(none));
}

}  // namespace
