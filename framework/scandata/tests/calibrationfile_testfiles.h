// Calibration files built by the tests themselves: scanner descriptions with distinct maps,
// their bytes, and hand-made legacy records (versions 1 to 12) over a synthetic grid whose
// "Grid" and "XZ" nodes coincide, seen through a perspective of the legacy parameter form.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/core/mstring.h"
#include "framework/core/tests/support/testfiler.h"
#include "framework/filers/mfiler.h"
#include "framework/math/mtransform.h"
#include "framework/scandata/mcalibrationmap.h"
#include "framework/scandata/mcalibrationmapgrid.h"
#include "framework/scandata/mfgprofile.h"
#include "framework/scandata/mplaneprojection.h"
#include "framework/scandata/mquorinscanner.h"

namespace calibfile_test {

using Bytes = std::vector<std::uint8_t>;

template <class T>
Bytes BytesOf(const T& object) {
  TestOutFiler out;
  MFiler filer(nullptr, &out);
  object.WriteBinary(filer);
  return out.Bytes();
}

inline bool ReadInto(const Bytes& bytes, MQuorinScanner& scanner, std::size_t* consumed = nullptr) {
  TestInFiler in(bytes);
  MFiler filer(&in, nullptr);
  const bool ok = scanner.ReadBinary(filer);
  if (consumed) *consumed = in.Position();
  return ok;
}

// A map whose members all differ from a default map and from maps of other seeds.
inline MCalibrationMap DistinctMap(int seed) {
  MCalibrationMap map;
  MPerspective p;
  p.SetFromParameters(MPoint2D(300 + seed, -200), 0.01 * seed, 100, -50);
  map.SetPerspective(p);
  map.SetSigma(0.01 * (seed + 1));
  map.SetPinhole(MPoint3D(seed, 2 * seed, -3));
  map.SetFieldOfViewUV(10 + seed, 20, 700, 500 + seed);
  map.SetFieldOfView(MFieldOfView(MPoint2D(-30 - seed, -6), MPoint2D(30, 6 + seed)));
  map.SetRefSystem(MTransform3D::Translation(0, 0, -18 - seed));
  return map;
}

inline MQuorinScanner DistinctScanner(LONG channels) {
  MQuorinScanner s(channels);
  for (int i = 0; i < MQuorinScanner::kMaxChannels; ++i) s.SetCalibrationMap(i, DistinctMap(i + 1));
  s.GetProperties().SetScannerType(channels == 3 ? 2 : 1);
  s.GetProperties().SetSerial(_T("SN-4711"));
  s.SetFirstLine(12);
  s.SetNumActiveLine(300);
  return s;
}

// The synthetic perspective, a camera looking at the laser plane: pixel (u, v) to
// x = 16 (u - 376) / (v + 200), z = 4800 / (v + 200); the grid's field of view
// [-10, 10] x [12, 24] lies at u 126 to 626, v 0 to 200.
inline MPerspective SyntheticPerspective() {
  MPerspective p;
  p.SetFromParameters(MPoint2D(376, -200), 0.0, 16, -300);
  return p;
}

// Lines z = 8, 10 .. 28 of points x = -40, -36 .. 40, "Grid" equal to "XZ"; field of view
// [-10, 10] x [12, 24].
inline MCalibrationMapGrid SyntheticGrid(double sigma = 0.02) {
  MCalibrationMapGrid g;
  const int lines = 11, points = 21;
  g.GetGrid().SetSize(lines);
  g.GetXZ().SetSize(lines);
  for (int i = 0; i < lines; ++i) {
    MGridLine& a = g.GetGrid().GetAt(i);
    MGridLine& b = g.GetXZ().GetAt(i);
    for (int j = 0; j < points; ++j) {
      const MPoint2D p(-40 + 4 * j, 8 + 2 * i);
      a.Add(p);
      b.Add(p);
    }
  }
  g.SetSteps(4, 2);
  g.SetFieldOfView(MFieldOfView(MPoint2D(-10, 12), MPoint2D(10, 24)), 0);
  g.SetSigma(sigma);
  g.SetInfo(_T("grid info"));
  g.SetUpdateInfo(_T("grid update"));
  g.SetLoaded(true);
  return g;
}

// Little-endian builder of legacy records.
class FileRecord {
 public:
  FileRecord& Byte(std::uint8_t b) { return Raw(&b, 1); }
  FileRecord& Bool(bool b) { return Byte(b ? 1 : 0); }
  FileRecord& Long(std::int32_t v) { return Raw(&v, 4); }
  template <class T>
  FileRecord& Object(const T& o) {
    const Bytes b = BytesOf(o);
    m_bytes.insert(m_bytes.end(), b.begin(), b.end());
    return *this;
  }
  template <class F>
  FileRecord& With(F write) {
    TestOutFiler out;
    MFiler filer(nullptr, &out);
    write(filer);
    m_bytes.insert(m_bytes.end(), out.Bytes().begin(), out.Bytes().end());
    return *this;
  }
  const Bytes& Get() const { return m_bytes; }

 private:
  FileRecord& Raw(const void* p, std::size_t n) {
    const auto* c = static_cast<const std::uint8_t*>(p);
    m_bytes.insert(m_bytes.end(), c, c + n);
    return *this;
  }
  Bytes m_bytes;
};

// What the settings part of a legacy record of versions 2 to 11 holds.
struct LegacySettings {
  LONG firstLine = 30;
  LONG numActiveLine = 200;
  MTransform3D autoJoint = MTransform3D::Translation(1, 2, 3);
  bool hasTransfo = true;
  LONG laserType = 2;
  LONG frameRate = 60;
  MFGProfile profile;
  LONG lensType = 1;
  MString serial = _T("S-123");
  LONG orientation = 1;
  bool noiseReduction = true;
};

// A legacy record of version v (2 to 11) with the synthetic channel repeated `channels` times.
inline Bytes LegacyFile(int v, LONG channels, const LegacySettings& s = LegacySettings(),
                        const MCalibrationMapGrid& grid = SyntheticGrid()) {
  FileRecord r;
  r.Byte(static_cast<std::uint8_t>(v)).Long(channels);
  for (int i = 0; i < channels; ++i) {
    r.Object(grid).Object(SyntheticPerspective()).Object(MTransform3D::Translation(i, 0, 0));
    if (v == 10) r.Byte(7).Long(8).Object(MTransform3D(true));
  }
  r.Long(s.firstLine).Long(s.numActiveLine);
  if (v >= 3) r.Object(s.autoJoint).Bool(s.hasTransfo);
  if (v >= 4) r.Long(s.laserType);
  if (v >= 5) r.Long(s.frameRate);
  if (v >= 6) r.Object(s.profile);
  if (v >= 7) r.Long(s.lensType);
  if (v >= 8) r.Object(s.serial);
  if (v >= 9) r.Long(s.orientation).Bool(s.noiseReduction);
  return r.Get();
}

// A version-12 record: the channels, then the properties record.
inline Bytes LegacyFile12(LONG channels, const MScannerProperties& p,
                          const MCalibrationMapGrid& grid = SyntheticGrid()) {
  FileRecord r;
  r.Byte(12).Long(channels);
  for (int i = 0; i < channels; ++i) {
    r.Object(grid).Object(SyntheticPerspective()).Object(MTransform3D(true));
  }
  r.Object(p);
  return r.Get();
}

// A version-1 record: the grid record in the layout of gridVersion (1, 3, 5 or 7), then the
// perspective in its parameter form.
inline Bytes LegacyFile1(int gridVersion, const MCalibrationMapGrid& grid = SyntheticGrid()) {
  FileRecord r;
  r.Byte(1).With([&](MFiler& f) {
    switch (gridVersion) {
      case 1: return grid.WriteBinaryVersion1(f);
      case 3: return grid.WriteBinaryVersion3(f);
      case 5: return grid.WriteBinaryVersion5(f);
      default: return grid.WriteBinary(f);
    }
  });
  r.With([](MFiler& f) { return SyntheticPerspective().WriteBinaryVersion1(f); });
  return r.Get();
}

}  // namespace calibfile_test
