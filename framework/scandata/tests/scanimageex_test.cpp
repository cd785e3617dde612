// The extended scan image of the scanner driver's image objects: its storage set-up and its
// copy by value.
#include "framework/scandata/mscanimageex.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

// SetFormat comes before the other members because it resets the EALP values, the chunks and their
// flags. The 3 x 2 format gives the six pixels that the refusal test expects to find untouched.
MScanImageEx UsedImage() {
  MScanImageEx image;
  image.SetFormat(3, 2, 1, true, true);
  image.EALPValues[0] = 7;
  image.HasEALP = true;
  image.Chunks.Add(MScanImageChunk{1, 2, 0});
  image.IsChunked = true;
  image.HasData = true;
  image.ImageNumber = 5;
  image.TimeStamp = 1000;
  image.ImageMarker = 3;
  image.ImageCounter = 9;
  image.BlackLevel = 12;
  image.ImageType = 1;
  return image;
}

// The view stays in organisation 1, where the columns come from the height. That is why a 4 x 5
// storage gets five EALP values, each 1.
TEST(MScanImageEx, StorageSetUpResetsTheRowValuesChunksAndDataFlag) {
  MScanImageEx image = UsedImage();
  ASSERT_TRUE(image.InitStorage(4, 5));
  EXPECT_EQ(image.Image.GetWidth(), 4u);
  EXPECT_EQ(image.Image.GetHeight(), 5u);
  EXPECT_EQ(image.Image.GetPixelCount(), 20);
  // The view keeps its organisation and mirror flags.
  EXPECT_EQ(image.Image.GetOrganisation(), 1u);
  EXPECT_TRUE(image.Image.GetMirrorH());
  EXPECT_TRUE(image.Image.GetMirrorV());
  ASSERT_EQ(image.EALPValues.GetSize(), 5);
  for (int row = 0; row < 5; ++row) EXPECT_EQ(image.EALPValues[row], 1) << row;
  EXPECT_FALSE(image.HasEALP);
  EXPECT_EQ(image.Chunks.GetSize(), 0);
  EXPECT_FALSE(image.IsChunked);
  EXPECT_FALSE(image.HasData);
  // The numbers and frame information are not part of the storage.
  EXPECT_EQ(image.ImageNumber, 5);
  EXPECT_EQ(image.TimeStamp, 1000u);
  EXPECT_EQ(image.BlackLevel, 12);
}

// 2048 x 2048 is accepted at the end and 2049 x 2048 is refused, which pins the limit from both
// sides. INT_MAX / 2 x 3 overflows a 32-bit product, and 65536 x 65536 would wrap to 0 and look
// like an empty image. A refusal must come before any change: the six pixels and HasData remain.
TEST(MScanImageEx, StorageSizesThatCannotBeHadAreRefused) {
  struct Case {
    int width, height;
  } cases[] = {{-1, 3}, {3, -1}, {INT_MAX / 2, 3}, {2049, 2048}, {65536, 65536}};
  for (const Case& c : cases) {
    MScanImageEx image = UsedImage();
    EXPECT_FALSE(image.InitStorage(c.width, c.height)) << c.width << " x " << c.height;
    EXPECT_EQ(image.Image.GetPixelCount(), 6);
    EXPECT_TRUE(image.HasData);
  }
  MScanImageEx empty;
  EXPECT_TRUE(empty.InitStorage(0, 0));
  EXPECT_EQ(empty.Image.GetPixelCount(), 0);
  EXPECT_TRUE(empty.InitStorage(2048, 2048));
}

// Runs the same checks on copy construction and assignment, so a member left out of either one
// shows up.
TEST(MScanImageEx, CopiesByValue) {
  const MScanImageEx image = UsedImage();
  MScanImageEx copy(image);
  MScanImageEx assigned;
  assigned = image;
  for (const MScanImageEx* c : {&copy, &assigned}) {
    EXPECT_EQ(c->ImageNumber, 5);
    EXPECT_EQ(c->TimeStamp, 1000u);
    EXPECT_EQ(c->ImageMarker, 3u);
    EXPECT_EQ(c->ImageCounter, 9u);
    EXPECT_EQ(c->BlackLevel, 12);
    EXPECT_EQ(c->ImageType, 1);
    EXPECT_TRUE(c->HasData);
    EXPECT_EQ(c->Chunks.GetSize(), 1);
    EXPECT_EQ(c->EALPValues[0], 7);
  }
}

}  // namespace
