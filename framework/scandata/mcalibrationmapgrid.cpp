/*
 * Edits and stores a calibration grid kept as two parallel sets of lines, where equal line and
 * point indices in m_grid and m_xz mean the same node. Edits therefore change both sets together,
 * while decisions about position are made on the XZ set. Coarsen and Extend are built from the
 * smaller line and point operations, and the line operations expect x to rise along a line. Binary
 * reading funnels every layout through ReadBody, which branches on the version; the older writers
 * produce records that match those branches.
 */
#include "framework/scandata/mcalibrationmapgrid.h"

#include <algorithm>
#include <cmath>

#include "framework/math/debugprintf.h"
#include "framework/math/marrayfiler.h"

namespace {

const TCHAR kClassName[] = _T("MCalibrationMapGrid");

// A count of 0 still yields index 0, so callers must deal with an empty set first.
int Clamp(int i, int count) { return std::max(0, std::min(i, count - 1)); }

// Turns n points into 2n - 1, with the originals at the even indices: x values 0, 2, 10 become 0,
// 1, 2, 6, 10. The early return for an empty line avoids a size of -1.
MGridLine Midpoints(const MGridLine& line) {
  MGridLine out;
  const int n = line.GetSize();
  if (n == 0) return out;
  out.SetSize(2 * n - 1);
  for (int j = 0; j < n; ++j) {
    out[2 * j] = line[j];
    if (j + 1 < n) out[2 * j + 1] = 0.5 * (line[j] + line[j + 1]);
  }
  return out;
}

// Keeps the points 0, 2, 4 ... by removing count - 2, count - 4 ... 1.
void ThinLine(MGridLine& line) {
  // Going backwards keeps the lower indices valid during removal. With 5 points, 3 and 1 go and 0,
  // 2, 4 stay; the even spacing needs an odd count, which is why Coarsen first adds a point to
  // even lines.
  for (int j = line.GetSize() - 2; j >= 1; j -= 2) line.RemoveAt(j);
}

}  // namespace

MCalibrationMapGrid::MCalibrationMapGrid() : m_info(_T("No calibration map loaded.")) {
  // Starts with one field of view so that index 0 exists; RemoveFieldOfView never takes the last
  // one away.
  m_fov.SetSize(1);
  m_guid.Generate();
}

// The default constructor's body doesn't run here, so no GUID is generated: the copy shares the
// GUID of its source until RenewGuid is called.
MCalibrationMapGrid::MCalibrationMapGrid(const MCalibrationMapGrid& other) { *this = other; }

MCalibrationMapGrid& MCalibrationMapGrid::operator=(const MCalibrationMapGrid& other) {
  if (&other == this) return *this;
  m_grid = other.m_grid;
  m_xz = other.m_xz;
  m_stepX = other.m_stepX;
  m_stepZ = other.m_stepZ;
  m_info = other.m_info;
  m_loaded = other.m_loaded;
  m_guid = other.m_guid;
  m_updateInfo = other.m_updateInfo;
  m_sigma = other.m_sigma;
  m_fov = other.m_fov;
  m_temperature.SetFrom(other.m_temperature);
  return *this;
}

void MCalibrationMapGrid::RenewGuid() {
  m_guid.Clear();
  m_guid.Generate();
}

void MCalibrationMapGrid::SetTemperatureCompensation(const MParametersCompensatorTemperature& parameters) {
  m_temperature.SetFrom(parameters);
}

MParametersCompensatorTemperature MCalibrationMapGrid::GetTemperatureCompensation() const {
  // Filling a fresh object, rather than returning m_temperature itself, keeps whatever its fourth
  // matrix row holds out of the result.
  MParametersCompensatorTemperature p;
  p.SetFrom(m_temperature);
  return p;
}

MFieldOfView MCalibrationMapGrid::GetFieldOfView(int i) const {
  if (m_fov.GetSize() == 0) return MFieldOfView();
  // With three entries, index 7 gives entry 2 and index -1 gives entry 0.
  return m_fov.GetAt(Clamp(i, m_fov.GetSize()));
}

void MCalibrationMapGrid::SetFieldOfView(const MFieldOfView& fov, int i) {
  if (m_fov.GetSize() == 0) m_fov.SetSize(1);
  // An index past the end overwrites the last entry instead of growing the set; AddFieldOfView is
  // the way to grow it.
  m_fov.GetAt(Clamp(i, m_fov.GetSize())) = fov;
}

void MCalibrationMapGrid::AddFieldOfView(const MFieldOfView& fov) { m_fov.Add(fov); }

bool MCalibrationMapGrid::RemoveFieldOfView(int i) {
  if (m_fov.GetSize() <= 1 || i < 0 || i >= m_fov.GetSize()) return false;
  m_fov.RemoveAt(i);
  return true;
}

int MCalibrationMapGrid::GetPointCount() const {
  int n = 0;
  for (int i = 0; i < m_grid.GetSize(); ++i) n += m_grid.GetAt(i).GetSize();
  return n;
}

bool MCalibrationMapGrid::GetCorners(MQuadrilateral2D& corners) const {
  if (m_xz.GetSize() <= 2) return false;
  const MGridLine& f = m_xz.GetAt(0);
  const MGridLine& l = m_xz.GetAt(m_xz.GetSize() - 1);
  if (f.GetSize() <= 2 || l.GetSize() <= 2) return false;
  // The vertices go round the outline: start of the first line, start of the last, end of the
  // last, end of the first.
  corners.GetVertex(0) = f[0] + MPoint2D(m_stepX, m_stepZ);
  corners.GetVertex(1) = l[0] + MPoint2D(m_stepX, -m_stepZ);
  corners.GetVertex(2) = l[l.GetSize() - 1] + MPoint2D(-m_stepX, -m_stepZ);
  corners.GetVertex(3) = f[f.GetSize() - 1] + MPoint2D(-m_stepX, m_stepZ);
  return true;
}

// ---- line editing ----

void MCalibrationMapGrid::RemoveLine(int i) {
  // Each set is checked on its own because their line counts may differ. Only the upper bound is
  // tested, so i must not be negative.
  if (i < m_xz.GetSize()) m_xz.RemoveAt(i);
  if (i < m_grid.GetSize()) m_grid.RemoveAt(i);
}

void MCalibrationMapGrid::InsertLine(int i, const MGridLine& xz, const MGridLine& grid) {
  for (MGridLines* set : {&m_xz, &m_grid}) {
    const MGridLine& line = set == &m_xz ? xz : grid;
    set->Add(line);
    // The line is appended and then swapped down to its place: for i = 1 in a set of 3 it moves
    // from 3 to 2 to 1. With i equal to the old count it stays last. The swaps change what the
    // slots hold, so a reference taken earlier from either set may now show another line.
    for (int k = set->GetSize() - 1; k > i; --k) std::swap(set->GetAt(k), set->GetAt(k - 1));
  }
}

// Tells which point of a lies beside b[0]. With a at x = 0, 1, 2, b starting at 1.1 and limit 0.5,
// the result is 1. Callers pass half a node spacing, so small sideways shifts don't count as a
// node. The result can reach the size of a, which callers must check.
int MCalibrationMapGrid::LeadingOffset(const MGridLine& a, const MGridLine& b, double limit) const {
  if (b.GetSize() == 0) return 0;
  int n = 0;
  while (n < a.GetSize() && a[n].x + limit < b[0].x) ++n;
  return n;
}

void MCalibrationMapGrid::CropToFieldOfView() {
  MBoundingBox2D box = m_fov.GetBoundingBox();
  const MPoint2D step(m_stepX, m_stepZ);
  // Both corners are computed before the box is changed, so each side grows by exactly one step: x
  // from 0 to 10 with step 0.5 keeps nodes from -0.5 to 10.5.
  const MPoint2D hi = box.Max + step;
  const MPoint2D lo = box.Min - step;
  box.Extend(hi);
  box.Extend(lo);
  int i = 0;
  while (i < m_xz.GetSize()) {
    MGridLine& xz = m_xz.GetAt(i);
    // The first point's z decides for the whole line. After a removal i stays put, since the next
    // line has moved into its slot.
    if (xz.GetSize() == 0 || xz[0].y < box.Min.y || xz[0].y > box.Max.y) {
      RemoveLine(i);
      continue;
    }
    // Null when Grid has fewer lines than XZ; the points are then removed from XZ alone.
    MGridLine* grid = i < m_grid.GetSize() ? &m_grid.GetAt(i) : nullptr;
    int j = 0;
    while (j < xz.GetSize()) {
      if (xz[j].x < box.Min.x || xz[j].x > box.Max.x) {
        xz.RemoveAt(j);
        if (grid && j < grid->GetSize()) grid->RemoveAt(j);
      } else {
        ++j;
      }
    }
    ++i;
  }
}

void MCalibrationMapGrid::ExtendLine(MGridLine& line, bool atStart) {
  const int n = line.GetSize();
  if (n < 2) return;
  if (atStart) {
    // Continues the spacing of the two outermost points: x values 10, 12 get 8 in front, or 14 at
    // the other end.
    line.InsertAt(0, 2.0 * line[0] - line[1]);
  } else {
    line.Add(2.0 * line[n - 1] - line[n - 2]);
  }
}

void MCalibrationMapGrid::ExtendLinesAtStart() {
  // Limited to lines present in both sets, so that the new first points again form pairs.
  const int n = std::min(m_xz.GetSize(), m_grid.GetSize());
  for (int i = 0; i < n; ++i) {
    ExtendLine(m_xz.GetAt(i), true);
    ExtendLine(m_grid.GetAt(i), true);
  }
}

void MCalibrationMapGrid::ExtendLinesAtEnd() {
  const int n = std::min(m_xz.GetSize(), m_grid.GetSize());
  for (int i = 0; i < n; ++i) {
    ExtendLine(m_xz.GetAt(i), false);
    ExtendLine(m_grid.GetAt(i), false);
  }
}

void MCalibrationMapGrid::PrependLine() {
  if (m_xz.GetSize() < 2 || m_grid.GetSize() < 2) return;
  const MGridLine& x0 = m_xz.GetAt(0);
  const MGridLine& x1 = m_xz.GetAt(1);
  const MGridLine& g0 = m_grid.GetAt(0);
  const MGridLine& g1 = m_grid.GetAt(1);
  const int c0 = x0.GetSize();
  const int c1 = x1.GetSize();
  const int n = LeadingOffset(x0, x1, m_stepX / 2.0);
  // Reflected points n .. c1 - 1 need line 1 within line 0 and both sets alike.
  if (g0.GetSize() != c0 || g1.GetSize() != c1 || c1 > c0 || n >= c1) return;
  const MPoint2D step(m_stepX, 0.0);
  MGridLine nx(c0), ng(c0);
  for (int i = n; i < c1; ++i) {
    nx[i] = 2.0 * x0[i] - x1[i - n];
    ng[i] = 2.0 * g0[i] - g1[i - n];
  }
  // Runs down from the first reflected point, as each value builds on its right neighbour; the
  // next loop does the same upwards from c1 - 1. The check n >= c1 above ensures there is a
  // reflected point to start from.
  for (int i = n - 1; i >= 0; --i) {
    nx[i] = nx[i + 1] - step;
    ng[i] = ng[i + 1] - step;
  }
  for (int i = c1 - 1; i + 1 < c0; ++i) {
    nx[i + 1] = nx[i] + step;
    ng[i + 1] = ng[i] + step;
  }
  InsertLine(0, nx, ng);
}

// Mirrors the last but one line through the last: z values 8 and 9 give 10. The new line has the
// point count of the last line and, unlike in PrependLine, every point is reflected, so the last
// but one line must cover all g + c indices.
void MCalibrationMapGrid::AppendLine() {
  const int lines = m_xz.GetSize();
  if (lines < 2 || m_grid.GetSize() != lines) return;
  const MGridLine& xl = m_xz.GetAt(lines - 1);
  const MGridLine& xp = m_xz.GetAt(lines - 2);
  const MGridLine& gl = m_grid.GetAt(lines - 1);
  const MGridLine& gp = m_grid.GetAt(lines - 2);
  const int g = LeadingOffset(xp, xl, m_stepX / 2.0);
  const int c = xl.GetSize();
  if (gl.GetSize() != c || gp.GetSize() != xp.GetSize() || xp.GetSize() < g + c) return;
  MGridLine nx(c), ng(c);
  for (int i = 0; i < c; ++i) {
    nx[i] = 2.0 * xl[i] - xp[g + i];
    ng[i] = 2.0 * gl[i] - gp[g + i];
  }
  InsertLine(lines, nx, ng);
}

void MCalibrationMapGrid::Extend() {
  // Lines come before points so that the new lines are lengthened too: 5 lines of 7 points become
  // 7 lines of 9.
  AppendLine();
  PrependLine();
  ExtendLinesAtStart();
  ExtendLinesAtEnd();
}

void MCalibrationMapGrid::Refine() {
  const int lines = std::min(m_xz.GetSize(), m_grid.GetSize());
  for (int i = 0; i < lines; ++i) {
    m_xz.GetAt(i) = Midpoints(m_xz.GetAt(i));
    m_grid.GetAt(i) = Midpoints(m_grid.GetAt(i));
  }
  // A quarter of the old step, which is half the new spacing, because the points were already
  // doubled above while m_stepX is halved only at the end.
  const double limit = (m_stepX / 2.0) / 2.0;
  // Works from the last pair to the first, so an inserted line doesn't shift the pairs still to be
  // handled. Three lines of 4 points end as five lines of 7.
  for (int i = lines - 1; i >= 1; --i) {
    const MGridLine& xa = m_xz.GetAt(i - 1);
    const MGridLine& xb = m_xz.GetAt(i);
    const MGridLine& ga = m_grid.GetAt(i - 1);
    const MGridLine& gb = m_grid.GetAt(i);
    const int l = LeadingOffset(xa, xb, limit);
    // Counts the points that both lines have in both sets once xa is shifted by l; the outer max
    // turns a negative overlap into an empty line.
    const int c = std::max(0, std::min({xb.GetSize(), gb.GetSize(), xa.GetSize() - l, ga.GetSize() - l}));
    MGridLine mx(c), mg(c);
    for (int k = 0; k < c; ++k) {
      mx[k] = 0.5 * (xa[l + k] + xb[k]);
      mg[k] = 0.5 * (ga[l + k] + gb[k]);
    }
    InsertLine(i, mx, mg);
  }
  m_stepX /= 2.0;
  m_stepZ /= 2.0;
}

void MCalibrationMapGrid::Thin() {
  // RemoveLine takes the line out of both sets, and going backwards keeps the remaining indices
  // valid. Five lines of 7 points become three of 4.
  for (int i = m_xz.GetSize() - 2; i >= 1; i -= 2) RemoveLine(i);
  for (int i = 0; i < m_xz.GetSize(); ++i) ThinLine(m_xz.GetAt(i));
  for (int i = 0; i < m_grid.GetSize(); ++i) ThinLine(m_grid.GetAt(i));
}

bool MCalibrationMapGrid::Coarsen() {
  const int lines = m_xz.GetSize();
  if (lines == 0) return false;
  const int count = m_xz.GetAt(0).GetSize();
  for (int i = 1; i < lines; ++i) {
    // Checked before any change, so a refusal leaves grid and steps as they were.
    if (m_xz.GetAt(i).GetSize() != count) return false;
  }
  const MBoundingBox2D box = m_fov.GetBoundingBox();
  // An odd line count lets Thin keep every second line including both outer ones. The extra line
  // goes to the side whose outer line is nearer its box limit: with a box from 0 to 10 and lines
  // from -2 to 10.5, the distances are 2 and 0.5, so one is appended. A tie prepends.
  if (lines % 2 == 0 && count > 0) {
    const double z0 = m_xz.GetAt(0)[0].y;
    const double zl = m_xz.GetAt(lines - 1)[0].y;
    if (std::fabs(z0 - box.Min.y) > std::fabs(zl - box.Max.y)) {
      AppendLine();
    } else {
      PrependLine();
    }
  }
  if (count % 2 == 0 && count > 0) {
    // Fetched only now because PrependLine may have put a new line at index 0. The same rule as
    // for lines follows in x, except that a tie extends the end.
    const MGridLine& l0 = m_xz.GetAt(0);
    if (std::fabs(l0[l0.GetSize() - 1].x - box.Max.x) > std::fabs(l0[0].x - box.Min.x)) {
      ExtendLinesAtStart();
    } else {
      ExtendLinesAtEnd();
    }
  }
  Thin();
  m_stepX *= 2.0;
  m_stepZ *= 2.0;
  return true;
}

// ---- binary form ----

bool MCalibrationMapGrid::ReadBinary(MFiler& filer) {
  const BYTE version = filer.ReadVersion(kClassName);
  if (version < 1 || version > kVersion) return false;
  LONG lines = 0;
  if (!filer.ReadLong(&lines)) return false;
  // ReadBinaryLegacy joins at this point, for callers that have already consumed the version and
  // line count.
  return ReadBody(filer, version, lines);
}

bool MCalibrationMapGrid::ReadBinaryLegacy(MFiler& filer, int version, int lines) {
  if (version < 1 || version > kVersion) return false;
  const bool ok = ReadBody(filer, version, lines);
  // For example, 12 becomes 0.012. This also runs when the body failed.
  if (m_sigma > 1.0) m_sigma /= 1000.0;
  return ok;
}

bool MCalibrationMapGrid::ReadBody(MFiler& filer, int version, int lines) {
  // Bounds the count before it is used as an array size.
  if (lines < 0 || lines > kMaxLines) return false;
  m_grid.RemoveAll();
  m_grid.SetSize(lines);
  for (int i = 0; i < lines; ++i) {
    if (!ReadArrayBinary(filer, m_grid.GetAt(i))) return false;
  }
  LONG xzLines = 0;
  // The counts must agree, or nodes of the two sets couldn't be paired. From the next line on,
  // failures no longer stop the read.
  if (!filer.ReadLong(&xzLines) || xzLines != lines) return false;
  bool ok = true;
  m_xz.RemoveAll();
  m_xz.SetSize(lines);
  for (int i = 0; i < lines; ++i) ok = ReadArrayBinary(filer, m_xz.GetAt(i)) && ok;
  ok = filer.ReadDouble(&m_stepX) && ok;
  ok = filer.ReadDouble(&m_stepZ) && ok;
  if (version <= 5) {
    m_fov.RemoveAll();
    m_fov.SetSize(1);
  }
  if (version <= 4) {
    double v[4] = {0.0, 0.0, 0.0, 0.0};
    for (double& x : v) ok = filer.ReadDouble(&x) && ok;
    // The four values are stored as min x, max x, min z, max z, hence the crossed indices: 0, 10,
    // -5, 5 gives the corners (0, -5) and (10, 5). WriteFieldOfViewLimits writes the same order.
    m_fov.GetAt(0).Set(MPoint2D(v[0], v[2]), MPoint2D(v[1], v[3]));
  } else if (version == 5) {
    ok = m_fov.GetAt(0).ReadBinary(filer) && ok;
  } else {
    ok = m_fov.ReadBinary(filer) && ok;
    if (m_fov.GetSize() == 0) m_fov.SetSize(1);
  }
  ok = m_info.ReadBinary(filer) && ok;
  if (version <= 2) {
    // Versions 1 and 2 hold a plain GUID, so the base class reads it and the version number is set
    // separately.
    ok = m_guid.MGuid::ReadBinary(filer) && ok;
    m_guid.SetVersion(0);
  } else {
    ok = m_guid.ReadBinary(filer) && ok;
  }
  // A version 1 record has neither field, so both members keep their previous values.
  if (version >= 2) {
    ok = m_updateInfo.ReadBinary(filer) && ok;
    ok = filer.ReadDouble(&m_sigma) && ok;
  }
  // Only version 4 has this flag and five doubles; they are read and dropped to move the filer
  // past them.
  if (version == 4) {
    bool flag = false;
    double dropped = 0.0;
    bool dropOk = filer.ReadBool(&flag);
    for (int k = 0; k < 5 && dropOk; ++k) dropOk = filer.ReadDouble(&dropped);
    ok = dropOk && ok;
  }
  // Older records leave the current temperature parameters in place.
  if (version >= 7) ok = m_temperature.ReadBinary(filer) && ok;
  m_loaded = ok;
  return ok;
}

bool MCalibrationMapGrid::WriteLines(MFiler& filer) const {
  if (!filer.WriteLong(m_grid.GetSize())) return false;
  for (int i = 0; i < m_grid.GetSize(); ++i) {
    if (!WriteArrayBinary(filer, m_grid.GetAt(i))) return false;
  }
  if (!filer.WriteLong(m_xz.GetSize())) return false;
  for (int i = 0; i < m_xz.GetSize(); ++i) {
    if (!WriteArrayBinary(filer, m_xz.GetAt(i))) return false;
  }
  return filer.WriteDouble(m_stepX) && filer.WriteDouble(m_stepZ);
}

bool MCalibrationMapGrid::WriteFieldOfViewLimits(MFiler& filer) const {
  // Only the first field of view fits these older layouts.
  const MFieldOfView fov = GetFieldOfView(0);
  return filer.WriteDouble(fov.Min.x) && filer.WriteDouble(fov.Max.x) &&
         filer.WriteDouble(fov.Min.y) && filer.WriteDouble(fov.Max.y);
}

bool MCalibrationMapGrid::WriteBinary(MFiler& filer) const {
  // The chain stops at the first failed write, and its order must match the branches of ReadBody
  // for version 7.
  return filer.WriteVersion(kClassName, kVersion) && WriteLines(filer) &&
         m_fov.WriteBinary(filer) && m_info.WriteBinary(filer, 1) && m_guid.WriteBinary(filer) &&
         m_updateInfo.WriteBinary(filer, 1) && filer.WriteDouble(m_sigma) &&
         m_temperature.WriteBinary(filer);
}

bool MCalibrationMapGrid::WriteBinaryVersion1(MFiler& filer) const {
  // The qualified call writes the GUID without its version number, as ReadBody expects for
  // versions up to 2.
  return filer.WriteVersion(kClassName, 1) && WriteLines(filer) && WriteFieldOfViewLimits(filer) &&
         m_info.WriteBinary(filer) && m_guid.MGuid::WriteBinary(filer);
}

bool MCalibrationMapGrid::WriteBinaryVersion3(MFiler& filer) const {
  return filer.WriteVersion(kClassName, 3) && WriteLines(filer) && WriteFieldOfViewLimits(filer) &&
         m_info.WriteBinary(filer) && m_guid.WriteBinary(filer) && m_updateInfo.WriteBinary(filer) &&
         filer.WriteDouble(m_sigma);
}

bool MCalibrationMapGrid::WriteBinaryVersion5(MFiler& filer) const {
  // Version 5 stores a field of view object where version 3 has four limits, and omits the extra
  // block of version 4.
  return filer.WriteVersion(kClassName, 5) && WriteLines(filer) &&
         GetFieldOfView(0).WriteBinaryVersion1(filer) && m_info.WriteBinary(filer) &&
         m_guid.WriteBinary(filer) && m_updateInfo.WriteBinary(filer) && filer.WriteDouble(m_sigma);
}

// ---- tagged form ----

bool MCalibrationMapGrid::ReadTaggedLines(MFilerTagged& filer, int lines) {
  bool ok = true;
  const MPoint2D origin;
  // The lines share one tag and are told apart by order alone, all Grid lines before all XZ lines.
  // Both sets must already have the size given by lines.
  for (int i = 0; i < lines; ++i) ok = ReadArrayTagged(filer, _T("Grid"), m_grid.GetAt(i), origin) && ok;
  for (int i = 0; i < lines; ++i) ok = ReadArrayTagged(filer, _T("XZ"), m_xz.GetAt(i), origin) && ok;
  return ok;
}

bool MCalibrationMapGrid::ReadTagged(MFilerTagged& filer, const MString& tag,
                                     const MCalibrationMapGrid& deflt) {
  if (!filer.BeginGroup(tag)) {
    *this = deflt;
    // The copy may have brought over a set flag from deflt, so it is cleared afterwards.
    m_loaded = false;
    return false;
  }
  LONG version = 0;
  bool ok = filer.ReadLong(_T("Version"), &version, 0);
  ok = m_guid.Read(filer, _T("Guid"), deflt.m_guid) && ok;
  ok = filer.ReadString(_T("Info"), &m_info, MString()) && ok;
  ok = filer.ReadString(_T("UpdateInfo"), &m_updateInfo, MString()) && ok;
  ok = filer.ReadDouble(_T("Sigma"), &m_sigma, 0.0) && ok;
  ok = filer.ReadDouble(_T("StepX"), &m_stepX, 0.0) && ok;
  ok = filer.ReadDouble(_T("StepZ"), &m_stepZ, 0.0) && ok;
  const MFieldOfView fovDefault = deflt.GetFieldOfView(0);
  // Version starts at 0, and below 6 a single field of view is read instead of a set.
  if (version >= 6) {
    ok = m_fov.Read(filer, _T("FOV"), fovDefault) && ok;
    if (m_fov.GetSize() == 0) m_fov.SetSize(1);
  } else {
    m_fov.RemoveAll();
    m_fov.SetSize(1);
    ok = m_fov.GetAt(0).Read(filer, _T("FOV"), fovDefault) && ok;
  }
  LONG lines = 0;
  ok = filer.ReadLong(_T("NLines"), &lines, 0) && ok;
  // A bad count becomes 0 instead of ending the read, so the rest is still handled and EndGroup is
  // reached.
  if (lines < 0 || lines > kMaxLines) {
    ok = false;
    lines = 0;
  }
  m_grid.RemoveAll();
  m_xz.RemoveAll();
  m_grid.SetSize(lines);
  m_xz.SetSize(lines);
  ok = ReadTaggedLines(filer, lines) && ok;
  if (version >= 7) {
    // The default is a copy of the current parameters, not those of deflt; the copy keeps it
    // separate from the object being read into.
    const MParametersCompensatorTemperature current = m_temperature;
    ok = m_temperature.ReadTagged(filer, _T("TemperatureCompensationParameters"), current) && ok;
  }
  ok = filer.EndGroup() && ok;
  m_loaded = ok;
  return ok;
}

bool MCalibrationMapGrid::WriteTagged(MFilerTagged& filer, const MString& tag) const {
  const int lines = m_grid.GetSize();
  bool ok = filer.BeginGroup(tag) && filer.WriteLong(_T("Version"), kVersion) &&
            m_guid.Write(filer, _T("Guid")) && filer.WriteString(_T("Info"), m_info) &&
            filer.WriteString(_T("UpdateInfo"), m_updateInfo) && filer.WriteDouble(_T("Sigma"), m_sigma) &&
            filer.WriteDouble(_T("StepX"), m_stepX) && filer.WriteDouble(_T("StepZ"), m_stepZ) &&
            m_fov.Write(filer, _T("FOV")) && filer.WriteLong(_T("NLines"), lines);
  for (int i = 0; ok && i < lines; ++i) ok = WriteArrayTagged(filer, _T("Grid"), m_grid.GetAt(i));
  const MGridLine none;
  for (int i = 0; ok && i < lines; ++i) {
    // NLines comes from Grid, so a missing XZ line is written as an empty one to keep the number
    // of lines the reader expects.
    ok = WriteArrayTagged(filer, _T("XZ"), i < m_xz.GetSize() ? m_xz.GetAt(i) : none);
  }
  return ok && m_temperature.WriteTagged(filer, _T("TemperatureCompensationParameters")) && filer.EndGroup();
}

void MCalibrationMapGrid::Print() const {
  // The cast is needed because a string object can't go through a variable argument list as %s.
  DebugPrintf(_T("Creation: %s\n"), static_cast<const TCHAR*>(m_info));
  DebugPrintf(_T("Guid:     %s\n"), static_cast<const TCHAR*>(m_guid.ToString()));
  DebugPrintf(_T("Version:  %d\n"), static_cast<int>(m_guid.GetVersion()));
  DebugPrintf(_T("\n"));
  DebugPrintf(_T("Update: %s\n"), m_updateInfo.IsEmpty() ? _T("None") : static_cast<const TCHAR*>(m_updateInfo));
  if (m_sigma > 0.0) {
    DebugPrintf(_T("Sigma:  %.4f mu\n"), m_sigma * 1000.0);
  } else {
    DebugPrintf(_T("Sigma: (unknown)\n"));
  }
  DebugPrintf(_T("\n"));
  DebugPrintf(_T("Step X: %f\n"), m_stepX);
  DebugPrintf(_T("Step Z: %f\n"), m_stepZ);
  for (int i = 0; i < m_fov.GetSize(); ++i) {
    DebugPrintf(_T("FOV[%ld]:\n"), static_cast<LONG>(i));
    m_fov.GetAt(i).Print();
  }
  DebugPrintf(_T("\n"));
  DebugPrintf(_T("Temperature Compensation Matrix: \n"));
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) DebugPrintf(_T("%.5f "), m_temperature(r, c));
    DebugPrintf(_T("\n"));
  }
  DebugPrintf(_T("\n"));
  DebugPrintf(_T("Temperature Compensation Reference Temperature: %.5f\n"), m_temperature.GetReferenceTemperature());
  DebugPrintf(_T("\n"));
}
