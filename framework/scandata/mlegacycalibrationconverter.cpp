/*
 * Reads older binary scanner calibrations into m_scanner and writes the present calibration as
 * version 11. ReadLegacy collects a grid, a perspective and a transform per channel, then the
 * scanner settings, and has GridToMap turn each grid into a map by fitting sampled pairs of pixel
 * and position. m_scanner changes only after all channels have been converted, so data that cannot
 * be read or fitted leaves it as it was. WriteVersion11 goes the other way through MapToGrid and
 * completes all grids before it writes anything. Grid and map have different origins, so both
 * directions carry the temperature matrix over between the two frames.
 */
#include "framework/scandata/mlegacycalibrationconverter.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "framework/core/mexception.h"
#include "framework/core/mstring.h"
#include "framework/math/debugprintf.h"
#include "framework/math/marray.h"
#include "framework/math/mmatrix.h"
#include "framework/math/mtransformaffine.h"
#include "framework/scandata/mcalibrationevaluator.h"
#include "framework/scandata/mcalibrationevaluatorinverse.h"
#include "framework/scandata/mcalibrationgridevaluator.h"
#include "framework/scandata/mcalibratorupdategrid.h"
#include "framework/scandata/mcalibratorupdatenurbs.h"
#include "framework/scandata/mfgprofile.h"
#include "framework/scandata/mfieldofview.h"
#include "framework/scandata/mparameterscompensatortemperature.h"
#include "framework/scandata/mquorinscanner.h"

namespace {

constexpr const TCHAR* kConverterClass = _T("MLegacyCalibrationConverter");
// The line window for files that hold none: the oldest version 1 layout, and a version 2 file with
// one channel whose transform cannot be read.
constexpr LONG kDefaultFirstLine = 22;
constexpr LONG kDefaultNumActiveLine = 286;
// The digital sensors: 1280 columns (v) and 1024 rows (u).
constexpr double kSensorColumns = 1280.0;
constexpr double kSensorRows = 1024.0;
constexpr double kAnalogMaxU = 752.0;
constexpr double kAnalogMaxV = 568.0;
constexpr double kUncompensated = -273.15;

// What the file stores for one channel. The initial transform stays in use for the oldest version
// 1 layout, which has none to read.
struct LegacyChannel {
  MCalibrationMapGrid grid;
  MPerspective perspective;
  MTransform3D transform{true};
};

// Decides the pixel pitch in SensorOf and the pixel limits in PixelLimits. Type 24 lies between
// the two ranges and is not included.
bool IsDigitalType(LONG type) { return type == 3 || (type >= 19 && type <= 23) || (type >= 25 && type <= 33); }

// The field of view is a 2D box in the x-z plane, so its y holds the scanner's z.
double ZExtent(const MCalibrationMapGrid& grid) {
  const MFieldOfView fov = grid.GetFieldOfView(0);
  return fov.Max.y - fov.Min.y;
}

MPoint3D Applied(const MTransform3D& t, MPoint3D p) {
  t.Transform(p);
  return p;
}

MPoint2D BoxCenter(const MBoundingBox2D& box) {
  return MPoint2D((box.Min.x + box.Max.x) / 2.0, (box.Min.y + box.Max.y) / 2.0);
}

// 4 x 4 matrices as plain row-major arrays for the temperature matrices.
struct Matrix4 {
  double m[4][4] = {};
};

Matrix4 Identity4() {
  Matrix4 r;
  for (int i = 0; i < 4; ++i) r.m[i][i] = 1.0;
  return r;
}

Matrix4 FromTransform(const MTransform3D& t) {
  Matrix4 r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) r.m[i][j] = t(i, j);
  return r;
}

Matrix4 Product(const Matrix4& a, const Matrix4& b) {
  Matrix4 r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      for (int k = 0; k < 4; ++k) r.m[i][j] += a.m[i][k] * b.m[k][j];
  return r;
}

// The parameters' matrix with the last row (0, 0, 0, 1), plus the identity.
Matrix4 IdentityPlus(const MParametersCompensatorTemperature& t) {
  Matrix4 r = Identity4();
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 4; ++j) r.m[i][j] += t(i, j);
  return r;
}

// left * (I + T) * right - I into the first three rows of out's matrix.
void ConjugateTemperature(const MParametersCompensatorTemperature& in, const MTransform3D& left,
                          const MTransform3D& right, MParametersCompensatorTemperature& out) {
  // The identity is added before multiplying and taken off afterwards, because the parameters hold
  // only the deviation from it. With a left shift of +5 and a right shift of -5 in x, a deviation
  // of 0.01 in (0, 0) stays, and (0, 3) becomes 5 - 1.01 * 5 = -0.05. A zero matrix stays zero
  // when left and right are inverses.
  const Matrix4 a = Product(Product(FromTransform(left), IdentityPlus(in)), FromTransform(right));
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 4; ++j) out(i, j) = a.m[i][j] - (i == j ? 1.0 : 0.0);
  out.SetReferenceTemperature(in.GetReferenceTemperature());
}

// Reads the scanner settings of versions 1 to 11 that follow the channels.
class LegacySettingsReader {
 public:
  LegacySettingsReader(MFiler& filer, int version, MScannerProperties& properties)
      : m_filer(filer), m_version(version), m_p(properties) {}

  // The fields carry no tags, so the order of these lines is the file layout. Each read stands
  // before "&& ok" and therefore still runs after an earlier failure.
  bool Read(bool lineWindowDefaults) {
    bool ok = true;
    if (m_version >= 2) ok = ReadLineWindow(lineWindowDefaults) && ok;
    if (m_version >= 3) ok = ReadAutoJoint() && ok;
    if (m_version >= 4) ok = ReadLong([this](LONG v) { m_p.SetLaserType(v); }) && ok;
    // A frame rate of zero or less is consumed but not stored, so the property keeps its value.
    if (m_version >= 5) ok = ReadLong([this](LONG v) { if (v > 0) m_p.SetFrameRate(v); }) && ok;
    if (m_version >= 6) ok = ReadFGProfile() && ok;
    if (m_version >= 7) ok = ReadLong([this](LONG v) { m_p.SetLensType(v); }) && ok;
    if (m_version >= 8) ok = ReadSerial() && ok;
    if (m_version >= 9) {
      ok = ReadLong([this](LONG v) { m_p.SetOrientation(v); }) && ok;
      bool noiseReduction = false;
      const bool read = m_filer.ReadBool(&noiseReduction);
      if (read) m_p.SetNoiseReduction(noiseReduction);
      ok = read && ok;
    } else {
      // Versions below 9 store neither value, so both are derived from the types set so far. Laser
      // type 2 on scanner type 2 switches noise reduction on, and lens type 1 in addition gives
      // orientation 1. This has to follow ReadFGProfile, which may have changed the scanner type
      // to 3 and so rules out both.
      const bool nr = m_p.GetLaserType() == 2 && m_p.GetScannerType() == 2;
      m_p.SetNoiseReduction(nr);
      m_p.SetOrientation(nr && m_p.GetLensType() == 1 ? 1 : 0);
    }
    return ok;
  }

 private:
  template <class F>
  bool ReadLong(F take) {
    LONG v = 0;
    if (!m_filer.ReadLong(&v)) return false;
    take(v);
    return true;
  }

  bool ReadLineWindow(bool useDefaults) {
    // Consumes nothing from the filer, so the next field is read from the present position.
    if (useDefaults) {
      m_p.SetFirstLine(kDefaultFirstLine);
      m_p.SetNumActiveLine(kDefaultNumActiveLine);
      return true;
    }
    LONG first = 0, count = 0;
    const bool ok = m_filer.ReadLong(&first);
    const bool ok2 = m_filer.ReadLong(&count);
    // Both numbers are read before either is stored, so the window changes as a pair or not at
    // all.
    if (ok && ok2) {
      m_p.SetFirstLine(first);
      m_p.SetNumActiveLine(count);
    }
    return ok && ok2;
  }

  bool ReadAutoJoint() {
    MTransform3D t(true);
    bool has = false;
    const bool ok = t.ReadBinary(m_filer);
    const bool ok2 = m_filer.ReadBool(&has);
    // The transform is in the file even when the flag behind it is false, so it has to be read in
    // any case and is dropped then.
    if (ok && ok2 && has) m_p.SetAutoJoint(t);
    return ok && ok2;
  }

  bool ReadFGProfile() {
    MFGProfile profile;
    if (!profile.ReadBinary(m_filer)) return false;
    m_p.SetFGProfile(profile);
    if (profile.GetType() == 2) m_p.SetScannerType(3);
    return true;
  }

  bool ReadSerial() {
    MString serial;
    if (!serial.ReadBinary(m_filer)) return false;
    m_p.SetSerial(serial);
    return true;
  }

  MFiler& m_filer;
  int m_version;
  MScannerProperties& m_p;
};

// The part of a version-10 channel that later versions dropped.
bool SkipVersion10Extras(MFiler& filer) {
  BYTE b = 0;
  LONG l = 0;
  MAffineTransform3D affine;
  bool ok = filer.ReadByte(&b);
  ok = filer.ReadLong(&l) && ok;
  ok = affine.ReadBinary(filer) && ok;
  return ok;
}

// With onlyMissing the grid just fills gaps: an unset GUID, empty texts, a sigma within 1e-12 of
// zero. Version 12 needs this because it has properties of its own; for earlier versions all four
// values come from the grid.
void TakeFromGrid(const MCalibrationMapGrid& grid, MScannerProperties& p, bool onlyMissing) {
  if (!onlyMissing || !p.GetGuid().IsSet()) p.SetGuid(grid.GetGuid());
  if (!onlyMissing || p.GetInfo().GetLength() == 0) p.SetInfo(grid.GetInfo());
  if (!onlyMissing || std::fabs(p.GetSigma()) <= 1e-12) p.SetSigma(grid.GetSigma());
  if (!onlyMissing || p.GetUpdateInfo().GetLength() == 0) p.SetUpdateInfo(grid.GetUpdateInfo());
}

}  // namespace

bool MLegacyCalibrationConverter::ReadLegacy(MFiler& filer, int version) {
  // Raised errors end as false as well, so callers have only the result to test.
  try {
    LONG n = 0;
    if (!filer.ReadLong(&n)) return false;
    bool ok = true;
    bool lineWindowDefaults = false;
    double zExtent = 0.0;
    LegacyChannel channels[3];
    MScannerProperties p;

    if (n == 1 || n == 3) {
      for (int i = 0; i < n; ++i) {
        LegacyChannel& c = channels[i];
        ok = c.grid.ReadBinary(filer) && ok;
        ok = c.perspective.ReadBinary(filer) && ok;
        if (!c.transform.ReadBinary(filer)) {
          c.transform.SetIdentity();
          // The one case in which a failed transform read is accepted: the identity takes its
          // place, and the line window comes from the defaults instead of the file. Otherwise the
          // failure refuses the file.
          if (version == 2 && n == 1) {
            lineWindowDefaults = true;
          } else {
            ok = false;
          }
        }
        if (version == 10) ok = SkipVersion10Extras(filer) && ok;
        // Measures grids only while everything has been read without failure. The inner loop
        // visits earlier channels again, which does not alter a maximum.
        if (ok) {
          for (int g = 0; g <= i; ++g) zExtent = std::max(zExtent, ZExtent(channels[g].grid));
        }
      }
    } else {
      if (version != 1) return false;
      // The four bytes were the grid's version byte and the low three bytes of its line count.
      BYTE high = 0;
      if (!filer.ReadByte(&high)) return false;
      // Unsigned, so that the shift to the right brings in zeros. For n = 0x00012C01 and high = 0
      // the grid version is 0x01 and the line count 0x12C = 300; high supplies the top byte of the
      // count.
      const auto raw = static_cast<ULONG>(n);
      const int gridVersion = static_cast<int>(raw & 0xFFu);
      const auto lines = static_cast<LONG>((raw >> 8) | (static_cast<ULONG>(high) << 24));
      ok = channels[0].grid.ReadBinaryLegacy(filer, gridVersion, lines) && ok;
      ok = channels[0].perspective.ReadBinary(filer) && ok;
      // Until here n held grid bytes; the code below uses it as the channel count.
      n = 1;
      // Set here because LegacySettingsReader handles the line window only from version 2 on.
      p.SetFirstLine(kDefaultFirstLine);
      p.SetNumActiveLine(kDefaultNumActiveLine);
      zExtent = std::max(0.0, ZExtent(channels[0].grid));
    }

    if (version == 12) {
      ok = p.ReadBinary(filer) && ok;
      TakeFromGrid(channels[0].grid, p, true);
    } else {
      // Three channels give type 2. For a single channel the z extent decides: 18 gives type 0,
      // while 20 or more gives type 1. This must precede the settings reader, which tests the type
      // and may replace it.
      p.SetScannerType(n == 3 ? 2 : (zExtent < 20.0 ? 0 : 1));
      TakeFromGrid(channels[0].grid, p, false);
      ok = LegacySettingsReader(filer, version, p).Read(lineWindowDefaults) && ok;
    }
    if (!ok) return false;

    MCalibrationMap maps[3];
    for (int i = 0; i < n; ++i) {
      LegacyChannel& c = channels[i];
      maps[i].SetLaser2Scanner(c.transform);
      // The grid is cropped and then grown ten times before GridToMap gets it, which gives up when
      // a corner of the field of view cannot be located in the grid.
      c.grid.CropToFieldOfView();
      for (int k = 0; k < 10; ++k) c.grid.Extend();
      if (!GridToMap(c.grid, c.perspective, maps[i], p)) {
        DebugPrintf(_T("Error\n"));
        return false;
      }
    }
    m_scanner.SetChannelCount(n);
    m_scanner.SetProperties(p);
    for (int i = 0; i < n; ++i) m_scanner.SetCalibrationMap(i, maps[i]);
    return true;
  } catch (const MException&) {
    return false;
  } catch (const std::exception&) {
    return false;
  }
}

void MLegacyCalibrationConverter::DefaultMappings(const MScannerProperties& properties,
                                                  MMapping2D& xzMapping, MMapping1D& yMapping) {
  const LONG type = properties.GetScannerType();
  // Types 3 and 20 count only at frame rate 80, the others at any rate. Type 3 at 80 gets 3 by 9
  // and 40 by 1, but at 60 it gets 3 by 3 and 1 by 1. Scanner type and frame rate must therefore
  // be final before GridToMap is called.
  const bool fast = ((type == 3 || type == 20) && properties.GetFrameRate() == 80) || type == 22 ||
                    type == 23 || type == 26 || type == 28 || type == 30;
  if (type == 29) {
    xzMapping = MMapping2D(9, 9);
    yMapping = MMapping1D(40, 1);
  } else if (fast) {
    xzMapping = MMapping2D(3, 9);
    yMapping = MMapping1D(40, 1);
  } else {
    xzMapping = MMapping2D(3, 3);
    yMapping = MMapping1D(1, 1);
  }
}

namespace {

// Pixel pitch (first and second pixel coordinate, millimetres) and the sign of the pinhole's y.
struct SensorConstants {
  double pitchU;
  double pitchV;
  double sign;
};

SensorConstants SensorOf(const MScannerProperties& p) {
  if (IsDigitalType(p.GetScannerType())) {
    // Orientation affects the sign for digital types only; the others use -1 throughout.
    return {0.0052, 0.0052, p.GetOrientation() == 1 ? 1.0 : -1.0};
  }
  return {0.0086, 0.0083, -1.0};
}

// Row 3 is left out because it is the homogeneous row of the 4 x 3 matrices used here.
double ColumnNorm(const MMatrixDense& m, int column) {
  return std::sqrt(m(0, column) * m(0, column) + m(1, column) * m(1, column) +
                   m(2, column) * m(2, column));
}

// Takes d by value, so a caller can pass an element of m itself and the divisor stays the same
// while that element changes.
void DivideBy(MMatrixDense& m, double d) {
  for (int i = 0; i < m.GetRows(); ++i)
    for (int j = 0; j < m.GetCols(); ++j) m(i, j) /= d;
}

}  // namespace

void MLegacyCalibrationConverter::ComputePinhole(const MPerspective& perspective,
                                                 const MTransform3D& reference,
                                                 const MScannerProperties& properties,
                                                 MPoint3D& pinhole) {
  const SensorConstants sensor = SensorOf(properties);
  // A = X^-1 Rf with X the rotation of Rf: a pure translation.
  MTransform3D x = reference;
  x.SetTranslation(0.0, 0.0, 0.0);
  x.Invert();
  const MTransform3D a = Multiply(x, reference);
  MTransform3D aInverse = a;
  aInverse.Invert();
  MPoint2D center;
  perspective.PlaneToPixel(Applied(aInverse, MPoint3D(0, 0, 0)), center);

  MMatrixDense k(3, 3);
  k.SetZero();
  // k turns pixels into millimetres from the centre pixel: with a pitch of 0.0052 and center.x =
  // 500, pixel 600 gives 3.12 - 2.6 = 0.52. It is inverted below, so that g takes sensor
  // millimetres to the plane.
  k(0, 0) = sensor.pitchU;
  k(0, 2) = -sensor.pitchU * center.x;
  k(1, 1) = sensor.pitchV;
  k(1, 2) = -sensor.pitchV * center.y;
  k(2, 2) = 1.0;
  k.InvertSVD();
  MMatrixDense g = perspective.GetMatrix() * k;
  // A homogeneous matrix is fixed only up to a factor; this scales the element (3, 2) to 1.
  DivideBy(g, g(3, 2));

  const double n = std::sqrt(g(3, 0) * g(3, 0) + g(3, 1) * g(3, 1));
  // The angle is chosen so that g * rzT has a zero in (3, 0). For a last row starting with 3, 4
  // this gives n = 5, cs = 0.8, sn = 0.6, and the new elements 3 * 0.8 - 4 * 0.6 = 0 and 3 * 0.6 +
  // 4 * 0.8 = 5. Changing both signs below keeps the zero.
  double cs = g(3, 1) / n, sn = g(3, 0) / n;
  if (cs < 0) {
    cs = -cs;
    sn = -sn;
  }
  MMatrixDense rzT(3, 3);  // the transpose of the rotation about z by (cs, sn)
  rzT.SetZero();
  rzT(0, 0) = cs;
  rzT(0, 1) = sn;
  rzT(1, 0) = -sn;
  rzT(1, 1) = cs;
  rzT(2, 2) = 1.0;
  MMatrixDense g2 = g * rzT;
  DivideBy(g2, g2(3, 2));

  const double v = ColumnNorm(g2, 0);
  const MPoint3D e0(g2(0, 0) / v, g2(1, 0) / v, g2(2, 0) / v);
  const double w = g2(3, 1);
  // Moves the origin to the point given by column 2, then splits column 1 into t along e0 and zl
  // perpendicular to it. With these m is g2 in a frame of the plane itself, which is why its row 1
  // stays zero.
  const MPoint3D y(g2(0, 1) - w * g2(0, 2), g2(1, 1) - w * g2(1, 2), g2(2, 1) - w * g2(2, 2));
  const double t = y.Dot(e0);
  const double zl = (y - t * e0).Norm();

  MMatrixDense m(4, 3);
  m.SetZero();
  m(0, 0) = v;
  m(0, 1) = t;
  m(2, 1) = zl;
  m(3, 1) = w;
  m(3, 2) = 1.0;
  m.InvertSVD();  // 3 x 4

  const double a0 = std::fabs(m(0, 0)), a1 = std::fabs(m(1, 2)), a2 = std::fabs(m(2, 2));
  const double r = a1 / a0;
  // The roots are real for a0 <= r <= 1 with a0 below 1, since q2 * q2 equals (1 - r * r) / (1 -
  // a0 * a0). For a0 = 0.5 and r = 0.8 that is 0.36 / 0.75 = 0.48, and h is the root of 0.52.
  const double ww = std::sqrt((a0 + 1.0) * (1.0 - r * r) / (1.0 - a0));
  const double q1 = ww / a2;
  const double q2 = ww / (a0 + 1.0);
  const double h = std::sqrt(1.0 - q2 * q2);
  MPoint3D p(m(0, 2) / a2 / m(0, 0), h * q1, -q1 * q2);
  if (m(2, 2) < 0) p = -p;
  // The roots leave open on which side of the plane the pinhole lies; the sensor's sign settles
  // it. It has to come after the negation above, which changes y too.
  if (sensor.sign * p.y < 0) p.y = -p.y;
  pinhole = Applied(aInverse, p);
}

namespace {

// The pixel box of the map after widening the corners' pixels by 3, limited to the sensor.
MBoundingBox2D PixelLimits(double minU, double minV, double maxU, double maxV,
                           const MScannerProperties& p) {
  // Rounds outwards after widening: a minimum of 100.4 becomes 97 and a maximum of 200.2 becomes
  // 204.
  minU = std::floor(minU - 3.0);
  minV = std::floor(minV - 3.0);
  maxU = std::ceil(maxU + 3.0);
  maxV = std::ceil(maxV + 3.0);
  double loU = 0.0, loV = 0.0, hiU = kAnalogMaxU, hiV = kAnalogMaxV;
  if (IsDigitalType(p.GetScannerType())) {
    MFGProfile profile;
    p.GetFGProfile(profile);
    const MDeviceInfoDigitalChannel& ch = profile.GetDeviceInfoKeskD().GetChannelSettings();
    const double x1 = ch.VideoWin_x1, y1 = ch.VideoWin_y1, w = ch.VideoWin_W, h = ch.VideoWin_H;
    if (p.GetOrientation() == 1) {
      // Orientation 1 mirrors the window on both axes. With y1 = 100 and h = 800 the rows run from
      // 1024 - 800 - 100 = 124 to 1024 - 100 = 924. The window's y belongs to u and its x to v.
      loU = kSensorRows - h - y1;
      loV = kSensorColumns - w - x1;
      hiU = kSensorRows - y1;
      hiV = kSensorColumns - x1;
    } else {
      loU = y1;
      loV = x1;
      hiU = y1 + h;
      hiV = x1 + w;
    }
    // A window reaching beyond the sensor has no pixels there.
    loU = std::max(loU, 0.0);
    loV = std::max(loV, 0.0);
    hiU = std::min(hiU, kSensorRows);
    hiV = std::min(hiV, kSensorColumns);
  }
  return MBoundingBox2D(MPoint2D(std::max(minU, loU), std::max(minV, loV)),
                        MPoint2D(std::min(maxU, hiU), std::min(maxV, hiV)));
}

// The pixels of the corners of the grid's field of view 0; false when one cannot be located.
bool CornerPixels(const MCalibrationMap& map, const MCalibrationMapGrid& grid,
                  MBoundingBox2D& pixels) {
  MCalibrationGridInverse inverse(&map, &grid);
  const MFieldOfView fov = grid.GetFieldOfView(0);
  double minU = HUGE_VAL, minV = HUGE_VAL, maxU = -HUGE_VAL, maxV = -HUGE_VAL;
  for (int i = 0; i < 4; ++i) {
    // Bit 0 of i picks the x side and bit 1 the z side, so i = 2 is the corner of smallest x and
    // largest z. Locate then changes corner in place, and the pixel is computed from the changed
    // point.
    MPoint2D corner((i & 1) ? fov.Max.x : fov.Min.x, (i & 2) ? fov.Max.y : fov.Min.y);
    MPoint2D pixel;
    if (!inverse.Locate(corner)) return false;
    if (!map.GetPerspective().PlaneToPixel(MPoint3D(corner.x, 0.0, corner.y), pixel)) {
      return false;
    }
    minU = std::min(minU, pixel.x);
    maxU = std::max(maxU, pixel.x);
    minV = std::min(minV, pixel.y);
    maxV = std::max(maxV, pixel.y);
  }
  pixels = MBoundingBox2D(MPoint2D(minU, minV), MPoint2D(maxU, maxV));
  return true;
}

// Pixels every 5 over the map's pixel box with their grid positions (in the map's frame before
// the reference transform), for the fit.
void SamplePairs(const MCalibrationMap& map, const MCalibrationMapGrid& grid,
                 const MTransform3D& refInverse, MArray<MPoint2D>& pixels,
                 MArray<MPoint3D>& points) {
  pixels.SetGrowBy(10000);
  points.SetGrowBy(100000);
  MCalibrationGridEvaluator evaluator(&map, &grid, 0);
  if (!evaluator.Build()) return;
  const MFieldOfView fov = grid.GetFieldOfView(0);
  const MPoint2D center = BoxCenter(grid.GetFieldOfViewBox());
  const MBoundingBox2D& box = map.GetFieldOfViewUV();
  for (double u = box.Min.x; u <= box.Max.x; u += 5.0) {
    for (double v = box.Min.y; v <= box.Max.y; v += 5.0) {
      MPoint2D p;
      if (!map.GetPerspective().PixelToPlane(MPoint2D(u, v), p)) continue;
      // Locate replaces p by its position in the grid, and that position is what the field of view
      // is tested against; the order of the two tests matters.
      if (!evaluator.Locate(p) || !fov.Contains(p)) continue;
      // Both arrays grow together, so equal indices belong to the same sample. With a centre of
      // (10, 200), p = (12, 195) becomes (2, 0, -5) before refInverse shifts it.
      pixels.Add(MPoint2D(u, v));
      points.Add(Applied(refInverse, MPoint3D(p.x - center.x, 0.0, p.y - center.y)));
    }
  }
}

}  // namespace

bool MLegacyCalibrationConverter::GridToMap(const MCalibrationMapGrid& grid,
                                            const MPerspective& perspective, MCalibrationMap& map,
                                            const MScannerProperties& properties) {
  // The perspective must be in the map before CornerPixels and SamplePairs run, as both take it
  // from there.
  map.SetPerspective(perspective);
  map.SetSigma(grid.GetSigma());
  MMapping2D xz;
  MMapping1D y;
  DefaultMappings(properties, xz, y);
  map.SetXZMapping(xz);
  map.SetYMapping(y);

  MBoundingBox2D corners;
  if (!CornerPixels(map, grid, corners)) return false;

  const MFieldOfView fov = grid.GetFieldOfView(0);
  const MPoint2D fovCenter = BoxCenter(fov);
  // Recentred on zero: a z range of 100 to 300 becomes -100 to 100.
  map.SetFieldOfView(MFieldOfView(fov.Min - fovCenter, fov.Max - fovCenter));
  map.SetFieldOfViewUV(
      PixelLimits(corners.Min.x, corners.Min.y, corners.Max.x, corners.Max.y, properties));

  MPoint2D c = fovCenter;
  // Turns the centre into its place in the plane before the grid is applied. The reference
  // translation moves that point to the origin.
  MCalibrationGridInverse(&map, &grid).Locate(c);
  const MTransform3D ref = MTransform3D::Translation(-c.x, 0.0, -c.y);
  const MTransform3D refInverse = MTransform3D::Translation(c.x, 0.0, c.y);
  map.SetRefSystem(ref);

  MParametersCompensatorTemperature temperature;
  // MapToGrid passes the two transforms the other way round, which cancels this step and gives the
  // grid's matrix back.
  ConjugateTemperature(grid.GetTemperatureCompensation(), refInverse, ref, temperature);
  map.SetTemperature(temperature);

  MPoint3D pinhole;
  ComputePinhole(perspective, ref, properties, pinhole);
  map.SetPinhole(pinhole);

  MArray<MPoint2D> pixels;
  MArray<MPoint3D> points;
  SamplePairs(map, grid, refInverse, pixels, points);
  MCalibratorUpdateNurbs calibrator;
  // The calibrator works on its own copy, so everything set on the map has to be in place by now.
  // The copy comes back even when the code is not 0; ReadLegacy discards it then.
  calibrator.GetMap() = map;
  calibrator.SetPoints(pixels, points);
  const int code = calibrator.Run();
  map = calibrator.GetMap();
  return code == 0;
}

bool MLegacyCalibrationConverter::MapToGrid(const MCalibrationMap& map, MCalibrationMapGrid& grid) {
  const MFieldOfView& fov = map.GetFieldOfView();
  const double width = fov.Max.x - fov.Min.x;
  const double depth = fov.Max.y - fov.Min.y;
  // A width of 18 is sampled in steps of 1. A width of 100 takes steps of 4, which gives nX = 25
  // and 26 points per line.
  const double step = width < 20.0 ? 1.0 : 4.0;
  const double nXd = std::ceil(width / step), nZd = std::ceil(depth / step);
  // The grid's binary form holds at most kMaxLines lines; keep the lines as long.
  const double limit = MCalibrationMapGrid::kMaxLines - 1;
  // Checked as doubles, because converting a value too large for int is undefined. The negated
  // form refuses NaN as well.
  if (!(nXd >= 0.0 && nXd <= limit && nZd >= 0.0 && nZd <= limit)) return false;
  const int nX = static_cast<int>(nXd), nZ = static_cast<int>(nZd);

  grid.RenewGuid();
  grid.SetSigma(map.GetSigma());
  grid.SetFieldOfView(fov, 0);
  MParametersCompensatorTemperature temperature;
  MTransform3D refInverse = map.GetRefSystem();
  refInverse.Invert();
  ConjugateTemperature(map.GetTemperature(), map.GetRefSystem(), refInverse, temperature);
  grid.SetTemperatureCompensation(temperature);
  grid.SetSteps(step, step);
  grid.SetLoaded(true);

  MCalibrationEvaluatorInverse inverse(&map);
  MGridLines& gridLines = grid.GetGrid();
  MGridLines& xzLines = grid.GetXZ();
  gridLines.RemoveAll();
  xzLines.RemoveAll();
  gridLines.SetSize(nZ + 1);
  xzLines.SetSize(nZ + 1);
  for (int i = 0; i <= nZ; ++i) {
    MGridLine& g = gridLines.GetAt(i);
    MGridLine& xz = xzLines.GetAt(i);
    g.SetSize(nX + 1);
    xz.SetSize(nX + 1);
    for (int j = 0; j <= nX; ++j) {
      // The integer division keeps 0 among the positions: nX = 25 at step 4 runs from -12 * 4 =
      // -48 to 13 * 4 = 52.
      const double x = (j - nX / 2) * step, z = (i - nZ / 2) * step;
      MPoint2D pixel;
      inverse.Invert(MPoint3D(x, 0.0, z), pixel);
      xz[j] = MPoint2D(x, z);
      MPoint2D plane;
      map.GetPerspective().PixelToPlane(pixel, plane);
      // At equal indices xz holds the position and g the plane point that the perspective alone
      // gives for the same pixel; the difference is what the grid corrects.
      g[j] = plane;
    }
  }

  // Samples up to half a step outside the field of view are still used, 2 on each side at step 4.
  const MBoundingBox2D box(fov.Min - MPoint2D(step / 2, step / 2),
                           fov.Max + MPoint2D(step / 2, step / 2));
  MArray<MPoint2D> source(0, 10000), target(0, 100000);
  MCalibrationEvaluator evaluator(&map);
  const MBoundingBox2D& uv = map.GetFieldOfViewUV();
  for (double u = uv.Min.x; u <= uv.Max.x; u += 10.0) {
    for (double v = uv.Min.y; v <= uv.Max.y; v += 10.0) {
      MPoint3D point;
      if (!evaluator.ConvertPoint(MPoint2D(u, v), point, kUncompensated, 0)) continue;
      if (point.x < box.Min.x || point.x > box.Max.x || point.z < box.Min.y ||
          point.z > box.Max.y) {
        continue;
      }
      MPoint2D plane;
      map.GetPerspective().PixelToPlane(MPoint2D(u, v), plane);
      source.Add(plane);
      target.Add(MPoint2D(point.x, point.z));
    }
  }

  MCalibratorUpdateGrid calibrator;
  // The calibrator gets the grid by address, so the lines must be filled first. Extending comes
  // after the run, which thus starts from the nZ + 1 lines built above.
  calibrator.Set(&map, &grid);
  calibrator.SetPoints(source, target);
  const bool ok = calibrator.Run();
  grid.Extend();
  grid.Extend();
  return ok;
}

bool MLegacyCalibrationConverter::WriteVersion11(MFiler& filer) const {
  DebugPrintf(_T("Converting map to Version 11...\n"));
  const MScannerProperties p = m_scanner.GetProperties();
  const LONG channels = m_scanner.GetChannelCount();
  // A version-11 reader takes one or three channels only.
  bool ok = channels == 1 || channels == 3;
  MCalibrationMapGrid grids[MQuorinScanner::kMaxChannels];
  for (int i = 0; ok && i < channels; ++i) {
    ok = MapToGrid(m_scanner.GetCalibrationMap(i), grids[i]);
    // Only channel 0 carries the scanner's GUID, and ReadLegacy takes it from there; the other
    // grids keep the new one from MapToGrid.
    if (i == 0) grids[i].SetGuid(p.GetGuid());
    grids[i].SetInfo(p.GetInfo());
    grids[i].SetUpdateInfo(p.GetUpdateInfo());
  }
  if (!ok) {
    DebugPrintf(_T("Error\n"));
    return false;
  }
  // From here on the order of the writes is the layout that ReadLegacy and LegacySettingsReader
  // expect, so a change on one side needs the same change on the other.
  ok = filer.WriteVersion(kConverterClass, 11);
  ok = filer.WriteLong(channels) && ok;
  for (int i = 0; i < channels; ++i) {
    const MCalibrationMap& map = m_scanner.GetCalibrationMap(i);
    ok = grids[i].WriteBinary(filer) && ok;
    ok = map.GetPerspective().WriteBinaryVersion1(filer) && ok;
    ok = map.GetLaser2Scanner().WriteBinary(filer) && ok;
  }
  MFGProfile profile;
  p.GetFGProfile(profile);
  ok = filer.WriteLong(p.GetFirstLine()) && ok;
  ok = filer.WriteLong(p.GetNumActiveLine()) && ok;
  // Written whether or not there is a transform, since ReadAutoJoint reads it before the flag that
  // follows.
  ok = p.GetAutoJoint().WriteBinary(filer) && ok;
  ok = filer.WriteBool(p.GetHasTransfo()) && ok;
  ok = filer.WriteLong(p.GetLaserType()) && ok;
  ok = filer.WriteLong(p.GetFrameRate()) && ok;
  ok = profile.WriteBinaryVersion3(filer) && ok;
  ok = filer.WriteLong(p.GetLensType()) && ok;
  ok = p.GetSerial().WriteBinary(filer, 1) && ok;
  ok = filer.WriteLong(p.GetOrientation()) && ok;
  ok = filer.WriteBool(p.GetNoiseReduction()) && ok;
  DebugPrintf(ok ? _T("Done\n") : _T("Error\n"));
  return ok;
}
