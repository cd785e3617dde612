/*
 * Fits the scanner-to-tool transform, the plate planes and the pose delay from nine loaded steps,
 * reporting a failed fit as a status. After loading, the fit moves the poses near the origin,
 * finds a starting transform and top plane, and refines them in five iterations on steps 2 to 8.
 * That result places the plane midway between the two sides; four more iterations then use all
 * nine steps, and the planes and scanner are shifted back. The plane, scanner and compensation
 * members carry the state from stage to stage, so the stages cannot be reordered.
 */
#include "api/QuorinApi/platequalification/mfitterqualificationplate.h"

#include <cfloat>
#include <cmath>
#include <limits>

#include "api/QuorinApi/platequalification/fitnumerics.h"
#include "framework/core/mdiagnosticsregistry.h"
#include "framework/core/tracing.h"
#include "framework/math/debugprintf.h"
#include "framework/math/mleastsquares.h"
#include "framework/math/mlinefitter.h"

FLOW_CLASS(MFitterQualificationPlate);

namespace {

// NaN marks a value not set yet, so early use spreads NaN instead of giving a plausible number.
constexpr double kUnset = std::numeric_limits<double>::quiet_NaN();

MPoint3D ColumnOf(const MMatrixDense& m, int c) { return MPoint3D(m(0, c), m(1, c), m(2, c)); }

MPoint3D TurnedBy(const MTransform3D& t, const MPoint3D& v) {
  MPoint3D r = v;
  t.Rotate(r);
  return r;
}

MPoint3D MovedBy(const MTransform3D& t, const MPoint3D& v) {
  MPoint3D r = v;
  t.Transform(r);
  return r;
}

// R^T v for the rotation part of t.
MPoint3D InverseRotated(const MTransform3D& t, const MPoint3D& v) {
  return MPoint3D(t(0, 0) * v.x + t(1, 0) * v.y + t(2, 0) * v.z,
                  t(0, 1) * v.x + t(1, 1) * v.y + t(2, 1) * v.z,
                  t(0, 2) * v.x + t(1, 2) * v.y + t(2, 2) * v.z);
}

// Walks from the given class up through its bases, so a derived error class also matches its
// base's name; a null class gives false.
bool IsClass(const MDynClass* c, const TCHAR* name) {
  for (; c != nullptr; c = c->GetBase()) {
    if (c->GetName() == name) return true;
  }
  return false;
}

}  // namespace

// Each text is registered as its own key before the event is logged. Without a registry the naming
// is skipped, but the error is still logged and thrown.
void MFitterQualificationPlate::RaiseError(const TCHAR* method, const TCHAR* error, int line) {
  if (MDiagnosticsRegistry* registry = MDiagnosticsRegistry::GetInstance()) {
    registry->RegisterMethodName(kFlowClass_MFitterQualificationPlate, method, method);
    registry->RegisterErrorName(error, error);
  }
  LogFlowEvent(RootError, FlowNameId(error), line, kFlowClass_MFitterQualificationPlate, method,
               nullptr);
  ThrowError(kFlowClass_MFitterQualificationPlate, method, error);
}

MFitterQualificationPlate::MFitterQualificationPlate()
    : m_plateWidth(kUnset), m_n(kUnset, 0, 0), m_m(kUnset, 0, 0) {
  for (int step = 0; step < kSteps; ++step) m_patches.emplace_back(step == 8 ? 20 : 10);
  m_compensation.Formula = 4;
}

bool MFitterQualificationPlate::LoadMeasurements(const MPlateQualificationData& data,
                                                 double plateWidth) {
  // Held across the count check and the loads, so they see one state of the data. A false return
  // can come after earlier patches have been loaded.
  MMutexLock lock(data.GetMutex());
  if (data.GetLineCount() != kSteps) return false;
  m_plateWidth = plateWidth;
  for (int step = 0; step < kSteps; ++step) {
    if (!m_patches[step].LoadLine(data, step)) return false;
  }
  return true;
}

int MFitterQualificationPlate::Fit() {
  try {
    return FitSteps();
  } catch (const MException& exception) {
    return FitStatusFromException(exception);
  } catch (...) {
    return kUnknownError;
  }
}

int MFitterQualificationPlate::FitSteps() {
  // The negated form also catches NaN, which is what the width holds before loading.
  if (!(std::isfinite(m_plateWidth) && m_plateWidth > 0)) return kMissingSetup;
  // Matrices are sized from the expected counts while some loops run over the actual ones, so the
  // two must agree before anything is built.
  for (const MPlateFitPatch& patch : m_patches) {
    if (patch.GetStripeCount() != patch.GetExpectedStripeCount()) return kBadData;
  }
  MPoint3D deltaPbase, deltaPtool;
  int status = ChangeReferenceSystem(deltaPbase, deltaPtool);
  if (status != 0) return status;
  for (MPlateFitPatch& patch : m_patches) {
    patch.CopyAttitudes();
    patch.ComputeReferenceKinematics(deltaPbase, deltaPtool);
    patch.ShiftPoses(deltaPbase, deltaPtool);
  }
  status = ComputeInitialSolution();
  if (status != 0) return status;
  status = RunPhase(false, 5);
  if (status != 0) return status;
  // Must be set before the second RunPhase, whose parameter layout and surfaces follow this flag:
  // 14 parameters before, 16 after.
  m_phase = true;
  ComputeSidePlane();
  status = RunPhase(true, 4);
  if (status != 0) return status;
  // Undoes the shift of origin. A shifted base point is p - deltaPbase, so n . p equals d0 + n .
  // deltaPbase; the scanner's translation regains deltaPtool in the same way.
  m_d0 += m_n.Dot(deltaPbase);
  m_d1 += m_m.Dot(deltaPbase);
  m_scanner.Translate(deltaPtool);
  for (int i = 0; i < 16; ++i) {
    if (!std::isfinite(m_scanner.GetData()[i])) return kSingular;
  }
  if (!std::isfinite(m_compensation.Delay) || !std::isfinite(m_compensation.Slope) ||
      !std::isfinite(m_condition)) {
    return kSingular;
  }
  return kSuccess;
}

// With ten stripes in steps 2 to 7 and twenty in step 8 this gives 80, the row count of the
// initial systems.
int MFitterQualificationPlate::TopStripeCount() const {
  int count = 0;
  for (int step : m_top) count += m_patches[step].GetExpectedStripeCount();
  return count;
}

LONG MFitterQualificationPlate::PointCount(const std::vector<int>& steps) const {
  LONG count = 0;
  for (int step : steps) count += m_patches[step].GetTotalPointCount();
  return count;
}

// Finds the tool point q and base point b that best satisfy R q + t = b over the top poses, the
// point that moves least while the tool turns. Each pose gives three rows, b - R q = t, so 80
// stripes make a 240 x 6 system. Moving both origins there keeps the shifted translations small.
int MFitterQualificationPlate::ChangeReferenceSystem(MPoint3D& deltaPbase,
                                                     MPoint3D& deltaPtool) {
  const int stripes = TopStripeCount();
  MMatrixDense a(3 * stripes, 6);
  MVectorDense b(3 * stripes);
  a.SetZero();
  int k = 0;
  for (int step : m_top) {
    const MPlateFitPatch& patch = m_patches[step];
    for (int i = 0; i < patch.GetExpectedStripeCount(); ++i, ++k) {
      const MTransform3D& pose = patch.GetPose(i);
      for (int r = 0; r < 3; ++r) {
        a(3 * k + r, r) = 1.0;
        for (int c = 0; c < 3; ++c) a(3 * k + r, 3 + c) = -pose(r, c);
        b[3 * k + r] = pose(r, 3);
      }
    }
  }
  MLinearLSQ lsq(a, b);
  lsq.SetThreshold(100);
  MVectorDense x;
  if (!lsq.Solve(x)) return kDecompose;
  deltaPbase = MPoint3D(x[0], x[1], x[2]);
  deltaPtool = MPoint3D(x[3], x[4], x[5]);
  // Taking the first and last values as largest and smallest relies on descending order. A zero
  // smallest value becomes DBL_MAX, which still counts as finite; each later iteration replaces
  // this number.
  const MVectorDense& s = lsq.GetSingularValues();
  const double smallest = s[s.GetSize() - 1];
  m_condition = smallest == 0 ? DBL_MAX : s[0] / smallest;
  DebugPrintf(_T("Reference system: base (%g, %g, %g), tool (%g, %g, %g), condition %g\n"),
              x[0], x[1], x[2], x[3], x[4], x[5], m_condition);
  return 0;
}

void MFitterQualificationPlate::FitLineThroughPatch(int stepIndex, MLine3D& line) const {
  const MPlateFitPatch& patch = m_patches[stepIndex];
  MArray<MPoint3D> points;
  for (int i = 0; i < patch.GetExpectedStripeCount(); ++i) {
    points.Add(patch.GetPose(i).GetTranslation());
  }
  MLineFit fit(points);
  if (!fit.EstimateLine(line) || !fit.RefineLine(line)) {
    RaiseError(_T("FitLineThroughPatch"), _T("FailedToFitLine"), __LINE__);
  }
}

// Both paths are taken to run parallel to the plate, so their cross product is its normal. The
// sign depends on the line directions and is not fixed here; d0 is solved with the same normal, so
// either sign describes the plane. The negated length test also turns NaN into bad data.
int MFitterQualificationPlate::EstimatePlateNormal(MPoint3D& normal) const {
  MLine3D two, three;
  FitLineThroughPatch(2, two);
  FitLineThroughPatch(3, three);
  const MPoint3D a = two.Direction(true), b = three.Direction(true);
  normal = a.Cross(b);
  // Plane passes along parallel paths leave the plate's normal open.
  if (!(normal.Norm() > 1e-6)) return kBadData;
  normal.Normalize();
  return 0;
}

// The 2D direction's second component is the scanner's z, which is why d.y goes into the third
// slot. The stripe's stored pose is used, without a delay.
MPoint3D MFitterQualificationPlate::WorldDirection(const MPlateFitPatch& patch,
                                                   int stripe) const {
  const MPoint2D& d = patch.GetDirection(stripe);
  return TurnedBy(patch.GetPose(stripe), TurnedBy(m_scanner, MPoint3D(d.x, 0, d.y)));
}

// Solves the scanner's axes first, from the stripe directions alone, then its translation together
// with d0 from the centroids. Splitting it this way keeps the translation step linear. It runs on
// the shifted poses and ignores the delay, which the iterations add.
int MFitterQualificationPlate::ComputeInitialSolution() {
  int status = EstimatePlateNormal(m_n);
  if (status != 0) return status;
  for (MPlateFitPatch& patch : m_patches) {
    patch.FitStripeLines();
    for (int i = 0; i < patch.GetStripeCount(); ++i) {
      const MPoint2D& c = patch.GetCentroid(i);
      if (!std::isfinite(c.x) || !std::isfinite(patch.GetDirection(i).x)) return kBadData;
    }
  }
  const int stripes = TopStripeCount();
  MMatrixDense l(stripes, 3), h(stripes, 3);
  int k = 0;
  for (int step : m_top) {
    const MPlateFitPatch& patch = m_patches[step];
    for (int i = 0; i < patch.GetExpectedStripeCount(); ++i, ++k) {
      const MPoint3D o = InverseRotated(patch.GetPose(i), m_n);
      const MPoint2D& d = patch.GetDirection(i);
      const double os[3] = {o.x, o.y, o.z};
      for (int c = 0; c < 3; ++c) {
        // A stripe lying in the plate has a direction perpendicular to the normal. With o the
        // normal in tool axes, that reads dx (o . sx) + dz (o . sz) = 0, so each stripe gives one
        // row of l sx + h sz = 0.
        l(k, c) = d.x * os[c];
        h(k, c) = d.y * os[c];
      }
    }
  }
  MMatrixDense xs, zs;
  status = platequalification::SolveAxisPair(l, h, xs, zs);
  if (status != 0) return status;
  double best = DBL_MAX;
  for (int candidate = 0; candidate < xs.GetCols(); ++candidate) {
    const MPoint3D sx = ColumnOf(xs, candidate), sz = ColumnOf(zs, candidate);
    MTransform3D c;
    // Points have y = 0, so the data give no y axis; z cross x completes a right-handed set.
    c.SetAxes(sx, sz.Cross(sx), sz);
    MMatrixDense m(stripes, 4);
    MVectorDense rhs(stripes);
    k = 0;
    for (int step : m_top) {
      const MPlateFitPatch& patch = m_patches[step];
      for (int i = 0; i < patch.GetExpectedStripeCount(); ++i, ++k) {
        const MTransform3D& pose = patch.GetPose(i);
        const MPoint3D o = InverseRotated(pose, m_n);
        const MPoint2D& centroid = patch.GetCentroid(i);
        const MPoint3D inTool = TurnedBy(c, MPoint3D(centroid.x, 0, centroid.y));
        // The row states o . t - d0 = -(n . pose translation) - n . (R inTool). For an identity
        // pose and n = (0, 0, 1) it is (0, 0, 1, -1), which ties tz to d0; differing attitudes are
        // needed to separate them.
        m(k, 0) = o.x;
        m(k, 1) = o.y;
        m(k, 2) = o.z;
        m(k, 3) = -1.0;
        rhs[k] = -m_n.Dot(pose.GetTranslation()) - m_n.Dot(TurnedBy(pose, inTool));
      }
    }
    // Inverts a copy, because m itself is needed below to measure how well the candidate fits.
    MMatrixDense pseudo(m);
    if (!pseudo.InvertSVD()) return kBadData;
    const MVectorDense solution = pseudo.MultiplyVector(rhs);
    MVectorDense residual = m.MultiplyVector(solution);
    residual -= rhs;
    const double norm = residual.Norm();
    // The axis equations can leave several candidates; the one whose centroids fit a single plane
    // best wins, and its d0 and transform are stored together.
    if (norm < best) {
      best = norm;
      m_d0 = solution[3];
      c.SetTranslation(solution[0], solution[1], solution[2]);
      m_scanner = c;
    }
  }
  return 0;
}

// Needs the scanner and normal refined by the first phase, since it maps the side centroids and
// directions into the world with them.
void MFitterQualificationPlate::ComputeSidePlane() {
  MPoint3D centres[2];
  MPoint3D sum;
  int count = 0;
  const MPoint3D reference = WorldDirection(m_patches[0], 0);
  for (int side : m_sides) {
    const MPlateFitPatch& patch = m_patches[side];
    MPoint3D centre;
    for (int i = 0; i < patch.GetStripeCount(); ++i) {
      const MPoint2D& c = patch.GetCentroid(i);
      centre += MovedBy(patch.GetPose(i), MovedBy(m_scanner, MPoint3D(c.x, 0, c.y)));
      MPoint3D d = WorldDirection(patch, i);
      // A line's direction may point either way; without aligning the signs, opposite directions
      // would cancel in the sum.
      if (d.Dot(reference) < 0) d.Negate();
      sum += d;
      ++count;
    }
    // Indexing by step number works because the side steps are 0 and 1.
    centres[side] = centre.Divided(patch.GetStripeCount());
  }
  const MPoint3D mid = 0.5 * (centres[0] + centres[1]);
  MPoint3D along = sum.Divided(count);
  along.Normalize();
  // Perpendicular to the normal by construction, which the plate frame of the second phase relies
  // on. The offset belongs to the plane midway between the sides; Iterate applies the half width.
  m_m = along.Cross(m_n);
  m_m.Normalize();
  m_d1 = m_m.Dot(mid);
}

// The flag must match m_phase: the row count comes from the flag, while Iterate chooses its
// surfaces by m_phase. The number of iterations is fixed, with no convergence test, and the first
// failing status ends the phase.
int MFitterQualificationPlate::RunPhase(bool sides, int iterations) {
  BuildParameterLayout();
  const LONG points = PointCount(sides ? m_all : m_top);
  for (int i = 0; i < iterations; ++i) {
    const int status = Iterate(i, points);
    if (status != 0) return status;
  }
  return 0;
}

// The condition number and statistics are those of the last iteration.
void MFitterQualificationPlate::GetResult(MPlateFitResult& result) const {
  result.ScannerTransform = m_scanner;
  result.Velocity = m_compensation;
  result.ConditionNumber = m_condition;
  result.Statistics = m_statistics;
}

// The first matching name decides, so the order of the tests matters for a class that has more
// than one of them among its bases.
int MFitterQualificationPlate::FitStatusFromException(const MException& exception) {
  const MError* error = exception.GetError(0);
  if (error == nullptr) return kInternalError;
  const MDynClass* c = &error->GetDynClass();
  if (IsClass(c, _T("MErrorBadInput"))) return kBadData;
  if (IsClass(c, _T("MErrorOutOfMemory"))) return kOutOfMemory;
  if (IsClass(c, _T("MErrorUserEscape"))) return kCancel;
  if (IsClass(c, _T("MErrorInternal"))) return kInternalError;
  return kUnknownError;
}
