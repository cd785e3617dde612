// MPositionInfo: reset, copies and its binary records checked against bytes written by hand.
#include "framework/scandata/mpositioninfo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "framework/scandata/tests/support/scanbytes.h"
#include "images_bytes.h"
#include "images_tagged.h"

using images_test::Bytes;
using images_test::ReadBytes;
using images_test::WriteBytes;

namespace {

// NaN never compares equal to itself, so this value serves only to build expected bytes. The
// byte-wise comparison then works where comparing doubles would fail.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Appends a transform record: one version byte and 16 doubles, 1 + 16 * 8 = 129 bytes. Every
// element gets the same fill, so the element order plays no part here. Returning r lets the caller
// chain the fields that follow.
ScanBytes& Transform(ScanBytes& r, double fill) {
  r.Byte(1);
  for (int i = 0; i < 16; ++i) r.Double(fill);
  return r;
}

// A point record takes 25 bytes: a version byte and three doubles.
ScanBytes& Point(ScanBytes& r, double x, double y, double z) { return r.Byte(1).Double(x).Double(y).Double(z); }

// A quaternion record takes 33 bytes, with w ahead of x, y and z.
ScanBytes& Quaternion(ScanBytes& r, double w, double x, double y, double z) {
  return r.Byte(1).Double(w).Double(x).Double(y).Double(z);
}

// Sets the last column and leaves the other elements as the MTransform3D constructor made them.
// ExpectSameAsSample compares all 16 elements with ==, so none of them may be NaN.
MTransform3D Translation(double x, double y, double z) {
  MTransform3D t;
  t(0, 3) = x;
  t(1, 3) = y;
  t(2, 3) = z;
  return t;
}

// A position info with every field away from its default and two attitude values.
MPositionInfo SamplePosition() {
  MPositionInfo p;
  p.Index = 42;
  // This status equals neither StatusValid nor StatusNoData, so a reset or a wrongly mapped status
  // shows up in a comparison.
  p.SetMachineLocation(Translation(1, 2, 3), 0x10000005u);
  p.Okay = true;
  // The arguments are velocity, acceleration, orientation, angular velocity, angular acceleration
  // and status. Each quaternion has its 1 in another component (w, x, y), which makes a mix-up of
  // the three visible in ExpectSameAsSample.
  p.SetDerivatives(MPoint3D(1, 2, 3), MPoint3D(4, 5, 6), MQuaternion(1, 0, 0, 0),
                   MQuaternion(0, 1, 0, 0), MQuaternion(0, 0, 1, 0), 0x00000007u);
  // The size has to be set before the elements are indexed. The values 0.5 and -1.25 are exact in
  // binary, so they can be compared with == after a round trip.
  p.Attitude.SetSize(2);
  p.Attitude[0].Value = 0.5;
  p.Attitude[0].Status = StatusValid;
  p.Attitude[1].Value = -1.25;
  p.Attitude[1].Status = 0x20000001u;
  return p;
}

void ExpectReset(const MPositionInfo& p) {
  EXPECT_EQ(p.Index, -1);
  EXPECT_EQ(p.MachineLocationStatus, StatusNoData);
  // The reset pose is NaN in all 16 elements, which only isnan can confirm. The index is printed
  // to show which element differs.
  for (int i = 0; i < 16; ++i) EXPECT_TRUE(std::isnan(p.MachineLocation.GetData()[i])) << i;
  EXPECT_FALSE(p.Okay);
  EXPECT_EQ(p.DerivativesStatus, StatusNoData);
  EXPECT_EQ(p.Velocity, MPoint3D());
  // A reset orientation has w = 0, so it is not the identity rotation, which would have w = 1.
  EXPECT_EQ(p.Orientation.w, 0.0);
  EXPECT_EQ(p.Attitude.GetSize(), 0);
}

void ExpectSameAsSample(const MPositionInfo& p) {
  // The expected object is built afresh on each call, so a change to SamplePosition carries over
  // to the members compared with s. The literals below have to be changed by hand.
  const MPositionInfo s = SamplePosition();
  EXPECT_EQ(p.Index, s.Index);
  EXPECT_EQ(p.MachineLocationStatus, s.MachineLocationStatus);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(p.MachineLocation.GetData()[i], s.MachineLocation.GetData()[i]);
  EXPECT_EQ(p.Okay, s.Okay);
  EXPECT_EQ(p.DerivativesStatus, s.DerivativesStatus);
  EXPECT_EQ(p.Velocity, s.Velocity);
  EXPECT_EQ(p.Acceleration, s.Acceleration);
  EXPECT_EQ(p.Orientation.w, 1.0);
  EXPECT_EQ(p.AngularVelocity.x, 1.0);
  EXPECT_EQ(p.AngularAcceleration.y, 1.0);
  // ASSERT leaves this helper before the elements are indexed when the size is wrong. The calling
  // test still goes on after it returns.
  ASSERT_EQ(p.Attitude.GetSize(), 2);
  EXPECT_EQ(p.Attitude[0].Value, 0.5);
  EXPECT_EQ(p.Attitude[0].Status, StatusValid);
  EXPECT_EQ(p.Attitude[1].Value, -1.25);
  EXPECT_EQ(p.Attitude[1].Status, 0x20000001u);
}

// The fields of a version 1 or 2 record up to the derivatives flag.
ScanBytes OldRecordHead(BYTE version, bool derivativesSet) {
  // The head runs past the flag through both points and the three quaternions: 1 + 4 + 129 + 4 + 1
  // + 1 + 2 * 25 + 3 * 33 = 289 bytes. Versions 1 and 2 hold a one-byte flag where version 3 holds
  // a four-byte derivatives status. A version 2 record needs an attitude count and its elements
  // after this.
  ScanBytes r;
  r.Byte(version).Long(7);
  Transform(r, 2.0).ULong(StatusValid).Bool(true).Bool(derivativesSet);
  Point(r, 1, 1, 1);
  Point(r, 2, 2, 2);
  Quaternion(r, 1, 0, 0, 0);
  Quaternion(r, 0, 0, 0, 0);
  Quaternion(r, 0, 0, 0, 0);
  return r;
}

}  // namespace

TEST(PositionInfo, DefaultIsReset) {
  ExpectReset(MPositionInfo());
  const MPositionInfoScanning s;
  // ExpectReset takes the base by reference, so it checks just the inherited part. The laser-plane
  // members need their own checks below.
  ExpectReset(s);
  EXPECT_EQ(s.LaserPlaneLocationStatus, StatusNoData);
  for (int i = 0; i < 16; ++i) EXPECT_TRUE(std::isnan(s.LaserPlaneLocation.GetData()[i]));
}

TEST(PositionInfo, ResetAndResetDerivativesKeepAttitudeStorage) {
  MPositionInfo p = SamplePosition();
  const int capacity = p.Attitude.GetCapacity();
  // The argument becomes the new DerivativesStatus. The attitude counts as part of the
  // derivatives: its size drops to 0 while its capacity stays, so it can be filled again without a
  // new allocation.
  p.ResetDerivatives(StatusValid);
  EXPECT_EQ(p.DerivativesStatus, StatusValid);
  EXPECT_EQ(p.Velocity, MPoint3D());
  EXPECT_EQ(p.Attitude.GetSize(), 0);
  EXPECT_EQ(p.Attitude.GetCapacity(), capacity);
  EXPECT_EQ(p.Index, 42);  // only the derivatives
  p.Reset();
  ExpectReset(p);
}

TEST(PositionInfo, CopiesCarryEveryField) {
  const MPositionInfo copy(SamplePosition());
  ExpectSameAsSample(copy);
  MPositionInfo assigned;
  // The target starts with five elements, so the assignment has to shrink it to two as well as
  // copy the values.
  assigned.Attitude.SetSize(5);
  assigned = SamplePosition();
  ExpectSameAsSample(assigned);

  // Building the scanning type from a plain position info copies the base part and leaves the
  // laser plane in its reset state.
  MPositionInfoScanning scanning(SamplePosition());
  EXPECT_EQ(scanning.Index, 42);
  EXPECT_EQ(scanning.LaserPlaneLocationStatus, StatusNoData);
  scanning.SetLaserPlaneLocation(Translation(4, 5, 6), StatusValid);
  const MPositionInfoScanning second(scanning);
  EXPECT_EQ(second.LaserPlaneLocation(1, 3), 5.0);
  EXPECT_EQ(second.LaserPlaneLocationStatus, StatusValid);
  ExpectSameAsSample(second);
}

TEST(PositionInfo, DefaultBinaryRecordMatchesHandWrittenBytes) {
  // Expected size: version 1, Index 4, transform 129, status 4, Okay 1, derivatives status 4, two
  // points 50, three quaternions 99 and the attitude count 4, which makes 296 bytes.
  ScanBytes expected;
  expected.Byte(3).Long(-1);
  Transform(expected, kNaN).ULong(0xF00FFFFFu).Bool(false).ULong(0xF00FFFFFu);
  Point(expected, 0, 0, 0);
  Point(expected, 0, 0, 0);
  for (int i = 0; i < 3; ++i) Quaternion(expected, 0, 0, 0, 0);
  expected.Long(0);
  const Bytes written = WriteBytes(MPositionInfo());
  EXPECT_EQ(written.size(), 296u);
  EXPECT_EQ(written, expected.bytes);

  // Reading into a filled sample proves that each checked reset value comes from the record. The
  // count of 0 must also empty the two attitude elements.
  MPositionInfo read = SamplePosition();
  ASSERT_TRUE(ReadBytes(read, written));
  ExpectReset(read);
}

TEST(PositionInfo, BinaryRoundTripWithAttitude) {
  const Bytes written = WriteBytes(SamplePosition());
  // Each attitude element adds 1 + 8 + 4 = 13 bytes to the 296 of a record without any, so the
  // sample takes 322.
  ASSERT_EQ(written.size(), 296u + 2 * 13u);
  // The attitude elements close the record: version 1, Double, ULong each.
  ScanBytes tail;
  tail.Long(2).Byte(1).Double(0.5).ULong(0).Byte(1).Double(-1.25).ULong(0x20000001u);
  // The last 30 bytes are the four-byte count and two elements of 13 bytes.
  EXPECT_EQ(Bytes(written.end() - 30, written.end()), tail.bytes);
  MPositionInfo read;
  std::size_t consumed = 0;
  ASSERT_TRUE(ReadBytes(read, written, &consumed));
  EXPECT_EQ(consumed, written.size());
  ExpectSameAsSample(read);
}

TEST(PositionInfo, ScanningBinaryRecordLayout) {
  MPositionInfoScanning s;
  // The scanning record is 1 + 296 + 129 + 4 = 430 bytes: its version, the base record, the
  // laser-plane transform and the status.
  EXPECT_EQ(WriteBytes(s).size(), 430u);
  s.SetLaserPlaneLocation(Translation(7, 8, 9), 0x10000002u);
  const Bytes written = WriteBytes(s);
  ASSERT_EQ(written.size(), 430u);
  EXPECT_EQ(written[0], 1);  // its own version, then the base record with version 3
  EXPECT_EQ(written[1], 3);
  // The transform precedes its status.
  std::uint32_t status = 0;
  // The status fills the last four bytes, from 430 - 4 = 426. Copying with memcpy avoids a
  // misaligned read, as 426 is not a multiple of four.
  std::memcpy(&status, written.data() + 426, 4);
  EXPECT_EQ(status, 0x10000002u);
  // The base record covers bytes 1 to 296, so byte 297 is the version byte of the laser-plane
  // transform.
  EXPECT_EQ(written[297], 1);

  MPositionInfoScanning read;
  ASSERT_TRUE(ReadBytes(read, written));
  EXPECT_EQ(read.LaserPlaneLocationStatus, 0x10000002u);
  EXPECT_EQ(read.LaserPlaneLocation(2, 3), 9.0);
}

TEST(PositionInfo, OlderVersionsMapTheDerivativesFlag) {
  struct Case {
    BYTE version;
    bool flag;
    DWORD status;
  };
  // A set flag becomes status 0, which is StatusValid, and a clear flag becomes 0xF00FFFFF, which
  // is StatusNoData. Both old versions follow the same mapping.
  for (const Case c : {Case{1, true, 0u}, Case{1, false, 0xF00FFFFFu}, Case{2, true, 0u},
                       Case{2, false, 0xF00FFFFFu}}) {
    SCOPED_TRACE(testing::Message() << "version " << int{c.version} << " flag " << c.flag);
    ScanBytes r = OldRecordHead(c.version, c.flag);
    // Only version 2 has an attitude block. The version 1 record ends with the head, and the
    // consumed count below confirms that the reader does not look for more.
    if (c.version == 2) r.Long(1).Byte(1).Double(9.0).ULong(3);
    // The target holds two attitude elements beforehand, which separates version 1, where they
    // stay, from version 2, where one element from the record replaces them.
    MPositionInfo read = SamplePosition();
    std::size_t consumed = 0;
    ASSERT_TRUE(ReadBytes(read, r.bytes, &consumed));
    EXPECT_EQ(consumed, r.bytes.size());
    EXPECT_EQ(read.DerivativesStatus, c.status);
    EXPECT_EQ(read.Index, 7);
    EXPECT_EQ(read.MachineLocation(0, 0), 2.0);
    EXPECT_EQ(read.Acceleration, MPoint3D(2, 2, 2));
    if (c.version == 1) {
      // Version 1 holds no attitude: the two values already there stay.
      ASSERT_EQ(read.Attitude.GetSize(), 2);
      EXPECT_EQ(read.Attitude[1].Value, -1.25);
    } else {
      ASSERT_EQ(read.Attitude.GetSize(), 1);
      EXPECT_EQ(read.Attitude[0].Value, 9.0);
      EXPECT_EQ(read.Attitude[0].Status, 3u);
    }
  }
}

TEST(PositionInfo, UnknownVersionReadsOnlyTheVersionByte) {
  for (BYTE version : {BYTE{0}, BYTE{4}, BYTE{255}}) {
    // Apart from its first byte the record is complete and valid, so the version alone causes the
    // refusal.
    Bytes bytes = WriteBytes(MPositionInfo());
    bytes[0] = version;
    MPositionInfo read = SamplePosition();
    std::size_t consumed = 0;
    EXPECT_FALSE(ReadBytes(read, bytes, &consumed));
    EXPECT_EQ(consumed, 1u);
    ExpectSameAsSample(read);
  }
  // The scanning type has a version of its own. With 2 in that byte the read is refused before the
  // valid base record behind it can change Index.
  Bytes scanning = WriteBytes(MPositionInfoScanning());
  scanning[0] = 2;
  MPositionInfoScanning read;
  read.Index = 5;
  EXPECT_FALSE(ReadBytes(read, scanning));
  EXPECT_EQ(read.Index, 5);
}

// A record cut anywhere, or with a broken nested version, fails and leaves the record as it
// was: nothing is taken from a record that was not read whole.
TEST(PositionInfo, DamagedRecordLeavesTheObjectUnchanged) {
  MPositionInfoScanning source(SamplePosition());
  source.SetLaserPlaneLocation(Translation(1, 1, 1), StatusValid);
  const Bytes whole = WriteBytes(source);
  // The record is 430 + 2 * 13 = 456 bytes long, and each shorter length from 0 to 455 is tried.
  // That puts a cut inside every field and on every boundary between fields.
  for (std::size_t n = 0; n < whole.size(); ++n) {
    const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n));
    // A new target for each length keeps the result of one cut from hiding that of another.
    MPositionInfoScanning read;
    ASSERT_FALSE(ReadBytes(read, cut)) << n;
    ExpectReset(read);
    ASSERT_EQ(read.LaserPlaneLocationStatus, StatusNoData) << n;
  }
  Bytes broken = whole;
  // The offset adds the two version bytes, Index 4, transform 129, status 4, Okay 1 and
  // derivatives status 4, which gives 144. A change to the layout ahead of the velocity has to be
  // repeated in this sum.
  broken[2 + 4 + 129 + 4 + 1 + 4] = 9;  // the velocity's version byte
  MPositionInfoScanning read;
  EXPECT_FALSE(ReadBytes(read, broken));
  ExpectReset(read);
}

TEST(PositionInfo, AttitudeCountBeyondTheRecordIsRefused) {
  // The record holds two elements, 26 bytes. A count of 3 would need 39, and 0x7FFFFFFF times 13
  // does not fit in 32 bits, so a size check done in that width would wrap.
  for (std::int32_t count : {std::int32_t{-1}, std::int32_t{3}, std::int32_t{0x7FFFFFFF}}) {
    Bytes bytes = WriteBytes(SamplePosition());
    // The count is the last field of the 296-byte part, so it starts at 292. The elements follow
    // at 296.
    std::memcpy(bytes.data() + 292, &count, 4);
    MPositionInfo read;
    EXPECT_FALSE(ReadBytes(read, bytes)) << count;
    ExpectReset(read);
  }
}

TEST(PositionInfo, ChainedWriteStopsAtTheFirstFailure) {
  // The sample needs 322 bytes. Version and Index take 5 and the transform the next 129, so the
  // space of 100 ends inside the transform and the failure has to reach the caller through the
  // remaining fields.
  std::uint8_t buffer[100];
  IOutFilerStreamBinary writer(buffer, sizeof buffer);
  MFiler filer(nullptr, &writer);
  EXPECT_FALSE(SamplePosition().WriteBinary(filer));
}

namespace {

using images_test::MemoryTaggedReader;
using images_test::MemoryTaggedWriter;
using images_test::Path;

template <class T>
MemoryTaggedWriter WriteTagged(const T& object, const TCHAR* tag) {
  // The filer holds a pointer to this local writer, so it is used only before the return. EXPECT
  // rather than ASSERT is needed because ASSERT cannot be used in a function that returns a value.
  MemoryTaggedWriter writer;
  MFilerTagged filer(nullptr, &writer);
  EXPECT_TRUE(object.Write(filer, tag));
  return writer;
}

template <class T>
bool ReadTagged(MemoryTaggedReader& reader, T& target, const TCHAR* tag, const T& d) {
  // The object d supplies the values for entries that are missing, apart from what target held
  // before. Tests give the two different values to tell which one was taken.
  MFilerTagged filer(&reader, nullptr);
  return target.Read(filer, tag, d);
}

}  // namespace

TEST(PositionInfo, TaggedRoundTrip) {
  MPositionInfoScanning source(SamplePosition());
  source.SetLaserPlaneLocation(Translation(3, 2, 1), 0x10000001u);
  const MemoryTaggedWriter written = WriteTagged(source, _T("S"));
  // A group holding the base group "PositionInfo", then the laser-plane pose and its status.
  const TCHAR* const order[] = {
      _T("S/PositionInfo/Version"),          _T("S/PositionInfo/Index"),
      _T("S/PositionInfo/MachineLocation/00"), _T("S/PositionInfo/MachineLocationStatus"),
      _T("S/PositionInfo/Okay"),             _T("S/PositionInfo/DerivativesStatus"),
      _T("S/PositionInfo/Velocity/X"),       _T("S/PositionInfo/Acceleration/X"),
      _T("S/PositionInfo/Orientation/R"),    _T("S/PositionInfo/AngularVelocity/R"),
      _T("S/PositionInfo/AngularAcceleration/R"), _T("S/PositionInfo/AttitudeSize"),
      _T("S/PositionInfo/Attitude0/Value"),  _T("S/PositionInfo/Attitude0/Status"),
      _T("S/PositionInfo/Attitude1/Value"),  _T("S/LaserPlaneLocation/00"),
      _T("S/LaserPlaneLocationStatus")};
  // Starting at -1 lets the first path sit at index 0. Each later path must have a higher index
  // than the one before, so this checks the order and not just the presence of the entries.
  int last = -1;
  for (const TCHAR* path : order) {
    const int at = written.IndexOf(Path(path));
    ASSERT_GT(at, last) << images_test::Utf8(MString(path));
    last = at;
  }
  EXPECT_EQ(written.values[static_cast<std::size_t>(written.IndexOf(Path(_T("S/PositionInfo/Version"))))].second.value, 3.0);

  MemoryTaggedReader reader(written);
  MPositionInfoScanning read;
  ASSERT_TRUE(ReadTagged(reader, read, _T("S"), MPositionInfoScanning()));
  ExpectSameAsSample(read);
  EXPECT_EQ(read.LaserPlaneLocation(0, 3), 3.0);
  EXPECT_EQ(read.LaserPlaneLocationStatus, 0x10000001u);
}

TEST(PositionInfo, TaggedWithoutVersionIsReadAsVersionTwo) {
  MemoryTaggedReader reader(WriteTagged(SamplePosition(), _T("P")));
  // With no version entry the reader takes version 2, although the remaining entries were written
  // in the version 3 form.
  reader.values.erase(Path(_T("P/Version")));
  // Version 2 looks for "DerivativesSet" where version 3 has "DerivativesStatus".
  MPositionInfo read;
  EXPECT_FALSE(ReadTagged(reader, read, _T("P"), MPositionInfo()));
  EXPECT_EQ(read.Index, 42);
  EXPECT_EQ(read.DerivativesStatus, StatusNoData);
  EXPECT_EQ(read.Velocity, MPoint3D());  // the chain stopped

  // The flag below now becomes the only source for the derivatives status.
  reader.values.erase(Path(_T("P/DerivativesStatus")));
  for (const bool set : {true, false}) {
    // Each pass works on its own copy, so the flag set in one does not carry over to the next.
    MemoryTaggedReader v2 = reader;
    v2.values[Path(_T("P/DerivativesSet"))] = {'b', set ? 1.0 : 0.0};
    MPositionInfo p;
    ASSERT_TRUE(ReadTagged(v2, p, _T("P"), MPositionInfo()));
    EXPECT_EQ(p.DerivativesStatus, set ? StatusValid : StatusNoData);
    EXPECT_EQ(p.Velocity, MPoint3D(1, 2, 3));
    EXPECT_EQ(p.Attitude.GetSize(), 2);
  }
}

TEST(PositionInfo, TaggedVersionAboveThreeChangesNothing) {
  MemoryTaggedReader reader(WriteTagged(SamplePosition(), _T("P")));
  reader.values[Path(_T("P/Version"))] = {'u', 4.0};
  MPositionInfo read;
  // The defaults are a full sample while the target is in its reset state. ExpectReset therefore
  // shows that neither stored values nor defaults were taken.
  EXPECT_FALSE(ReadTagged(reader, read, _T("P"), SamplePosition()));
  ExpectReset(read);
}

TEST(PositionInfo, TaggedMissingDerivativesStatusTakesTheDefault) {
  MemoryTaggedReader reader(WriteTagged(SamplePosition(), _T("P")));
  reader.values.erase(Path(_T("P/DerivativesStatus")));
  MPositionInfo d;
  // This status differs from the stored 7 and from the reset value. Unlike a missing
  // MachineLocationStatus, a missing DerivativesStatus in version 3 does not stop the read, so the
  // fields after it are still filled.
  d.DerivativesStatus = 0x30000003u;
  MPositionInfo read;
  ASSERT_TRUE(ReadTagged(reader, read, _T("P"), d));
  EXPECT_EQ(read.DerivativesStatus, 0x30000003u);
  EXPECT_EQ(read.Acceleration, MPoint3D(4, 5, 6));
  ASSERT_EQ(read.Attitude.GetSize(), 2);
  EXPECT_EQ(read.Attitude[1].Status, 0x20000001u);
}

TEST(PositionInfo, TaggedChainStopsAtTheFirstMissingValue) {
  MemoryTaggedReader reader(WriteTagged(SamplePosition(), _T("P")));
  reader.values.erase(Path(_T("P/MachineLocationStatus")));
  MPositionInfo d;
  // A failed read still puts the default into its own member, and the fields after it keep what
  // they had. This value differs from the stored 0x10000005 and from StatusNoData, so the source
  // is clear.
  d.MachineLocationStatus = 0x40000004u;
  MPositionInfo read;
  EXPECT_FALSE(ReadTagged(reader, read, _T("P"), d));
  EXPECT_EQ(read.Index, 42);                           // read before the gap
  EXPECT_EQ(read.MachineLocation(1, 3), 2.0);
  EXPECT_EQ(read.MachineLocationStatus, 0x40000004u);  // the default of the failed read
  EXPECT_FALSE(read.Okay);                             // not read
  EXPECT_EQ(read.Velocity, MPoint3D());
}

TEST(PositionInfo, TaggedAttitudeReadsUpToItsCount) {
  MemoryTaggedReader reader(WriteTagged(SamplePosition(), _T("P")));
  reader.values.erase(Path(_T("P/AttitudeSize")));
  MPositionInfo read;
  // Without a count the elements are read up to the first missing one, which fails the read.
  EXPECT_FALSE(ReadTagged(reader, read, _T("P"), MPositionInfo()));
  ASSERT_EQ(read.Attitude.GetSize(), 2);
  EXPECT_EQ(read.Attitude[1].Value, -1.25);

  MemoryTaggedReader one(WriteTagged(SamplePosition(), _T("P")));
  // The count wins over what is stored: Attitude1 is still there but is not read. The target still
  // has two elements from the read above, so it must also shrink to one.
  one.values[Path(_T("P/AttitudeSize"))] = {'i', 1.0};
  ASSERT_TRUE(ReadTagged(one, read, _T("P"), MPositionInfo()));
  EXPECT_EQ(read.Attitude.GetSize(), 1);
}

TEST(PositionInfo, AttitudeElementTaggedStatusNeedsValue) {
  MPositionInfo::MAttitudeElement e;
  e.Value = 2.5;
  e.Status = 9;
  MemoryTaggedReader reader(WriteTagged(e, _T("E")));
  MPositionInfo::MAttitudeElement d;
  d.Value = 1.0;
  d.Status = 5;
  MPositionInfo::MAttitudeElement read;
  ASSERT_TRUE(ReadTagged(reader, read, _T("E"), d));
  EXPECT_EQ(read.Value, 2.5);
  EXPECT_EQ(read.Status, 9u);

  reader.values.erase(Path(_T("E/Value")));
  // The value 77 differs from the stored 9 and the default 5. Finding it unchanged shows that
  // neither was assigned after Value failed, while Value itself did take its default.
  read.Status = 77;
  EXPECT_FALSE(ReadTagged(reader, read, _T("E"), d));
  EXPECT_EQ(read.Value, 1.0);
  EXPECT_EQ(read.Status, 77u);  // not attempted
}
