// The delay model, the binary and tagged forms of the velocity information and the ".svc" file.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include "api/QuorinApi/mvelocityinfo.h"
#include "framework/filers/mfiler.h"
#include "framework/filers/mmemoryfiler.h"
#include "framework/filers/mtaggedasciifiler.h"
#include "framework/filers/mtaggedasciifilerseq.h"
#include "framework/core/tests/support/testfiler.h"
#include "framework/scandata/tests/support/scanbytes.h"
#include "platform/files/path.h"

namespace {

// Sets just what the delay formulas are tested with: x, z and the capture time; y stays 0.
MScanPoint2D Point(double x, double z, double t = 0.0) {
  MScanPoint2D p;
  p.SetCoordinate(MPoint3D(x, 0.0, z));
  p.SetRelativeCaptureTime(t);
  return p;
}

// The fields hold different non-zero values, so two fields swapped in a formula or in a stored
// form show up. Center.y is set against a point's z: Point(10, 50) lies 50 below the centre (10,
// 100).
MParametersCompensatorVelocity Set(LONG formula) {
  MParametersCompensatorVelocity s;
  s.Formula = formula;
  s.Delay = 0.001;
  s.Slope = 0.5;
  s.SlopeX = 2.0;
  s.SlopeXdZ = 0.25;
  s.TanAlfa0 = 0.1;
  s.Center = MPoint2D(10.0, 100.0);
  return s;
}

TEST(ParametersCompensatorVelocity, DelayOfEachFormula) {
  // Formula 1 straight below the centre: angle -pi/2, so the delay is Delay.
  EXPECT_DOUBLE_EQ(Set(1).GetDelay(Point(10.0, 50.0)), 0.001);
  // Beside the centre at its depth: angle 0, (pi/2) * Slope + Delay.
  EXPECT_DOUBLE_EQ(Set(1).GetDelay(Point(20.0, 100.0)), M_PI / 2 * 0.5 + 0.001);
  // Formula 2 at the centre depth divides by -0.001: 0.001 - (14 - 10) / -0.001 * 0.5.
  EXPECT_DOUBLE_EQ(Set(2).GetDelay(Point(14.0, 100.0)), 0.001 + 2000.0);
  // Below the centre: d = -50; 0.001 - 4 / -50 * 0.5.
  EXPECT_DOUBLE_EQ(Set(2).GetDelay(Point(14.0, 50.0)), 0.001 + 0.04);
  // Formula 3: (z SlopeXdZ + SlopeX)(x - z TanAlfa0) + Delay = (2.5 + 2)(30 - 1) + 0.001.
  EXPECT_DOUBLE_EQ(Set(3).GetDelay(Point(30.0, 10.0)), 4.5 * 29.0 + 0.001);
  // Formulas 4 and 5 ignore the position and use the capture time: 0.004 * 0.5 + 0.001 = 0.003.
  EXPECT_DOUBLE_EQ(Set(4).GetDelay(Point(1.0, 2.0, 0.004)), 0.004 * 0.5 + 0.001);
  EXPECT_DOUBLE_EQ(Set(5).GetDelay(Point(1.0, 2.0, 0.004)), 0.004 * 0.5 + 0.001);
  // A formula number outside 1 to 5 gives no delay, and so does a default set, even with a capture
  // time of 3.
  EXPECT_EQ(Set(6).GetDelay(Point(1.0, 2.0, 0.004)), 0.0);
  EXPECT_EQ(MParametersCompensatorVelocity().GetDelay(Point(1.0, 2.0, 3.0)), 0.0);
}

// The gradient of formula 3 comes in the order Delay, TanAlfa0, SlopeX, SlopeXdZ. At x = 30, z =
// 10 the factors are 4.5 and 29, so the entries are 1, -4.5 * 10 = -45, 29 and 10 * 29 = 290.
TEST(ParametersCompensatorVelocity, GradientMatchesFiniteDifferences) {
  const MScanPoint2D p = Point(30.0, 10.0);
  const MParametersCompensatorVelocity s = Set(3);
  double g[4];
  s.GetDelayGradient(p, g);
  // Pairs gradient entry i with the field it belongs to; the order must match the one
  // GetDelayGradient writes.
  double MParametersCompensatorVelocity::*members[4] = {
      &MParametersCompensatorVelocity::Delay, &MParametersCompensatorVelocity::TanAlfa0,
      &MParametersCompensatorVelocity::SlopeX, &MParametersCompensatorVelocity::SlopeXdZ};
  for (int i = 0; i < 4; ++i) {
    MParametersCompensatorVelocity moved = s;
    // The formula is linear in each single parameter, so the quotient has no truncation error and
    // only rounding is left, far below the tolerance of 1e-4.
    const double h = 1e-6;
    moved.*members[i] += h;
    EXPECT_NEAR(g[i], (moved.GetDelay(p) - s.GetDelay(p)) / h, 1e-4) << i;
  }

  // The sevens mark entries that are not written. Formula 4 fills in 1 for Delay and the capture
  // time for Slope, and leaves entry 2 alone, so a caller must not read that one as a derivative.
  // A default set instead writes zeros into all four.
  double untouched[4] = {7, 7, 7, 7};
  Set(4).GetDelayGradient(Point(0, 0, 0.25), untouched);
  EXPECT_EQ(untouched[0], 1.0);
  EXPECT_EQ(untouched[1], 0.25);
  EXPECT_EQ(untouched[2], 7.0);
  double zeros[4] = {7, 7, 7, 7};
  MParametersCompensatorVelocity().GetDelayGradient(p, zeros);
  for (double z : zeros) EXPECT_EQ(z, 0.0);
}

// The filer has only a writing side here, and only a reading side in ReadFrom, so each helper
// exercises one direction.
std::vector<std::uint8_t> Written(const MParametersCompensatorVelocity& s) {
  TestOutFiler out;
  MFiler filer(nullptr, &out);
  EXPECT_TRUE(s.WriteImp(filer));
  return out.Bytes();
}

// The reader is given the vector's own memory and its exact size, so a record cut short meets the
// end of the data and the read reports failure.
bool ReadFrom(const std::vector<std::uint8_t>& bytes, MParametersCompensatorVelocity& s) {
  IInFilerStreamBinary in(bytes.data(), bytes.size());
  MFiler filer(&in, nullptr);
  return s.ReadImp(filer);
}

// Version 4 drops Center, which formulas 1 and 2 need: a set with another Center than the
// default (0, 200) is written as version 3, the newest that holds it.
TEST(ParametersCompensatorVelocity, BinaryFormKeepsTheCentreInTheVersionThatHoldsIt) {
  // Differs from Set(1) in Center alone, so the version byte of the two rows can depend on nothing
  // else.
  MParametersCompensatorVelocity atDefault = Set(1);
  atDefault.Center = MPoint2D(0.0, 200.0);
  const struct {
    const char* name;
    MParametersCompensatorVelocity set;
    ScanBytes bytes;
  } rows[] = {
      {"default centre: version 4", atDefault,
       ScanBytes().Byte(4).Long(1).Double(0.001).Double(0.5).Double(2.0).Double(0.25).Double(0.1)},
      {"another centre: version 3", Set(1),
       ScanBytes().Byte(3).Long(1).Double(0.001).Double(0.5).Byte(1).Double(10.0).Double(100.0)
           .Double(2.0).Double(0.25).Double(0.1)},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Written(row.set), row.bytes.bytes);
    // Starts with the default centre (0, 200). The version 4 bytes carry no centre, so the
    // comparison below holds for that row only because of this starting value.
    MParametersCompensatorVelocity r;
    ASSERT_TRUE(ReadFrom(row.bytes.bytes, r));
    EXPECT_EQ(r.Center.x, row.set.Center.x);
    EXPECT_EQ(r.Center.y, row.set.Center.y);
    EXPECT_EQ(r.TanAlfa0, 0.1);
    // Exact equality is right here: the doubles are stored whole, so the same formula gets the
    // same inputs.
    EXPECT_EQ(r.GetDelay(Point(12.0, 90.0)), row.set.GetDelay(Point(12.0, 90.0)));
  }
}

TEST(ParametersCompensatorVelocity, BinaryVersionFourLeavesTheCentreOut) {
  const ScanBytes v4 =
      ScanBytes().Byte(4).Long(3).Double(0.001).Double(0.5).Double(2.0).Double(0.25).Double(0.1);
  MParametersCompensatorVelocity r;
  // Values no other set uses. They must survive the read, which means that reading version 4 into
  // a used object keeps that object's old centre.
  r.Center = MPoint2D(-1.0, -2.0);
  ASSERT_TRUE(ReadFrom(v4.bytes, r));
  EXPECT_EQ(r.Formula, 3);
  EXPECT_EQ(r.TanAlfa0, 0.1);
  EXPECT_EQ(r.Center.x, -1.0);
  EXPECT_EQ(r.Center.y, -2.0);
}

TEST(ParametersCompensatorVelocity, OlderBinaryVersions) {
  // Version 1: no formula (it becomes 1), Delay, Slope, Center (a point record: version byte 1,
  // x, z); the other gains become 0.
  const ScanBytes v1 =
      ScanBytes().Byte(1).Double(0.002).Double(0.7).Byte(1).Double(5.0).Double(150.0);
  // Starts from Set(3), where SlopeX is 2 and TanAlfa0 is 0.1, so the zeros checked below can only
  // come from the read itself.
  MParametersCompensatorVelocity r = Set(3);
  ASSERT_TRUE(ReadFrom(v1.bytes, r));
  EXPECT_EQ(r.Formula, 1);
  EXPECT_EQ(r.Delay, 0.002);
  EXPECT_EQ(r.Slope, 0.7);
  EXPECT_EQ(r.Center.x, 5.0);
  EXPECT_EQ(r.Center.y, 150.0);
  EXPECT_EQ(r.SlopeX, 0.0);
  EXPECT_EQ(r.TanAlfa0, 0.0);

  // The numbers 1 to 7 follow the stored order: Delay, Slope, Center x and y, SlopeX, SlopeXdZ,
  // TanAlfa0. The byte 1 before the 3 is the version of the point record.
  const ScanBytes v3 = ScanBytes().Byte(3).Long(3).Double(1).Double(2).Byte(1).Double(3).Double(4)
                       .Double(5).Double(6).Double(7);
  ASSERT_TRUE(ReadFrom(v3.bytes, r));
  EXPECT_EQ(r.Center.y, 4.0);
  EXPECT_EQ(r.SlopeX, 5.0);
  EXPECT_EQ(r.TanAlfa0, 7.0);

  MParametersCompensatorVelocity untouched = Set(2);
  // Versions 0 and 5 are refused before a field changes: had the reader gone on, the 9 would have
  // ended up in Formula.
  for (BYTE version : {0, 5}) {
    EXPECT_FALSE(ReadFrom(ScanBytes().Byte(version).Long(9).bytes, untouched)) << int(version);
    EXPECT_EQ(untouched.Formula, 2);
  }
  // A known version whose data ends after Delay fails as well. What the object holds after that is
  // not checked, so it should not be relied on.
  EXPECT_FALSE(ReadFrom(ScanBytes().Byte(4).Long(3).Double(1).bytes, untouched)) << "cut short";
}

std::string FileText(const char16_t* path) {
  // MapPath turns the Windows path into one of the host. Binary mode keeps the \r\n that the
  // expected texts contain. A file that cannot be opened gives an empty text.
  std::ifstream in(platform::MapPath(std::u16string_view(path)), std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class SvcFile : public testing::Test {
 protected:
  void SetUp() override {
    // The folder has to exist before a filer can create the file in it; an existing folder is no
    // error.
    std::filesystem::create_directories(platform::MapPath(std::u16string_view(u"C:\\Q")));
  }
  // The filer is a local object, so it is gone by the time a test looks at the text or opens the
  // file for reading.
  static bool Write(const MVelocityInfo* info) {
    IOutFilerTaggedAscii out{MString(kPath)};
    MFilerTagged filer(nullptr, &out);
    return WriteVelocityInfo(filer, info);
  }
  // With a null pointer the read creates an object of the kind named in the file, which the caller
  // then owns. With an object already there, the file must be of that object's kind.
  static bool Read(MVelocityInfo*& info) {
    IInFilerTaggedAsciiSeq in{MString(kPath)};
    MFilerTagged filer(&in, nullptr);
    return ReadVelocityInfo(filer, info);
  }
  static constexpr const TCHAR* kPath = _T("C:\\Q\\L1-S7-201103031405.svc");
};

TEST_F(SvcFile, SingleChannelFileHoldsTheDocumentedLines) {
  MParametersCompensatorVelocity set;
  set.Formula = 4;
  set.Delay = 0.5;
  set.Slope = -0.25;
  MVelocityInfoVinta info(set);
  ASSERT_TRUE(Write(&info));
  // Only the beginning and the end of the text are compared; the contents of the calibration map
  // in between are left open.
  const std::string expected =
      "Type: 1\r\n"
      "BEGIN GROUP: VelocityInfo Vinta\r\n"
      "\tVersion: 2\r\n"
      "\tBEGIN GROUP: CalibrationMap\r\n";
  const std::string text = FileText(u"C:\\Q\\L1-S7-201103031405.svc");
  ASSERT_EQ(text.substr(0, expected.size()), expected);
  // Each group indents its lines by one more tab, and doubles have 15 decimals and an exponent of
  // three digits. Center is absent, as it has its default value and version 4 is written.
  const std::string parameters =
      "\tVersion: 2\r\n"
      "\tBEGIN GROUP: Parameters Compensator Velocity\r\n"
      "\t\tVersion: 4\r\n"
      "\t\tFormula: 4\r\n"
      "\t\tDelay: 5.000000000000000e-001\r\n"
      "\t\tSlope: -2.500000000000000e-001\r\n"
      "\t\tSlopeX: 0.000000000000000e+000\r\n"
      "\t\tSlopeXdZ: 0.000000000000000e+000\r\n"
      "\t\tTanAlfa0: 0.000000000000000e+000\r\n"
      "\tEND GROUP\r\n"
      "END GROUP\r\n";
  // Without this check a shorter text would make the unsigned subtraction below wrap round, and
  // substr would throw.
  ASSERT_GE(text.size(), parameters.size());
  EXPECT_EQ(text.substr(text.size() - parameters.size()), parameters);

  MVelocityInfo* read = nullptr;
  ASSERT_TRUE(Read(read));
  // Takes ownership at once, so a failing ASSERT further down does not leak the object.
  std::unique_ptr<MVelocityInfo> owned(read);
  // The kind has to be confirmed before the static_cast, which checks nothing itself.
  ASSERT_TRUE(read->IsKindOf(MVelocityInfoVinta::kDynClass));
  const auto* vinta = static_cast<MVelocityInfoVinta*>(read);
  EXPECT_EQ(vinta->GetCompensator().Formula, 4);
  EXPECT_EQ(vinta->GetCompensator().Slope, -0.25);
  // The file has no Center; 200 is the value the new object began with.
  EXPECT_EQ(vinta->GetCompensator().Center.y, 200.0);
}

// A Center other than the default is kept as version 3 keeps it, "Center" after "Slope".
TEST_F(SvcFile, ANonDefaultCentreIsWrittenAsVersionThree) {
  MParametersCompensatorVelocity set;
  set.Formula = 1;
  set.Slope = 0.5;
  set.Center = MPoint2D(1.5, 250.0);
  MVelocityInfoVinta info(set);
  ASSERT_TRUE(Write(&info));
  // Center becomes a group of its own, one tab deeper, with the members X and Y. As in the binary
  // form it stands between Slope and SlopeX.
  const std::string parameters =
      "\tBEGIN GROUP: Parameters Compensator Velocity\r\n"
      "\t\tVersion: 3\r\n"
      "\t\tFormula: 1\r\n"
      "\t\tDelay: 0.000000000000000e+000\r\n"
      "\t\tSlope: 5.000000000000000e-001\r\n"
      "\t\tBEGIN GROUP: Center\r\n"
      "\t\t\tX: 1.500000000000000e+000\r\n"
      "\t\t\tY: 2.500000000000000e+002\r\n"
      "\t\tEND GROUP\r\n"
      "\t\tSlopeX: 0.000000000000000e+000\r\n"
      "\t\tSlopeXdZ: 0.000000000000000e+000\r\n"
      "\t\tTanAlfa0: 0.000000000000000e+000\r\n"
      "\tEND GROUP\r\n"
      "END GROUP\r\n";
  const std::string text = FileText(u"C:\\Q\\L1-S7-201103031405.svc");
  ASSERT_GE(text.size(), parameters.size());
  EXPECT_EQ(text.substr(text.size() - parameters.size()), parameters);
  MVelocityInfo* read = nullptr;
  ASSERT_TRUE(Read(read));
  std::unique_ptr<MVelocityInfo> owned(read);
  ASSERT_TRUE(read->IsKindOf(MVelocityInfoVinta::kDynClass));
  const MParametersCompensatorVelocity& r = static_cast<MVelocityInfoVinta*>(read)->GetCompensator();
  EXPECT_EQ(r.Center.x, 1.5);
  EXPECT_EQ(r.Center.y, 250.0);
}

TEST_F(SvcFile, BrioFileRoundTripsPerChannel) {
  MVelocityInfoBrio info;
  // Channels 0, 1 and 2 get formulas 3, 4 and 5, so the formula read back tells which entry was
  // chosen.
  for (int c = 0; c < 3; ++c) info.parameters[c] = Set(c + 3);
  info.calibrationMap.SetVersion(7);
  ASSERT_TRUE(Write(&info));

  MVelocityInfo* read = nullptr;
  ASSERT_TRUE(Read(read));
  std::unique_ptr<MVelocityInfo> owned(read);
  ASSERT_EQ(read->GetType(), 2);
  const auto* brio = static_cast<MVelocityInfoBrio*>(read);
  // The argument is a bit value and not an index: 1, 2 and 4 select entries 0, 1 and 2. The value
  // 8 belongs to none of them and falls back to entry 0, hence formula 3 again.
  EXPECT_EQ(brio->GetCompensator(1).Formula, 3);
  EXPECT_EQ(brio->GetCompensator(2).Formula, 4);
  EXPECT_EQ(brio->GetCompensator(4).Formula, 5);
  EXPECT_EQ(brio->GetCompensator(8).Formula, 3);
  EXPECT_EQ(brio->calibrationMap.GetVersion(), 7);

  // A non-null pointer asks for reading into this object, so the kind in the file, 2, conflicts
  // with it and the read fails.
  MVelocityInfo* vinta = new MVelocityInfoVinta();
  std::unique_ptr<MVelocityInfo> ownedVinta(vinta);
  EXPECT_FALSE(Read(vinta)) << "a Brio file does not go into a Vinta object";
}

TEST_F(SvcFile, UnknownKindsAreRefused) {
  {
    // The block ends the writing filer before Read opens the same file. Kind 3 is neither Vinta
    // (1) nor Brio (2).
    IOutFilerTaggedAscii out{MString(kPath)};
    MFilerTagged filer(nullptr, &out);
    ASSERT_TRUE(filer.WriteLong(MString(_T("Type")), 3));
  }
  MVelocityInfo* read = nullptr;
  EXPECT_FALSE(Read(read));
  // No object is left behind after a refusal, so there is nothing for the caller to delete.
  EXPECT_EQ(read, nullptr);

  // A base object (kind 0) would make a file no reader takes: it is refused, nothing written.
  MVelocityInfo base;
  EXPECT_FALSE(Write(&base));
  // The "Type: 3" from above is gone too: opening the file for writing emptied it, and the refused
  // object added nothing.
  EXPECT_EQ(FileText(u"C:\\Q\\L1-S7-201103031405.svc"), "");
  IOutFilerTaggedAscii out{MString(kPath)};
  MFilerTagged filer(nullptr, &out);
  EXPECT_FALSE(WriteVelocityInfo(filer, nullptr));
}

TEST(VelocityInfo, BinaryFormsAndClassRecords) {
  MVelocityInfoVinta info(Set(4));
  std::vector<unsigned char> buffer(512);
  IOutFilerStreamBinary out(buffer.data(), buffer.size());
  MFiler writer(nullptr, &out);
  ASSERT_TRUE(info.WriteImp(writer));
  EXPECT_EQ(buffer[0], 2);  // Vinta's version, then the base's
  EXPECT_EQ(buffer[1], 2);

  MVelocityInfoVinta read;
  // Limits the reader to the bytes really written, not to the whole buffer of 512.
  IInFilerStreamBinary in(buffer.data(), out.GetPosition());
  MFiler reader(&in, nullptr);
  ASSERT_TRUE(read.ReadImp(reader));
  EXPECT_EQ(read.parameters.Formula, 4);
  EXPECT_EQ(read.parameters.Slope, 0.5);

  // One above the version just written, with the rest of the bytes unchanged, so the refusal is
  // due to this byte alone.
  buffer[0] = 3;
  IInFilerStreamBinary bad(buffer.data(), out.GetPosition());
  MFiler badReader(&bad, nullptr);
  EXPECT_FALSE(read.ReadImp(badReader));

  // Clone returns a new object that the caller must delete. It keeps its class, so it counts as
  // the base kind but not as Brio, and it carries the parameters along.
  std::unique_ptr<MDynObject> clone(info.Clone());
  ASSERT_TRUE(clone->IsKindOf(MVelocityInfo::kDynClass));
  EXPECT_FALSE(clone->IsKindOf(MVelocityInfoBrio::kDynClass));
  EXPECT_EQ(static_cast<MVelocityInfoVinta*>(clone.get())->parameters.Slope, 0.5);
}

}  // namespace
