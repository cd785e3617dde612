// MQualificationInfo: channel qualification and the channel transform, copying, and the
// binary form of version 11 with the older versions it reads.
#include "framework/qualification/mqualificationinfo.h"

#include <gtest/gtest.h>

#include <cfloat>

#include "tooloffset_testing.h"

namespace {

using namespace tooloffset_testing;

// A default reference is not valid, and QualifyChannel changes no channel for such a one. SetNew
// makes it a reference that counts.
MScanReferenceSystem NewReference() {
  MScanReferenceSystem r;
  r.SetNew(true);
  return r;
}

// Mount and probe stay fixed while the two angles vary, so two heads differ in their turning part
// alone. The last three arguments of Rigid are the translation: the mount is a shift of -35 along
// z.
MToolOffsetPH10 Head(double a, double b) {
  MToolOffsetPH10 e;
  e.SetMountTransform(Rigid(0, 0, 0, 0, 0, -35));
  e.SetProbeTransform(Rigid(0, 0, 180, 0, -28, -285));
  const double angles[] = {a, b};
  e.SetAngles(angles, 2);
  return e;
}

TEST(QualificationInfo, NewObject) {
  const MQualificationInfo info;
  EXPECT_TRUE(info.GetName() == _T("Unnamed"));
  EXPECT_EQ(info.GetChannelToolOffsets().GetNumChannels(), 1);
  ASSERT_NE(info.GetPositioningElement(), nullptr);
  EXPECT_EQ(info.GetPositioningElement()->GetType(), MPositioningElement::kPH10);
  // A new object already has an identity of its own, while its reference system is still invalid.
  EXPECT_TRUE(info.GetQualificationId().IsSet());
  EXPECT_FALSE(info.GetReferenceSystem().IsValid());
  // A PH10 element stands in from the start, so the pointer is not null even though nobody has set
  // one. This flag, not a null test, tells whether an element was given.
  EXPECT_FALSE(info.IsPositioningElementSet());
  EXPECT_EQ(info.GetReservedLong(), -1);
  EXPECT_EQ(info.GetCalculationInfo().Limit, DBL_MAX);
  // The first byte of the record is its version.
  EXPECT_EQ(WriteBytes(info)[0], 11);
}

TEST(QualificationInfo, QualifiedChannelGivesTheMeasuredTransformBack) {
  MQualificationInfo info;
  const MToolOffsetPH10 head = Head(37.5, -45);
  ASSERT_TRUE(info.SetPositioningElement(&head));
  EXPECT_TRUE(info.IsPositioningElementSet());
  const MTransform3D measured = Rigid(12, -7, 100, 30, -40, -310);
  const MScanReferenceSystem reference = NewReference();
  // The channel transform is element . channel. For it to equal the measured one, the channel has
  // to take up the inverse of the element's transform times the measured transform. The tolerance
  // allows for the rounding of that inverse and product.
  info.QualifyChannel(0, true, reference, MakeMap(9, 2), measured);
  ExpectNear(info.GetChannelTransform(0), measured, 1e-9);
  EXPECT_TRUE(info.AreAllChannelsQualified());
  EXPECT_TRUE(info.AreAllChannelsQualifiedFor(MakeMap(9, 2)));
  // The map's version counts too: qualified for version 2 is not qualified for version 1 of the
  // same map.
  EXPECT_FALSE(info.AreAllChannelsQualifiedFor(MakeMap(9, 1)));
  EXPECT_TRUE(info.GetReferenceSystem().GetIdentity() == reference.GetIdentity());
  // Qualifying a channel also puts a time on the positioning element.
  EXPECT_NE(info.GetPositioningElement()->GetQualificationTime().year, 0);

  // The channel transform follows element . channel for any later element.
  MToolOffsetPH10 turned = Head(0, 90);
  ASSERT_TRUE(info.SetPositioningElement(&turned));
  // The channel keeps its offset and just the element's factor is new, so the old qualification
  // carries over to the new angles.
  ExpectNear(info.GetChannelTransform(0),
             Multiply(turned.GetCompleteTransform(),
                      info.GetChannelToolOffsets().GetChannelCompleteTransform(0)),
             1e-12);
}

TEST(QualificationInfo, InvalidReferenceChangesNoChannelButClearsStatistics) {
  MQualificationInfo info;
  MStatistics statistics;
  statistics.Add(1.0);
  statistics.Add(3.0);
  statistics.Compute();
  // The channel must be qualified before the statistics are set, because SetStatistics takes
  // nothing while a channel is unqualified.
  info.QualifyChannel(0, true, NewReference(), MakeMap(1), Rigid(1, 2, 3, 4, 5, 6));
  info.SetStatistics(statistics);
  ASSERT_EQ(info.GetStatistics().GetCount(), 2);

  const MTransform3D before = info.GetChannelTransform(0);
  // The map and transform differ from those of the first call, so the checks below would notice if
  // either were taken over.
  info.QualifyChannel(0, true, MScanReferenceSystem(), MakeMap(2), Rigid(9, 9, 9, 9, 9, 9));
  ExpectBitEqual(info.GetChannelTransform(0), before);
  EXPECT_TRUE(info.AreAllChannelsQualifiedFor(MakeMap(1)));
  // The clearing happens even though the channel itself is refused. A caller who wants to keep the
  // statistics has to check the reference before the call.
  EXPECT_EQ(info.GetStatistics().GetCount(), 0);
  EXPECT_EQ(info.GetCalculationInfo().Limit, DBL_MAX);
}

TEST(QualificationInfo, StatisticsOnlyWhenEveryChannelIsQualified) {
  MQualificationInfo info;
  MStatistics statistics;
  statistics.Add(2.0);
  statistics.Compute();
  // The refusal is silent: there is no result to test, just a count that stays 0.
  info.SetStatistics(statistics);
  EXPECT_EQ(info.GetStatistics().GetCount(), 0);
  // A new object has one channel, so qualifying channel 0 qualifies them all.
  info.QualifyChannel(0, true, NewReference(), MakeMap(1), Rigid(1, 2, 3, 4, 5, 6));
  info.SetStatistics(statistics);
  EXPECT_EQ(info.GetStatistics().GetCount(), 1);
  info.QualifyChannel(0, false, NewReference(), MakeMap(1), Rigid(1, 2, 3, 4, 5, 6));
  EXPECT_FALSE(info.AreAllChannelsQualified());
  info.ResetChannelQualifications();
  EXPECT_FALSE(info.GetChannelToolOffsets().IsChannelQualified(0));
}

TEST(QualificationInfo, NullElementIsRefused) {
  MQualificationInfo info;
  EXPECT_FALSE(info.SetPositioningElement(nullptr));
  // The element that was there before the refused call stays in place.
  EXPECT_NE(info.GetPositioningElement(), nullptr);
  EXPECT_FALSE(info.IsPositioningElementSet());
}

TEST(QualificationInfo, CopiesAndTheStoredFormKeepEveryMember) {
  MQualificationInfo info;
  info.SetName(_T("Bench 3"));
  // A wrist is not the kind a new object starts with, so copying and reading have to replace the
  // PH10 by an element of another class.
  MToolOffsetWrist wrist;
  wrist.SetFlipRoll(true);
  ASSERT_TRUE(info.SetPositioningElement(&wrist));
  info.SetChannelFieldOfView(0, MFieldOfView(MPoint2D(-60, 80), MPoint2D(60, 180)));
  info.SetChannelFittedComponents(0, true, Rigid(0, 0, 5, 1, 2, 3), MakeMap(4));
  info.QualifyChannel(0, true, NewReference(), MakeMap(4), Rigid(4, 5, 6, 7, 8, 9));
  // The stored form serves as the test for equality: a stored member that a copy missed would
  // change the bytes.
  const std::vector<std::uint8_t> bytes = WriteBytes(info);

  const MQualificationInfo copy(info);
  EXPECT_EQ(WriteBytes(copy), bytes);
  MQualificationInfo assigned;
  assigned = info;
  EXPECT_EQ(WriteBytes(assigned), bytes);

  MQualificationInfo back;
  std::size_t used = 0;
  ASSERT_TRUE(ReadBytes(back, bytes, &used));
  EXPECT_EQ(used, bytes.size());
  EXPECT_EQ(WriteBytes(back), bytes);
  EXPECT_TRUE(back.GetName() == _T("Bench 3"));
  ASSERT_EQ(back.GetPositioningElement()->GetType(), MPositioningElement::kWrist);
  // The cast rests on the type asserted just above.
  EXPECT_TRUE(static_cast<MToolOffsetWrist*>(back.GetPositioningElement())->GetFlipRoll());
  ExpectNear(back.GetChannelTransform(0), Rigid(4, 5, 6, 7, 8, 9), 1e-9);
}

// The scanner description travels with copies but not in the stored form.
TEST(QualificationInfo, ScannerDescriptionIsCopiedNotStored) {
  MQualificationInfo info;
  MScannerProperties scanner;
  scanner.SetScannerType(17);
  scanner.SetInfo(_T("KeskD 3"));
  const std::vector<std::uint8_t> before = WriteBytes(info);
  info.SetScannerProperties(scanner);
  EXPECT_EQ(WriteBytes(info), before);
  MQualificationInfo copy(info);
  MQualificationInfo assigned;
  assigned = info;
  for (const MQualificationInfo* c : {&copy, &assigned}) {
    EXPECT_EQ(c->GetScannerProperties().GetScannerType(), 17);
    EXPECT_TRUE(c->GetScannerProperties().GetInfo() == _T("KeskD 3"));
  }
  MQualificationInfo back;
  ASSERT_TRUE(ReadBytes(back, before, nullptr));
  // The type read back is that of a default scanner, not 17.
  EXPECT_EQ(back.GetScannerProperties().GetScannerType(), MScannerProperties().GetScannerType());
}

// The items of a version-5 to -11 record after the element, hand-built.
Bytes Tail(const MQualificationInfo& source, int version) {
  TestOutFiler out;
  MFiler filer(nullptr, &out);
  EXPECT_TRUE(source.GetReferenceSystem().WriteImp(filer));
  EXPECT_TRUE(source.GetQualificationId().WriteBinary(filer));
  // Written as true although the source has no element set, so that a reader's flag can be seen to
  // come from the record.
  EXPECT_TRUE(filer.WriteBool(true));
  EXPECT_TRUE(source.GetStatistics().WriteBinary(filer));
  EXPECT_TRUE(source.GetCalculationInfo().WriteImp(filer));
  EXPECT_TRUE(source.GetChannelToolOffsets().WriteImp(filer));
  Bytes b;
  b.Append(out.Bytes());
  // The long is what GetReservedLong returns after reading. A version 5 record ends before it.
  if (version >= 6) b.Long(7).Short(8).Short(9);
  MAffineTransform3D affine;
  // A mark in the x translation, which is 0 in an identity, shows whether the transforms were
  // read.
  affine(0, 3) = 5.5;
  if (version >= 7) {
    for (int i = 0; i < 3; ++i) {
      b.Byte(1);
      for (int k = 0; k < 16; ++k) b.Double(affine.GetData()[k]);
    }
  }
  // Version 8 alone has these three transforms and version 10 alone the blocks below, hence the
  // tests for equality. A reader has to step over them to end at the end of the record.
  if (version == 8) {
    for (int i = 0; i < 3; ++i) b.Transform(MTransform3D());
  }
  if (version == 10) {
    for (int i = 0; i < 3; ++i) {
      b.Byte(0).Long(0).Byte(1);
      for (int k = 0; k < 16; ++k) b.Double(affine.GetData()[k]);
    }
  }
  return b;
}

TEST(QualificationInfo, ReadsVersions5To11) {
  const MQualificationInfo source;
  const MToolOffsetPHS3 phs3;
  for (int version = 5; version <= 11; ++version) {
    Bytes b;
    b.Byte(static_cast<std::uint8_t>(version));
    TestOutFiler name;
    MFiler nameFiler(nullptr, &name);
    ASSERT_TRUE(MString(_T("Old")).WriteBinary(nameFiler));
    // The kind stands as a number in front of the element's own record. PHS3 is not the kind of a
    // new object, so the reader has to act on it.
    b.Append(name.Bytes()).Long(MPositioningElement::kPHS3).Append(WriteBytes(phs3));
    b.Append(Tail(source, version).Get());
    MQualificationInfo info;
    std::size_t used = 0;
    ASSERT_TRUE(ReadBytes(info, b.Get(), &used)) << version;
    EXPECT_EQ(used, b.Get().size()) << version;
    EXPECT_EQ(info.GetPositioningElement()->GetType(), MPositioningElement::kPHS3);
    EXPECT_TRUE(info.IsPositioningElementSet());
    EXPECT_EQ(info.GetReservedLong(), version >= 6 ? 7 : -1) << version;
    // Versions 5 and 6 carry no such transforms, and the value stays at the 0 of an identity.
    EXPECT_EQ(info.GetTransform(2)(0, 3), version >= 7 ? 5.5 : 0.0) << version;
  }
}

TEST(QualificationInfo, UnknownElementKindReadsIntoThePresentElement) {
  const MQualificationInfo source;
  MToolOffsetPH10 head = Head(15, 30);
  Bytes b;
  b.Byte(5);
  TestOutFiler name;
  MFiler nameFiler(nullptr, &name);
  ASSERT_TRUE(MString(_T("Odd")).WriteBinary(nameFiler));
  // The kind 7 is unknown, so the PH10 of the new object does the reading. That works because the
  // record that follows was written by a PH10.
  b.Append(name.Bytes()).Long(7).Append(WriteBytes(head)).Append(Tail(source, 5).Get());
  MQualificationInfo info;
  ASSERT_TRUE(ReadBytes(info, b.Get()));
  ASSERT_EQ(info.GetPositioningElement()->GetType(), MPositioningElement::kPH10);
  ExpectBitEqual(info.GetPositioningElement()->GetComponent(1), head.GetComponent(1));
}

TEST(QualificationInfo, Version1EndsWithoutIdentityOrQualification) {
  MQualificationInfo info;
  // Qualified first, so that the test can see the reading undo it.
  info.QualifyChannel(0, true, NewReference(), MakeMap(1), Rigid(1, 2, 3, 4, 5, 6));
  ASSERT_TRUE(info.GetReferenceSystem().IsValid());
  Bytes b;
  b.Byte(1);
  TestOutFiler name;
  MFiler nameFiler(nullptr, &name);
  ASSERT_TRUE(MString(_T("First")).WriteBinary(nameFiler));
  // Version 1 has no number for the kind between the name and the element, which is read as a
  // PH10.
  b.Append(name.Bytes()).Append(WriteBytes(Head(30, 30)));
  b.Guid(MakeGuid(1)).Guid(MakeGuid(2)).Bool(true).Append(
      Bytes().Byte(1).Byte(1).Double(0).Double(0).Byte(1).Double(1).Double(1).Get());
  std::size_t used = 0;
  ASSERT_TRUE(ReadBytes(info, b.Get(), &used));
  EXPECT_EQ(used, b.Get().size());
  // A new object starts with an identity. Reading has to clear it, or the old record would seem to
  // have one.
  EXPECT_FALSE(info.GetQualificationId().IsSet());
  EXPECT_FALSE(info.GetReferenceSystem().IsValid());
  EXPECT_FALSE(info.AreAllChannelsQualified());
  EXPECT_TRUE(info.GetName() == _T("First"));
}

TEST(QualificationInfo, RefusedVersionsAndRecords) {
  // The two values next to the range 1 to 11. One byte used means that reading stops at the
  // version.
  for (std::uint8_t version : {0, 12}) {
    MQualificationInfo info;
    std::size_t used = 0;
    EXPECT_FALSE(ReadBytes(info, Bytes().Byte(version).Long(0).Get(), &used));
    EXPECT_EQ(used, 1u);
  }
  MScanReferenceSystem reference;
  EXPECT_FALSE(ReadBytes(reference, Bytes().Byte(2).Guid(MakeGuid(1)).Bool(true).Get()));
  MQualificationCalculationInfo calculation;
  // A mark that does not occur in the record below, so it shows that Limit is left alone.
  calculation.Limit = 42;
  Bytes v1;
  // The values all differ behind the two leading bytes, so each can be followed: the fourth double
  // becomes the sphere's radius and the closing long the count.
  v1.Byte(1).Byte(1).Double(1).Double(2).Double(3).Double(4).Double(5).Double(6).Double(7).Long(8);
  ASSERT_TRUE(ReadBytes(calculation, v1.Get()));
  EXPECT_EQ(calculation.Limit, 42) << "version 1 has no last value";
  EXPECT_EQ(calculation.Count, 8);
  EXPECT_EQ(calculation.Sphere.GetRadius(), 4);
}

}  // namespace
