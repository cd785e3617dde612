// The scan stripe's binary form: the version-19 wire format byte by byte, the older versions,
// and records that must be refused without touching the stripe.
#include "framework/scandata/mscanstripe2d.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "framework/core/tests/support/testfiler.h"
#include "framework/filers/mcountingfiler.h"
#include "framework/filers/mmemoryfiler.h"
#include "framework/filers/mstreamfiler.h"
#include "support/scanbytes.h"
#include "support/scanstripes.h"

namespace {

// Reads one record through a filer that has an input side only. used receives the position where
// reading stopped, on failure as well as on success, so a test can tell how far a refused read
// went.
bool ReadFrom(const std::vector<std::uint8_t>& bytes, MScanStripe2D& s, std::size_t* used) {
  TestInFiler in(bytes);
  MFiler filer(&in, nullptr);
  const bool ok = s.ReadBinary(filer);
  *used = in.Position();
  return ok;
}

// Compares all 16 entries. Two NaN entries count as equal, because NaN == NaN is false and a
// transform with NaN entries would otherwise differ even from itself.
bool SameTransform(const MTransform3D& a, const MTransform3D& b) {
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      const double x = a(r, c);
      const double y = b(r, c);
      if (!(x == y || (std::isnan(x) && std::isnan(y)))) return false;
    }
  }
  return true;
}

// Compares the stripes through the bytes they write, so one check covers the points and all header
// fields of the binary form. State that is not written, such as spare capacity, plays no part.
void ExpectSameStripe(const MScanStripe2D& a, const MScanStripe2D& b) {
  EXPECT_EQ(StripeBytes(a), StripeBytes(b));
}

// Two literal points and a fully set header, with the bytes its version-19 form must have.
struct WireSample {
  MScanStripe2D stripe;
  ScanBytes bytes;

  // Sets up the stripe and then spells out its bytes by hand, independently of WriteBinary. The
  // two halves must be changed together. The record comes to 670 bytes, and the offsets in the
  // refusal tests are worked out from this layout.
  WireSample() {
    MScanPoint2D p0(MPoint3D(-1.5, 0, 120.25), 90.0f, 0.5f, 300, 0x80, 0.001);
    p0.SetReflectivity(12);
    MScanPoint2D p1(MPoint3D(2.5, 0, 119.75), 255.0f, 1.25f, -1, 0x01, 0.002);
    p1.SetReflectivity(-4);
    stripe.AddPoint(p0);
    stripe.AddPoint(p1);
    MPositionInfoScanning info;
    info.Index = 9;
    info.Okay = true;
    info.SetMachineLocation(MTransform3D::Translation(10, 20, 30), 0);
    info.SetLaserPlaneLocation(MTransform3D::Translation(1, 2, 3), 0x10000000u);
    info.SetDerivatives(MPoint3D(1, 2, 3), MPoint3D(4, 5, 6), MQuaternion(1, 0, 0, 0),
                        MQuaternion(0, 0.5, 0, 0), MQuaternion(0, 0, 0.25, 0), 0);
    // SetPositionInfo can refuse its argument. Without this check the failure would only show
    // later, as a difference in the bytes.
    EXPECT_TRUE(stripe.SetPositionInfo(info));
    stripe.SetImageNumber(77);
    stripe.SetChannelNumber(1);
    stripe.SetPointType(0);
    stripe.SetTriggerNumber(78);
    stripe.SetTemperature(28.5);
    stripe.SetOriented(true);
    stripe.SetEALP(false);
    stripe.SetDLPC(true);
    stripe.GetRegionOfInterest().Add(MPoint2D(-50, 80));
    stripe.GetRegionOfInterest().Add(MPoint2D(50, 80));
    stripe.GetRegionOfInterest().Add(MPoint2D(0, 150));
    MFieldOfView fov(MPoint2D(-60, 70), MPoint2D(60, 160));
    fov.SetName(_T("FV"));
    stripe.SetFieldOfView(fov);
    stripe.SetRSW(5);
    stripe.SetFrequency(200.0);

    bytes.Byte(19).Long(2);
    // On the wire quality precedes intensity and info precedes EALP, unlike the constructor's
    // order: 90, 0.5, 300, 0x80 is written as 0.5, 90, 0x80, 300. A point takes 1 version byte, 25
    // bytes for the coordinate with its own version byte, then 4 + 4 + 1 + 2 + 2 + 8, which makes
    // 47.
    bytes.Byte(8).Point3D(-1.5, 0, 120.25).Float(0.5f).Float(90.0f).Byte(0x80).Short(300);
    bytes.Short(12).Double(0.001);
    bytes.Byte(8).Point3D(2.5, 0, 119.75).Float(1.25f).Float(255.0f).Byte(0x01).Short(-1);
    bytes.Short(-4).Double(0.002);
    // The position info starts at offset 99 and takes 430 bytes: two transforms of 129, three
    // quaternions of 33 and two 3D points of 25 make 407, and the two leading bytes, the index,
    // the flag and four 32-bit words add 23.
    bytes.Byte(1).Byte(3).Long(9).Translation(10, 20, 30).ULong(0).Bool(true).ULong(0);
    bytes.Point3D(1, 2, 3).Point3D(4, 5, 6).Quaternion(1, 0, 0, 0).Quaternion(0, 0.5, 0, 0);
    bytes.Quaternion(0, 0, 0.25, 0).Long(0);
    bytes.Translation(1, 2, 3).ULong(0x10000000u);
    bytes.Long(77).Long(1).Long(0).Long(78).Double(28.5).Bool(true).Bool(false).Bool(true);
    // The region is a 32-bit count followed by 17 bytes per vertex, here 4 + 3 * 17 = 55 bytes.
    bytes.Long(3).Point2D(-50, 80).Point2D(50, 80).Point2D(0, 150);
    bytes.Byte(3).Byte(1).Point2D(-60, 70).Point2D(60, 160).Byte(2).String("FV");
    bytes.Long(5).Double(200.0);
  }
};

TEST(ScanStripeWire, WritesTheVersion19BytesAndReadsThemBack) {
  const WireSample sample;
  const auto written = StripeBytes(sample.stripe);
  ASSERT_EQ(written.size(), sample.bytes.bytes.size());
  EXPECT_EQ(written, sample.bytes.bytes);
  // 47 bytes per point, 17 per vertex around a fixed part.
  EXPECT_EQ(written.size(), 1 + 4 + 2 * 47u + 430 + 16 + 8 + 3 + 4 + 3 * 17 + 47 + 12);

  MScanStripe2D back;
  std::size_t used = 0;
  ASSERT_TRUE(ReadFrom(written, back, &used));
  // A stripe could compare equal and still leave bytes unread, which would put the next record of
  // a stream out of step.
  EXPECT_EQ(used, written.size());
  ExpectSameStripe(back, sample.stripe);
  EXPECT_EQ(back.GetSize(), 2);
  EXPECT_EQ(back[1].GetReflectivity(), -4);
  EXPECT_EQ(back.GetPositionInfo().GetIndex(), 9);
  EXPECT_EQ(back.GetPositionInfo().GetLaserPlaneLocationStatus(), 0x10000000u);
  EXPECT_TRUE(back.GetFieldOfView().GetName() == _T("FV"));
  EXPECT_EQ(back.GetRSW(), 5);
  EXPECT_EQ(back.GetFrequency(), 200.0);
}

TEST(ScanStripeWire, MemoryFilersCarryTheSameBytes) {
  const MScanStripe2D stripe = SampleStripe(2000);
  const auto reference = StripeBytes(stripe);

  // The counting pass stores nothing and only yields the length, which then sizes the buffer
  // exactly. This needs a writer that produces the same number of bytes on each pass.
  IOutFilerCounterBinary counter;
  MFiler counting(nullptr, &counter);
  ASSERT_TRUE(stripe.WriteBinary(counting));
  ASSERT_EQ(counter.GetCount(), reference.size());

  std::vector<std::uint8_t> buffer(counter.GetCount());
  IOutFilerStreamBinary block(buffer.data(), buffer.size());
  MFiler blockFiler(nullptr, &block);
  ASSERT_TRUE(stripe.WriteBinary(blockFiler));
  EXPECT_EQ(block.GetPosition(), buffer.size());
  EXPECT_EQ(buffer, reference);

  // One byte less room must make the write fail. It puts the same stripe into the same buffer, so
  // the buffer still holds the whole record for the read below.
  IOutFilerStreamBinary tooSmall(buffer.data(), buffer.size() - 1);
  MFiler tooSmallFiler(nullptr, &tooSmall);
  EXPECT_FALSE(stripe.WriteBinary(tooSmallFiler));

  IInFilerStreamBinary blockIn(buffer.data(), buffer.size());
  MFiler blockReader(&blockIn, nullptr);
  MScanStripe2D fromBlock;
  ASSERT_TRUE(fromBlock.ReadBinary(blockReader));
  ExpectSameStripe(fromBlock, stripe);

  // This filer lets the array grow as it writes, so no counting pass is needed. The same array
  // then serves as the input.
  MArrayEq<unsigned char> array;
  IOutFilerStream arrayOut(&array);
  MFiler arrayWriter(nullptr, &arrayOut);
  ASSERT_TRUE(stripe.WriteBinary(arrayWriter));
  ASSERT_EQ(array.GetSize(), static_cast<int>(reference.size()));
  IInFilerStream arrayIn(&array);
  MFiler arrayReader(&arrayIn, nullptr);
  MScanStripe2D fromArray;
  ASSERT_TRUE(fromArray.ReadBinary(arrayReader));
  ExpectSameStripe(fromArray, stripe);
}

class ScanStripeRefused : public testing::Test {
 protected:
  // The stripe a refused read must leave as it was.
  ScanStripeRefused() : target(SampleStripe(5)), before(StripeBytes(target)) {}

  // The target is not rebuilt between calls, so a read that changed it would make the later calls
  // of the same test fail too.
  void ExpectRefused(const std::vector<std::uint8_t>& bytes) {
    std::size_t used = 0;
    EXPECT_FALSE(ReadFrom(bytes, target, &used));
    EXPECT_EQ(StripeBytes(target), before);
  }

  // Must stay declared ahead of the saved bytes: members are initialised in declaration order, and
  // the bytes are computed from this stripe.
  MScanStripe2D target;
  std::vector<std::uint8_t> before;
};

TEST_F(ScanStripeRefused, UnknownVersionsReadNothingBeyondTheByte) {
  // 0 and 20 lie just outside the known versions 1 to 19, and 255 is the largest byte. Reading
  // must stop after the version byte, since the layout behind an unknown version is not known
  // either.
  for (std::uint8_t version : {0, 20, 255}) {
    auto bytes = WireSample().bytes.bytes;
    bytes[0] = version;
    std::size_t used = 0;
    EXPECT_FALSE(ReadFrom(bytes, target, &used));
    EXPECT_EQ(used, 1u);
    EXPECT_EQ(StripeBytes(target), before);
  }
}

TEST_F(ScanStripeRefused, EveryTruncationLeavesTheStripeUnchanged) {
  const auto bytes = WireSample().bytes.bytes;
  // The cuts run from 0 bytes, an empty input, to 669, where only the last byte of the frequency
  // is missing. However late the input ends, nothing may have been stored in the target by then.
  for (std::size_t n = 0; n < bytes.size(); ++n) {
    SCOPED_TRACE(n);
    ExpectRefused(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(n)));
  }
}

TEST_F(ScanStripeRefused, CountsTheRecordCannotBack) {
  const auto good = WireSample().bytes.bytes;
  // Counted back from the end: 12 bytes of RSW and frequency, 47 of field of view, three vertices
  // and the count itself, so 670 - 114 = 556.
  const std::size_t roiCount = good.size() - 12 - 47 - 3 * 17 - 4;
  struct Case {
    const char* name;
    std::size_t at;
    std::int32_t count;
  };
  // Offset 1 is the point count, right behind the version byte. With a count of 3 the reader takes
  // the first bytes of the position info, 1 and 3, for the start of a third point.
  const Case cases[] = {
      {"negative point count", 1, -1},
      {"huge point count", 1, 0x7FFFFFFF},
      {"one point too many", 1, 3},
      {"negative region count", roiCount, -5},
      {"huge region count", roiCount, 0x7FFFFFFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto bytes = good;
    // memcpy, because the count need not be aligned for a 32-bit access: offset 1 is not a
    // multiple of 4.
    std::memcpy(bytes.data() + c.at, &c.count, 4);
    ExpectRefused(bytes);
  }
}

TEST_F(ScanStripeRefused, ChannelNumbersOutsideTheChannelMask) {
  const auto good = WireSample().bytes.bytes;
  // Version and count take 5 bytes, the two points 94, the position info 430 and the image number
  // 4, so the channel number starts at offset 533.
  const std::size_t channelAt = 1 + 4 + 2 * 47 + 430 + 4;
  // -1 and 32 are the nearest numbers outside 0 to 31, the channels that have a bit of their own
  // in a 32-bit mask.
  for (std::int32_t channel : {-1, 32, 1000000}) {
    SCOPED_TRACE(channel);
    auto bytes = good;
    std::memcpy(bytes.data() + channelAt, &channel, 4);
    ExpectRefused(bytes);
  }
  // The highest channel is still accepted. This read succeeds and overwrites the target, so it has
  // to come after the refusals.
  auto bytes = good;
  const std::int32_t last = 31;
  std::memcpy(bytes.data() + channelAt, &last, 4);
  std::size_t used = 0;
  ASSERT_TRUE(ReadFrom(bytes, target, &used));
  EXPECT_EQ(target.GetChannelNumber(), 31);
}

// A record of an older version v, written step by step in the order of that version, with
// the values the expectations below look for.
std::vector<std::uint8_t> LegacyRecord(int v) {
  ScanBytes b;
  b.Byte(static_cast<std::uint8_t>(v)).Long(1);
  b.Byte(8).Point3D(4, 0, 5).Float(0.5f).Float(60.0f).Byte(0x80).Short(2).Short(3).Double(0.25);
  // From version 18 on the position info is one nested record, written here by its own
  // WriteBinary. Before that its parts are spread over the stripe record: laser plane, velocity
  // and acceleration here, then the machine location, the quaternions and the status words further
  // down.
  if (v >= 18) {
    MPositionInfoScanning info;
    info.Index = 5;
    info.SetMachineLocation(MTransform3D::Translation(7, 8, 9), 0x10000003u);
    info.SetLaserPlaneLocation(MTransform3D::Translation(1, 2, 3), 0x10000004u);
    TestOutFiler out;
    MFiler filer(nullptr, &out);
    info.WriteBinary(filer);
    b.Append(out.Bytes());
  } else {
    b.Translation(1, 2, 3).Point3D(0.1, 0.2, 0.3).Point3D(0.4, 0.5, 0.6);
  }
  b.Long(11);
  // The channel number came one version later than the point type but stands before it. A version
  // 2 record therefore goes from the image number 11 straight to the point type 1.
  if (v >= 3) b.Long(2);
  if (v >= 2) b.Long(1);
  // Fields that only some versions have are filled with values such as 99 and 12345 that no
  // expectation accepts, so a reader that takes one of them for its neighbour gives a wrong
  // result.
  if (v >= 4 && v <= 7) b.Identity();
  if (v >= 5 && v <= 12) b.Point3D(9, 9, 9).Point3D(9, 9, 9);
  if (v == 6) b.Translation(99, 99, 99);
  // Version 9 has no machine location although 8 and 10 have one. ReadsEveryVersion expects the
  // laser plane's transform in its place.
  if (v == 8 || (v >= 10 && v <= 17)) b.Translation(7, 8, 9);
  if (v >= 9 && v <= 17) {
    b.Quaternion(1, 0, 0, 0).Quaternion(0, 1, 0, 0).Quaternion(0, 0, 1, 0);
  }
  if (v >= 11) b.Long(33);
  if (v == 12) b.Long(12345);
  if (v >= 13) b.Double(25.5);
  if (v >= 14) b.Bool(false);
  if (v >= 15) b.Bool(true).Bool(true);
  if (v == 16 || v == 17) b.Long(0x10000001).Long(0x10000002);
  if (v >= 16) b.Long(1).Point2D(4, 5);
  if (v >= 17) b.Byte(3).Byte(1).Point2D(-9, 1).Point2D(9, 2).Byte(2).String("new");
  if (v >= 19) b.Long(8).Double(50.0);
  return b.bytes;
}

TEST(ScanStripeLegacy, ReadsEveryVersion) {
  const MTransform3D unset = MPositionInfo::GetUnsetTransform();
  for (int v = 1; v <= 19; ++v) {
    SCOPED_TRACE(testing::Message() << "version " << v);
    const auto bytes = LegacyRecord(v);
    // A target that is not fresh, to see what each version replaces.
    MScanStripe2D s;
    s.GetRegionOfInterest().Add(MPoint2D(0, 0));
    MFieldOfView kept;
    kept.SetName(_T("kept"));
    s.SetFieldOfView(kept);
    s.SetRSW(77);
    std::size_t used = 0;
    ASSERT_TRUE(ReadFrom(bytes, s, &used));
    // Fields that the stripe does not keep must be consumed as well, or this count falls short.
    EXPECT_EQ(used, bytes.size());

    ASSERT_EQ(s.GetSize(), 1);
    EXPECT_TRUE(s[0].GetCoordinate() == MPoint3D(4, 0, 5));
    EXPECT_EQ(s.GetImageNumber(), 11);
    EXPECT_EQ(s.GetChannelNumber(), v >= 3 ? 2 : 0);
    EXPECT_EQ(s.GetPointType(), v >= 2 ? 1 : 0);
    EXPECT_EQ(s.GetTriggerNumber(), v >= 11 ? 33 : -1);
    EXPECT_EQ(s.GetTemperature(), v >= 13 ? 25.5 : -273.15);
    EXPECT_EQ(s.GetEALP(), v >= 15);
    EXPECT_EQ(s.GetDLPC(), v >= 15);
    // The target came with one vertex, so 0 shows that versions before 16 empty the region. Field
    // of view and RSW follow another rule: versions without them leave the target's "kept" and 77
    // in place.
    EXPECT_EQ(s.GetRegionOfInterest().GetSize(), v >= 16 ? 1 : 0);
    EXPECT_TRUE(s.GetFieldOfView().GetName() == (v >= 17 ? _T("new") : _T("kept")));
    EXPECT_EQ(s.GetRSW(), v >= 19 ? 8 : 77);
    EXPECT_EQ(s.GetFrequency(), v >= 19 ? 50.0 : 0.0);

    const MPositionInfoScanning& info = s.GetPositionInfo();
    EXPECT_TRUE(SameTransform(info.GetLaserPlaneLocation(), MTransform3D::Translation(1, 2, 3)));
    if (v >= 18) {
      EXPECT_EQ(info.GetIndex(), 5);
      EXPECT_EQ(info.GetMachineLocationStatus(), 0x10000003u);
      EXPECT_EQ(info.GetLaserPlaneLocationStatus(), 0x10000004u);
      EXPECT_FALSE(s.GetOriented());
      // LegacyRecord sets no derivatives from version 18 on, so the checks below hold for the
      // older, scattered fields only.
      continue;
    }
    // Stored in versions 8 and 10 to 17, equal to the laser plane in 9, and unset in 1 to 7.
    const MTransform3D machine = v == 8 || v >= 10 ? MTransform3D::Translation(7, 8, 9)
                                 : v == 9         ? MTransform3D::Translation(1, 2, 3)
                                                  : unset;
    EXPECT_TRUE(SameTransform(info.GetMachineLocation(), machine));
    EXPECT_EQ(info.GetMachineLocationStatus(), v >= 16 ? 0x10000001u : 0u);
    EXPECT_EQ(info.GetLaserPlaneLocationStatus(), v >= 16 ? 0x10000002u : 0u);
    EXPECT_EQ(info.GetDerivativesStatus(), 0u);
    EXPECT_TRUE(info.GetVelocity() == MPoint3D(0.1, 0.2, 0.3));
    EXPECT_TRUE(info.GetAcceleration() == MPoint3D(0.4, 0.5, 0.6));
    // Versions before 9 carry no quaternions and give w = 0, not an identity rotation. That zero
    // orientation goes with the "not oriented" expected of them below.
    EXPECT_EQ(info.GetOrientation().w, v >= 9 ? 1.0 : 0.0);
    EXPECT_EQ(info.GetAngularVelocity().x, v >= 9 ? 1.0 : 0.0);
    EXPECT_EQ(info.GetAngularAcceleration().y, v >= 9 ? 1.0 : 0.0);
    // Read from version 14 on, derived from the orientation before.
    EXPECT_EQ(s.GetOriented(), v >= 9 && v <= 13);
  }
}

TEST(ScanStripeLegacy, Version15IntoAFreshStripe) {
  MScanStripe2D s;
  std::size_t used = 0;
  ASSERT_TRUE(ReadFrom(LegacyRecord(15), s, &used));
  EXPECT_EQ(s.GetPositionInfo().GetMachineLocationStatus(), 0u);
  EXPECT_EQ(s.GetPositionInfo().GetLaserPlaneLocationStatus(), 0u);
  EXPECT_EQ(s.GetRegionOfInterest().GetSize(), 0);
  // Version 15 carries neither RSW nor frequency, so a fresh stripe keeps its own 1 and 0, just as
  // the 77 stays in the test above.
  EXPECT_EQ(s.GetRSW(), 1);
  EXPECT_EQ(s.GetFrequency(), 0.0);
  EXPECT_FALSE(s.GetOriented());  // stored as false, although the orientation is not zero
}

TEST(ScanStripeLegacy, EveryTruncatedOlderRecordIsRefused) {
  // A choice of versions whose layouts differ: 8 adds the machine location, 9 the quaternions, 12
  // a word that is dropped again, 16 status words and region, 17 the field of view, 18 the nested
  // position info.
  for (int v : {1, 8, 9, 12, 16, 17, 18}) {
    const auto bytes = LegacyRecord(v);
    for (std::size_t n = 1; n < bytes.size(); ++n) {
      MScanStripe2D s = SampleStripe(3);
      const auto before = StripeBytes(s);
      std::size_t used = 0;
      EXPECT_FALSE(ReadFrom(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(n)),
                            s, &used))
          << "version " << v << " cut at " << n;
      EXPECT_EQ(StripeBytes(s), before);
    }
  }
}

// The current version passes its points in blocks; every reader must see the same records
// and stop exactly at each record's end.
enum class ReaderKind { kTyped, kMemory, kArray };

// Reads successive records from one input through the chosen kind of filer. The filer is made
// once, so each Read starts where the one before it stopped.
class SequentialReader {
 public:
  SequentialReader(ReaderKind kind, const std::uint8_t* bytes, std::size_t size)
      : m_typed(bytes, size), m_memory(bytes, size), m_arrayIn(&m_array) {
    if (kind == ReaderKind::kArray) {
      // m_arrayIn already holds the address of m_array, which is filled only now, before the first
      // read. The other kinds leave the array empty.
      for (std::size_t k = 0; k < size; ++k) m_array.Add(bytes[k]);
    }
    IInFiler* in = kind == ReaderKind::kTyped    ? static_cast<IInFiler*>(&m_typed)
                   : kind == ReaderKind::kMemory ? static_cast<IInFiler*>(&m_memory)
                                                 : static_cast<IInFiler*>(&m_arrayIn);
    m_filer = std::make_unique<MFiler>(in, nullptr);
  }
  SequentialReader(ReaderKind kind, const std::vector<std::uint8_t>& bytes)
      : SequentialReader(kind, bytes.data(), bytes.size()) {}
  bool Read(MScanStripe2D& s) { return s.ReadBinary(*m_filer); }

 private:
  // m_filer points at one of the three input filers in this object, and m_arrayIn at m_array, so a
  // reader has to stay where it was built.
  TestInFiler m_typed;
  IInFilerStreamBinary m_memory;
  MArrayEq<unsigned char> m_array;
  IInFilerStream m_arrayIn;
  std::unique_ptr<MFiler> m_filer;
};

const ReaderKind kReaderKinds[] = {ReaderKind::kTyped, ReaderKind::kMemory, ReaderKind::kArray};

TEST(ScanStripeBlocks, BackToBackRecordsThroughEveryReader) {
  std::vector<MScanStripe2D> stripes;
  // Besides 0 and 1, the sizes lie around multiples of 64: 63, 64, 65, then 130 = 2 * 64 + 2 and
  // 4097 = 64 * 64 + 1.
  for (int n : {0, 1, 63, 64, 65, 130, 4097}) stripes.push_back(SampleStripe(n));
  MArrayEq<unsigned char> array;
  IOutFilerStream out(&array);
  MFiler writer(nullptr, &out);
  std::vector<std::uint8_t> expected;
  for (const MScanStripe2D& s : stripes) {
    ASSERT_TRUE(s.WriteBinary(writer));
    const auto one = StripeBytes(s);
    expected.insert(expected.end(), one.begin(), one.end());
  }
  std::vector<std::uint8_t> bytes;
  for (int k = 0; k < array.GetSize(); ++k) bytes.push_back(array[k]);
  ASSERT_EQ(bytes, expected);

  for (ReaderKind kind : kReaderKinds) {
    SCOPED_TRACE(static_cast<int>(kind));
    SequentialReader reader(kind, bytes);
    for (const MScanStripe2D& s : stripes) {
      // The target starts with two points of its own, so leftovers would show, above all after the
      // record without points.
      MScanStripe2D back = SampleStripe(2);
      ASSERT_TRUE(reader.Read(back));
      ExpectSameStripe(back, s);
    }
    // With the input used up, a further read must fail and not pass for an empty stripe.
    MScanStripe2D past;
    EXPECT_FALSE(reader.Read(past));
  }
}

// A current record whose points include older point versions after the first block, so that
// the block read takes bytes of later points and of the header; then a second record.
struct MixedRecord {
  std::vector<std::uint8_t> bytes;
  MScanStripe2D expected;
  // Set before the constructor body runs, which appends its bytes behind the first record.
  MScanStripe2D next = SampleStripe(3);

  MixedRecord() {
    const WireSample sample;
    expected = sample.stripe;
    // Drops the two sample points and keeps the header, which the record below takes over byte for
    // byte.
    expected.SetSize(0);
    std::vector<ScanBytes> points;
    for (int i = 0; i < 66; ++i) {
      MScanPoint2D p(MPoint3D(i, 0, 100 + i), 10.0f + i, 0.5f, static_cast<SHORT>(i), 0x80, i);
      ScanBytes b;
      TestOutFiler out;
      MFiler filer(nullptr, &out);
      p.WriteBinary(filer);
      b.Append(out.Bytes());
      points.push_back(b);
    }
    points.push_back(ScanBytes());
    // The older points are shorter than 47 bytes: version 7 takes 41 and version 1 takes 34. The
    // 71 points fill 69 * 47 + 41 + 34 = 3318 bytes, 19 less than 71 * 47, so a reader that counts
    // on 47 bytes each runs 19 bytes into the header.
    points.back().Byte(7).Point3D(1, 2, 3).Float(0.25f).Float(20).Byte(2).Short(-4).Short(5);
    points.back().Short(12);
    points.push_back(ScanBytes());
    points.back().Byte(1).Point2D(3.5, 7.25).Double(0.5).Double(100);
    for (int i = 0; i < 3; ++i) points.push_back(points[static_cast<std::size_t>(i)]);

    ScanBytes record;
    record.Byte(19).Long(static_cast<std::int32_t>(points.size()));
    for (const ScanBytes& p : points) {
      record.Append(p.bytes);
      // Each point is also read on its own, so the expected stripe holds what the single-point
      // reader makes of the old versions.
      MScanPoint2D point;
      TestInFiler in(p.bytes);
      MFiler filer(&in, nullptr);
      EXPECT_TRUE(point.ReadBinary(filer));
      expected.AddPoint(point);
    }
    const std::size_t header = 1 + 4 + 2 * 47;
    record.bytes.insert(record.bytes.end(), sample.bytes.bytes.begin() + header,
                        sample.bytes.bytes.end());
    bytes = record.bytes;
    const auto second = StripeBytes(next);
    bytes.insert(bytes.end(), second.begin(), second.end());
  }
};

TEST(ScanStripeBlocks, OlderPointsInsideACurrentRecord) {
  const MixedRecord record;
  for (ReaderKind kind : kReaderKinds) {
    SCOPED_TRACE(static_cast<int>(kind));
    SequentialReader reader(kind, record.bytes);
    MScanStripe2D back;
    ASSERT_TRUE(reader.Read(back));
    ExpectSameStripe(back, record.expected);
    EXPECT_TRUE(back.GetFieldOfView().GetName() == _T("FV"));
    MScanStripe2D next;
    // Succeeds only if the first read left the input exactly at its record's end, whatever it had
    // taken in advance.
    ASSERT_TRUE(reader.Read(next));
    ExpectSameStripe(next, record.next);
  }
}

TEST(ScanStripeBlocks, EveryTruncationThroughEveryReaderChangesNothing) {
  const MixedRecord mixed;
  // Leaves out the second record. With it, a cut beyond the first record's end would be read
  // successfully.
  const std::vector<std::uint8_t> mixedBytes(
      mixed.bytes.begin(), mixed.bytes.end() - static_cast<long>(StripeBytes(mixed.next).size()));
  const std::vector<std::uint8_t> records[] = {StripeBytes(SampleStripe(130)), mixedBytes};
  MScanStripe2D target = SampleStripe(5);
  const auto before = StripeBytes(target);
  // The array reader's short reads are those of the memory reader (see the filer tests).
  for (const auto& bytes : records) {
    for (ReaderKind kind : {ReaderKind::kTyped, ReaderKind::kMemory}) {
      for (std::size_t n = 0; n < bytes.size(); ++n) {
        SequentialReader reader(kind, bytes.data(), n);
        // Fatal checks, because the target is shared by thousands of cuts: once it had changed,
        // all later comparisons would fail as well.
        ASSERT_FALSE(reader.Read(target)) << static_cast<int>(kind) << " cut at " << n;
        ASSERT_EQ(StripeBytes(target), before) << static_cast<int>(kind) << " cut at " << n;
      }
    }
  }
}

TEST(ScanStripeBlocks, CorruptPointsAreRefusedThroughEveryReader) {
  const auto good = StripeBytes(SampleStripe(130));
  // Point 100 starts at 5 + 4700 = 4705, so many sound points come before the bad one. In the last
  // case offset 4 is the top byte of the little-endian count, which turns 130 into 0x7F000082.
  const std::size_t point100 = 1 + 4 + 100 * 47;
  struct Case {
    const char* name;
    std::size_t at;
    std::uint8_t value;
  };
  const Case cases[] = {
      {"unknown point version", point100, 9},
      {"no point version", 1 + 4 + 70 * 47, 0},
      {"unknown coordinate version", point100 + 1, 2},
      {"count beyond the bytes", 4, 0x7F},
  };
  for (const Case& c : cases) {
    auto bytes = good;
    bytes[c.at] = c.value;
    for (ReaderKind kind : kReaderKinds) {
      SCOPED_TRACE(testing::Message() << c.name << ", reader " << static_cast<int>(kind));
      MScanStripe2D target = SampleStripe(5);
      const auto before = StripeBytes(target);
      SequentialReader reader(kind, bytes);
      EXPECT_FALSE(reader.Read(target));
      EXPECT_EQ(StripeBytes(target), before);
    }
  }
}

TEST(ScanStripeBlocks, AStripeWithoutPointsIsReadIntoItsOwnStorage) {
  const auto bytes = StripeBytes(SampleStripe(130));
  // Room for 200 points is enough for the 130 in the record, and Clear keeps the storage. The read
  // therefore has no need to allocate, and the addresses taken below must still hold afterwards.
  MScanStripe2D target = SampleStripe(200);
  target.Clear();
  const MScanPoint2D* storage = &target[0];
  const MPoint2D* region = &target.GetRegionOfInterest()[0];
  std::size_t used = 0;
  ASSERT_TRUE(ReadFrom(bytes, target, &used));
  EXPECT_EQ(target.GetSize(), 130);
  EXPECT_EQ(&target[0], storage);
  ASSERT_EQ(target.GetRegionOfInterest().GetSize(), 2);
  EXPECT_EQ(&target.GetRegionOfInterest()[0], region);
  EXPECT_EQ(StripeBytes(target), bytes);

  auto cut = bytes;
  cut.resize(cut.size() - 12 - 47 - 3 * 17 - 4 + 4 + 8);  // within the region's vertices
  target.Clear();
  EXPECT_FALSE(ReadFrom(cut, target, &used));
  EXPECT_EQ(target.GetSize(), 0) << "a refused record leaves it without points";
  EXPECT_EQ(target.GetRegionOfInterest().GetSize(), 0) << "and without a region";
  EXPECT_EQ(&target[0], storage);
  EXPECT_EQ(&target.GetRegionOfInterest()[0], region);
}

}  // namespace
