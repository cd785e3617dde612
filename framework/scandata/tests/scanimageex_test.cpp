// The extended scan image: storage set-up resets the per-row values, chunks and data flag, and a
// copy keeps the block's fields.
#include <gtest/gtest.h>

#include "framework/scandata/mscanimageex.h"

TEST(ScanImageEx, SetupStorageResetsThePerRowState) {
  MScanImageEx s;
  s.SetupStorage(4, 3);
  s.EALPValues[1] = 9;
  s.HasEALP = true;
  s.HasData = true;
  s.IsChunked = true;
  s.Chunks.Add(MScanImageChunk{});
  ASSERT_TRUE(s.SetupStorage(5, 2));
  EXPECT_EQ(s.Image.GetWidth(), 5u);
  EXPECT_EQ(s.Image.GetHeight(), 2u);
  EXPECT_EQ(s.Image.GetPixelCount(), 10);
  ASSERT_EQ(s.EALPValues.GetSize(), 2);
  EXPECT_EQ(s.EALPValues[0], 1);
  EXPECT_EQ(s.EALPValues[1], 1);
  EXPECT_FALSE(s.HasEALP);
  EXPECT_FALSE(s.HasData);
  EXPECT_FALSE(s.IsChunked);
  EXPECT_EQ(s.Chunks.GetSize(), 0);
}

TEST(ScanImageEx, SetupStorageRefusesEmptyAndOversizedImages) {
  MScanImageEx s;
  ASSERT_TRUE(s.SetupStorage(3, 3));
  EXPECT_FALSE(s.SetupStorage(0, 5));
  EXPECT_FALSE(s.SetupStorage(5, -1));
  EXPECT_FALSE(s.SetupStorage(65536, 65536));
  EXPECT_EQ(s.Image.GetPixelCount(), 9);
}

TEST(ScanImageEx, CopyKeepsTheBlockFields) {
  MScanImageEx s;
  s.SetupStorage(2, 2);
  s.TimeStamp = 11;
  s.ImageMarker = 12;
  s.ImageCounter = 13;
  s.BlackLevel = 14;
  s.ImageType = 1;
  s.HasData = true;
  s.ImageNumber = 15;
  const MScanImageEx c = s;
  EXPECT_EQ(c.TimeStamp, 11u);
  EXPECT_EQ(c.ImageMarker, 12u);
  EXPECT_EQ(c.ImageCounter, 13u);
  EXPECT_EQ(c.BlackLevel, 14);
  EXPECT_EQ(c.ImageType, 1u);
  EXPECT_TRUE(c.HasData);
  EXPECT_EQ(c.ImageNumber, 15);
  EXPECT_EQ(c.Image.GetPixelCount(), 4);
}
