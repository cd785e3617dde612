// MToolOffsetMulti: per-channel tool offsets and fields of view, their binary form (both
// versions, counts out of range or disagreeing) and tagged form (with the legacy boxes).
#include "framework/qualification/mtooloffsetmulti.h"

#include <gtest/gtest.h>

#include "tooloffset_testing.h"

namespace {

using namespace tooloffset_testing;

// Box and points each carry their own version byte, so a record takes 1 + 2 * (1 + 16) = 35 bytes.
Bytes BoxRecord(double x0, double y0, double x1, double y1) {
  Bytes b;
  b.Byte(1).Byte(1).Double(x0).Double(y0).Byte(1).Double(x1).Double(y1);
  return b;
}

TEST(ToolOffsetMulti, NewObjectHoldsIdentityChannelsAndZeroBoxes) {
  const MToolOffsetMulti multi(1);
  EXPECT_EQ(multi.GetNumChannels(), 1);
  ASSERT_EQ(multi.GetChannelToolOffsets().GetSize(), 1);
  ASSERT_EQ(multi.GetChannelFieldsOfView().GetSize(), 1);
  ExpectBitEqual(multi.GetChannelCompleteTransform(0), MTransform3D());
  EXPECT_FALSE(multi.IsChannelQualified(0));
  // A new channel has a box of zero size at the origin. This differs from the slots filled in
  // during a read, whose minimum lies above their maximum.
  const MFieldOfView& view = multi.GetChannelFieldOfView(0);
  EXPECT_EQ(view.Min.x, 0);
  EXPECT_EQ(view.Min.y, 0);
  EXPECT_EQ(view.Max.x, 0);
  EXPECT_EQ(view.Max.y, 0);
}

TEST(ToolOffsetMulti, SetNumChannelsDiscardsQualifications) {
  MToolOffsetMulti multi(2);
  MFieldOfView named(MPoint2D(1, 2), MPoint2D(3, 4));
  named.SetName(_T("near"));
  multi.SetChannelFieldOfView(1, named);
  // Both channels are qualified first, so that the checks below show existing channels being reset
  // and not just the added one starting out empty.
  ASSERT_TRUE(multi.SetChannelQualification(0, true, Rigid(1, 2, 3, 4, 5, 6), MakeMap(1)));
  ASSERT_TRUE(multi.SetChannelQualification(1, true, Rigid(1, 2, 3, 4, 5, 6), MakeMap(1)));
  // Growing from 2 to 3 clears every channel, including the two that already existed. Callers
  // therefore set the count before any qualification or field of view.
  multi.SetNumChannels(3);
  for (int c = 0; c < 3; ++c) {
    EXPECT_FALSE(multi.IsChannelQualified(c)) << c;
    ExpectBitEqual(multi.GetChannelCompleteTransform(c), MTransform3D());
    EXPECT_EQ(multi.GetChannelFieldOfView(c).Max.x, 0);
  }
  // The limits of the box are reset to zero but its name survives at the same index.
  EXPECT_TRUE(multi.GetChannelFieldOfView(1).GetName() == _T("near")) << "names stay";
}

TEST(ToolOffsetMulti, ChannelOperationsReachTheirChannelOnly) {
  MToolOffsetMulti multi(3);
  const MTransform3D fitted = Rigid(0, 0, 90, 10, 0, 0);
  multi.SetChannelFittedComponents(1, true, fitted, MakeMap(2));
  EXPECT_TRUE(multi.AreChannelComponentsFitted(1));
  EXPECT_FALSE(multi.AreChannelComponentsFitted(0));
  // The fitted transform must come back exactly, whereas the complete transform set below is
  // allowed rounding up to 1e-12.
  ExpectNear(multi.GetChannelCompleteTransform(1), fitted, 0);
  multi.SetChannelCompleteTransform(2, Rigid(1, 1, 1, 1, 1, 1));
  ExpectNear(multi.GetChannelCompleteTransform(2), Rigid(1, 1, 1, 1, 1, 1), 1e-12);
  // The qualification is tied to a map by its id and version, here seed 3 with version 2, and the
  // query has to name that same map.
  ASSERT_TRUE(multi.SetChannelQualification(0, true, fitted, MakeMap(3, 2)));
  EXPECT_TRUE(multi.IsChannelQualifiedFor(0, MakeMap(3, 2)));
  EXPECT_FALSE(multi.IsChannelQualifiedFor(1, MakeMap(3, 2)));
  const MToolOffsetMulti copy(multi);
  EXPECT_TRUE(copy.IsChannelQualifiedFor(0, MakeMap(3, 2)));
  // Shrinking the source to one channel drops its channel 1, while the copy taken before still has
  // it with its fitted state.
  multi.SetNumChannels(1);
  EXPECT_TRUE(copy.AreChannelComponentsFitted(1)) << "copies are deep";
}

TEST(ToolOffsetMulti, WritesTheVersion2Record) {
  MToolOffsetMulti multi(2);
  multi.SetChannelFieldOfView(0, MFieldOfView(MPoint2D(-50, 100), MPoint2D(50, 200)));
  Bytes expected;
  // The record starts with the version byte, the channel count and a separate count of tool
  // offsets. The two counts agree here, but a reader cannot rely on that.
  expected.Byte(2).Long(2).Long(2);
  for (int c = 0; c < 2; ++c) expected.Append(WriteBytes(multi.GetChannelToolOffset(c)));
  // WriteBytes goes through WriteImp, while the array of views is written with WriteBinary, so
  // this part needs a filer of its own.
  TestOutFiler views;
  MFiler viewFiler(nullptr, &views);
  ASSERT_TRUE(multi.GetChannelFieldsOfView().WriteBinary(viewFiler));
  expected.Append(views.Bytes());
  EXPECT_EQ(WriteBytes(multi), expected.Get());

  // The target starts with one channel, so the read has to enlarge it.
  MToolOffsetMulti back(1);
  ASSERT_TRUE(ReadBytes(back, expected.Get()));
  EXPECT_EQ(back.GetNumChannels(), 2);
  EXPECT_EQ(back.GetChannelFieldOfView(0).Max.y, 200);
  // Writing the object again and comparing all bytes also covers the fields that the getters above
  // do not look at.
  EXPECT_EQ(WriteBytes(back), expected.Get());
}

TEST(ToolOffsetMulti, Version1TakesBoundingBoxesAsFieldsOfView) {
  const MToolOffsetChannel channel;
  Bytes b;
  b.Byte(1).Long(2).Long(2).Append(WriteBytes(channel)).Append(WriteBytes(channel));
  // In version 1 the views are a count followed by plain boxes: 4 + 2 * 35 = 74 bytes after the
  // tool offsets.
  b.Long(2).Append(BoxRecord(-10, 20, 10, 40).Get()).Append(BoxRecord(-5, 30, 5, 60).Get());
  MToolOffsetMulti multi(1);
  std::size_t used = 0;
  ASSERT_TRUE(ReadBytes(multi, b.Get(), &used));
  // Consuming the whole record matters because whatever follows it in a stream would otherwise be
  // read from the wrong position.
  EXPECT_EQ(used, b.Get().size());
  ASSERT_EQ(multi.GetChannelFieldsOfView().GetSize(), 2);
  EXPECT_EQ(multi.GetChannelFieldOfView(0).Min.x, -10);
  EXPECT_EQ(multi.GetChannelFieldOfView(1).Max.y, 60);
  // A plain box stores no name, so the view made from it has an empty one.
  EXPECT_EQ(multi.GetChannelFieldOfView(1).GetName().GetLength(), 0);
}

TEST(ToolOffsetMulti, ChannelCountOutOfRangeReadsOnAndFails) {
  // One count is too large and the other negative. Both are followed by a well-formed remainder:
  // one tool offset and no views.
  for (LONG count : {20000, -1}) {
    const MToolOffsetChannel channel;
    Bytes b;
    b.Byte(2).Long(count).Long(1).Append(WriteBytes(channel)).Long(0);
    MToolOffsetMulti multi(1);
    std::size_t used = 0;
    // The bad count makes the read fail, but only after the rest of the record has been consumed,
    // so the stream stays aligned.
    EXPECT_FALSE(ReadBytes(multi, b.Get(), &used)) << count;
    EXPECT_EQ(used, b.Get().size()) << "read completely";
    EXPECT_EQ(multi.GetNumChannels(), 1) << "the count of the tool offsets read";
    EXPECT_FALSE(multi.IsChannelQualified(0));
    // The record holds no view at all. The single entry is a slot added to match the one channel
    // that is left.
    EXPECT_EQ(multi.GetChannelFieldsOfView().GetSize(), 1);
  }
}

TEST(ToolOffsetMulti, ArraysShorterThanTheChannelCountGetSlots) {
  // Three channels, one tool offset and no field of view: every channel stays reachable.
  const MToolOffsetChannel channel;
  Bytes b;
  b.Byte(2).Long(3).Long(1).Append(WriteBytes(channel)).Long(0);
  MToolOffsetMulti multi(1);
  // Arrays that disagree with a channel count within range are no error: the count of 3 stands and
  // the arrays are filled up to it.
  ASSERT_TRUE(ReadBytes(multi, b.Get()));
  ASSERT_EQ(multi.GetNumChannels(), 3);
  // Only a lower bound is checked, since what matters is that each channel index below the count
  // has an entry.
  EXPECT_GE(multi.GetChannelToolOffsets().GetSize(), 3);
  EXPECT_GE(multi.GetChannelFieldsOfView().GetSize(), 3);
  for (int c = 0; c < 3; ++c) {
    ExpectBitEqual(multi.GetChannelCompleteTransform(c), MTransform3D());
    // A minimum above the maximum marks a view that contains nothing, unlike the zero box of a
    // newly constructed object.
    EXPECT_GT(multi.GetChannelFieldOfView(c).Min.x, multi.GetChannelFieldOfView(c).Max.x)
        << "an empty field of view";
  }
}

TEST(ToolOffsetMulti, BadRecordsFail) {
  struct Case {
    const char* what;
    Bytes bytes;
  };
  Bytes hugeCount;
  // The count is the largest 32-bit value, but a single tool offset follows, so the data runs out
  // long before the count is reached.
  hugeCount.Byte(2).Long(1).Long(2147483647).Append(WriteBytes(MToolOffsetChannel()));
  Bytes negative;
  negative.Byte(2).Long(1).Long(-4);
  Bytes version3;
  // Everything after the version byte is a plausible record, which leaves the unknown version as
  // the reason for the failure.
  version3.Byte(3).Long(1).Long(0).Long(0);
  Bytes badChannel;
  // The counts are valid and the error sits one level deeper, in the version byte of the channel's
  // own record.
  badChannel.Byte(2).Long(1).Long(1).Byte(2);
  for (const Case& c : {Case{"huge tool-offset count", hugeCount}, Case{"negative count", negative},
                        Case{"version 3", version3}, Case{"bad channel version", badChannel}}) {
    MToolOffsetMulti multi(1);
    EXPECT_FALSE(ReadBytes(multi, c.bytes.Get())) << c.what;
    // Even after a failed read, neither array may be shorter than the channel count, or the
    // per-channel getters would index past its end.
    EXPECT_GE(multi.GetChannelToolOffsets().GetSize(), multi.GetNumChannels()) << c.what;
    EXPECT_GE(multi.GetChannelFieldsOfView().GetSize(), multi.GetNumChannels()) << c.what;
  }
}

TEST(ToolOffsetMultiTagged, RoundTrip) {
  MToolOffsetMulti multi(2);
  // Only channel 1 is qualified and named, so data landing in the wrong channel on the way back
  // would be noticed.
  ASSERT_TRUE(multi.SetChannelQualification(1, true, Rigid(3, 2, 1, 0, 0, 9), MakeMap(5)));
  MFieldOfView view(MPoint2D(-1, 2), MPoint2D(3, 4));
  view.SetName(_T("far"));
  multi.SetChannelFieldOfView(1, view);
  TestOutFilerTagged out;
  MFilerTagged writer(nullptr, &out);
  ASSERT_TRUE(multi.WriteTagged(writer, _T("Channels")));
  const TestTaggedNode& group = *out.Root().children.at(0);
  EXPECT_TRUE(group.children.at(0)->name == _T("NumChannels"));
  EXPECT_TRUE(group.children.at(1)->name == _T("ChannelToolOffsetsSize"));
  EXPECT_TRUE(group.children.at(2)->name == _T("ChannelToolOffsets0"));

  TestInFilerTagged in(out.Root());
  MFilerTagged reader(&in, nullptr);
  // With one channel at the start, the count of 2 and everything in channel 1 can only come from
  // the document.
  MToolOffsetMulti back(1);
  ASSERT_TRUE(back.ReadTagged(reader, _T("Channels"), MToolOffsetMulti(1)));
  EXPECT_EQ(back.GetNumChannels(), 2);
  EXPECT_TRUE(back.IsChannelQualifiedFor(1, MakeMap(5)));
  ExpectNear(back.GetChannelCompleteTransform(1), Rigid(3, 2, 1, 0, 0, 9), 1e-9);
  EXPECT_TRUE(back.GetChannelFieldOfView(1).GetName() == _T("far"));
  EXPECT_EQ(back.GetChannelFieldOfView(1).Max.y, 4);
}

TEST(ToolOffsetMultiTagged, LegacyDocumentWithBoxesFails) {
  TestOutFilerTagged out;
  MFilerTagged writer(nullptr, &out);
  ASSERT_TRUE(writer.BeginGroup(_T("Channels")));
  // The group has neither a channel count nor a list of tool offsets, just the views, stored as
  // plain boxes under the keys that named views use today.
  ASSERT_TRUE(writer.WriteLong(_T("ChannelFOVSize"), 2));
  ASSERT_TRUE(MBoundingBox2D(MPoint2D(-10, 20), MPoint2D(10, 40)).Write(writer, _T("ChannelFOV0")));
  ASSERT_TRUE(MBoundingBox2D(MPoint2D(-5, 30), MPoint2D(5, 60)).Write(writer, _T("ChannelFOV1")));
  ASSERT_TRUE(writer.EndGroup());

  TestInFilerTagged in(out.Root());
  MFilerTagged reader(&in, nullptr);
  MToolOffsetMulti multi(1);
  // The read reports failure yet keeps what it found: both boxes arrive as fields of view,
  // although the object began with one channel.
  EXPECT_FALSE(multi.ReadTagged(reader, _T("Channels"), MToolOffsetMulti(1)));
  ASSERT_EQ(multi.GetChannelFieldsOfView().GetSize(), 2);
  EXPECT_EQ(multi.GetChannelFieldOfView(0).Min.x, -10);
  EXPECT_EQ(multi.GetChannelFieldOfView(1).Max.y, 60);
}

// A list stopping short of its stored count is a failed read, not a shorter list.
TEST(ToolOffsetMultiTagged, ListsShortOfTheirCountFail) {
  const MToolOffsetMulti source(2);
  struct Case {
    const char* what;
    LONG offsets, offsetsWritten, views, viewsWritten;
    bool ok;
  };
  // Each failing row raises one stored count to 3 while two entries are written. Both channels
  // have their data in every row, so it is the unmet list count that makes the read fail, not a
  // channel left without an entry.
  const Case cases[] = {
      {"complete", 2, 2, 2, 2, true},
      {"a tool offset missing", 3, 2, 2, 2, false},
      {"a field of view missing", 2, 2, 3, 2, false},
  };
  for (const Case& c : cases) {
    TestOutFilerTagged out;
    MFilerTagged writer(nullptr, &out);
    ASSERT_TRUE(writer.BeginGroup(_T("Channels")));
    ASSERT_TRUE(writer.WriteLong(_T("NumChannels"), 2));
    ASSERT_TRUE(writer.WriteLong(_T("ChannelToolOffsetsSize"), c.offsets));
    // No row writes more than two entries, so the names ending in 0 and 1 are enough here and in
    // the loop for the views.
    for (int i = 0; i < c.offsetsWritten; ++i) {
      ASSERT_TRUE(source.GetChannelToolOffsets().GetAt(i).WriteTagged(
          writer, i == 0 ? MString(_T("ChannelToolOffsets0")) : MString(_T("ChannelToolOffsets1"))));
    }
    ASSERT_TRUE(writer.WriteLong(_T("ChannelFOVSize"), c.views));
    for (int i = 0; i < c.viewsWritten; ++i) {
      ASSERT_TRUE(source.GetChannelFieldsOfView().GetAt(i).WriteTagged(
          writer, i == 0 ? MString(_T("ChannelFOV0")) : MString(_T("ChannelFOV1"))));
    }
    ASSERT_TRUE(writer.EndGroup());
    TestInFilerTagged in(out.Root());
    MFilerTagged reader(&in, nullptr);
    MToolOffsetMulti multi(1);
    EXPECT_EQ(multi.ReadTagged(reader, _T("Channels"), MToolOffsetMulti(1)), c.ok) << c.what;
  }
}

}  // namespace
