// One Gauss-Newton step of the plate fitter and the routines only the step uses.
#include <cmath>
#include <memory>

#include "api/QuorinApi/platequalification/fitnumerics.h"
#include "api/QuorinApi/platequalification/mfitterqualificationplate.h"
#include "framework/math/debugprintf.h"
#include "framework/math/mleastsquares.h"

namespace {

MPoint3D Row3(const MMatrixDense& m, int r) { return MPoint3D(m(r, 0), m(r, 1), m(r, 2)); }

MPoint3D Times3(const MMatrixDense& m, const MPoint3D& v) {
  return MPoint3D(Row3(m, 0).Dot(v), Row3(m, 1).Dot(v), Row3(m, 2).Dot(v));
}

// Undoes Times3 when m is a rotation, such as the plate frame.
MPoint3D TransposedTimes3(const MMatrixDense& m, const MPoint3D& v) {
  return MPoint3D(m(0, 0) * v.x + m(1, 0) * v.y + m(2, 0) * v.z,
                  m(0, 1) * v.x + m(1, 1) * v.y + m(2, 1) * v.z,
                  m(0, 2) * v.x + m(1, 2) * v.y + m(2, 2) * v.z);
}

// The rotation part of t as a 3x3 matrix.
MMatrixDense Rotation(const MTransform3D& t) {
  MMatrixDense r(3, 3);
  t.GetRotation(r);
  return r;
}

MPoint3D Normalised(const MPoint3D& v) { return v.Normalized(); }

// G_k p: the derivative of a small rotation about axis k applied to p.
MPoint3D Generator(int k, const MPoint3D& p) {
  switch (k) {
    case 0:
      return MPoint3D(0, -p.z, p.y);
    case 1:
      return MPoint3D(p.z, 0, -p.x);
    default:
      return MPoint3D(-p.y, p.x, 0);
  }
}

}  // namespace

// Assigns each parameter group its Jacobian columns. The first phase has rotation 0-1, offset 2,
// translation 3-5, axes 6-11 and velocity 12-13; the second has rotation 0-2, offsets 3-4,
// translation 5-7, axes 8-13 and velocity 14-15. A turn about the normal does not move the top
// plane, so its column would be zero and the first phase leaves it out.
void MFitterQualificationPlate::BuildParameterLayout() {
  const auto range = [](int from, int count) {
    std::vector<int> v;
    for (int i = 0; i < count; ++i) v.push_back(from + i);
    return v;
  };
  const int rotations = m_phase ? 3 : 2, offsets = m_phase ? 2 : 1;
  m_rotation = range(0, rotations);
  m_offsets = range(rotations, offsets);
  m_translation = range(rotations + offsets, 3);
  m_axes = range(rotations + offsets + 3, 6);
  m_velocity = range(rotations + offsets + 9, 2);
  m_parameterCount = rotations + offsets + 11;
}

void MFitterQualificationPlate::ComputeMeanLaserDirection(MPoint3D& direction) const {
  // The stripe lines are those the initial solution fitted: the points have not changed since.
  direction = MPoint3D();
  for (int step : m_top) {
    const MPlateFitPatch& patch = m_patches[step];
    for (int i = 0; i < patch.GetExpectedStripeCount(); ++i) {
      direction += Normalised(WorldDirection(patch, i));
    }
  }
  direction = direction.Divided(TopStripeCount());
}

// Builds the rows of a right-handed frame whose third axis is the plate normal, so the first two
// rotation parameters tilt the plate and the third spins it. In the second phase the side normal
// is the first axis; this needs it perpendicular to m_n, which holds because Iterate turns both
// normals by the same rotation.
void MFitterQualificationPlate::ComputePlateFrame(MMatrixDense& frame) const {
  MPoint3D e1, e2;
  if (m_phase) {
    e1 = m_m;
    e2 = Normalised(m_n.Cross(m_m));
  } else {
    MPoint3D u;
    ComputeMeanLaserDirection(u);
    e1 = Normalised(m_n.Cross(u));
    e2 = Normalised(m_n.Cross(e1));
  }
  const MPoint3D rows[3] = {e1, e2, m_n};
  frame.SetSize(3, 3);
  for (int r = 0; r < 3; ++r) {
    frame(r, 0) = rows[r].x;
    frame(r, 1) = rows[r].y;
    frame(r, 2) = rows[r].z;
  }
}

void MFitterQualificationPlate::GetDelaysAndDerivatives(const MScanStripe2D& stripe,
                                                        MVectorDense& delays,
                                                        MMatrixDense& derivatives) const {
  const int n = stripe.GetSize();
  delays.SetSize(n);
  derivatives.SetSize(n, 2);
  for (int i = 0; i < n; ++i) {
    // The gradient call gets four slots, but the fit has two compensation parameters, Delay and
    // Slope, so the first two are kept.
    double gradient[4] = {0, 0, 0, 0};
    delays[i] = m_compensation.GetDelay(stripe[i]);
    m_compensation.GetDelayGradient(stripe[i], gradient);
    derivatives(i, 0) = gradient[0];
    derivatives(i, 1) = gradient[1];
  }
}

// Linearises the distance of every point from its plane and solves J delta = r, where r is offset
// minus n . p and J holds the derivatives of n . p minus offset. BuildParameterLayout must have
// run for the current phase, and pointCount must equal the points of the surfaces visited.
int MFitterQualificationPlate::Iterate(int iteration, LONG pointCount) {
  DebugPrintf(_T("Plate fit, phase %d, iteration %d\n"), m_phase ? 2 : 1, iteration + 1);
  const MMatrixDense sr = Rotation(m_scanner);
  const MPoint3D st = m_scanner.GetTranslation();
  // The Jacobian and the solver keep their storage through a phase, whose shape stays.
  MMatrixDense& j = m_jacobian;
  j.SetSize(pointCount, m_parameterCount);
  // The storage is reused and each row writes just one offset column, so in the second phase the
  // other one must already be zero.
  j.SetZero();
  MVectorDense r(pointCount);
  r.SetZero();
  MMatrixDense p;
  ComputePlateFrame(p);
  // The order fixes the row layout: top points first, then step 0, then step 1. The half-width
  // correction below finds its rows by that order.
  const Surface surfaces[2] = {{&m_n, m_d0, &m_top, false}, {&m_m, m_d1, &m_sides, true}};
  int row = 0;
  for (int s = 0; s < (m_phase ? 2 : 1); ++s) {
    const MPoint3D& normal = *surfaces[s].normal;
    const MPoint3D np = Times3(p, normal);
    for (int step : *surfaces[s].steps) {
      const MPlateFitPatch& patch = m_patches[step];
      for (int k = 0; k < patch.GetStripeCount(); ++k) {
        const MScanStripe2D& stripe = patch.GetStripe(k);
        MVectorDense delays;
        MMatrixDense derivatives;
        GetDelaysAndDerivatives(stripe, delays, derivatives);
        for (int i = 0; i < stripe.GetSize(); ++i, ++row) {
          MTransform3D pose, motion;
          // Delays differ from point to point, so every point gets its own extrapolated pose and
          // the pose's rate of change.
          patch.PoseAtDelay(k, delays[i], pose, motion);
          const MPoint3D& pt = stripe[i].GetCoordinate();
          MPoint3D o = normal;
          o = MPoint3D(pose(0, 0) * o.x + pose(1, 0) * o.y + pose(2, 0) * o.z,
                       pose(0, 1) * o.x + pose(1, 1) * o.y + pose(2, 1) * o.z,
                       pose(0, 2) * o.x + pose(1, 2) * o.y + pose(2, 2) * o.z);
          // The normal in scanner axes. A transpose is what the derivative needs here, so it stays
          // right even if the scanner's axes are not exactly orthonormal.
          const MPoint3D ns = TransposedTimes3(sr, o);
          const MPoint3D tool = Times3(sr, pt) + st;
          MPoint3D world = tool;
          pose.Transform(world);
          const MPoint3D plate = Times3(p, world);
          for (size_t g = 0; g < m_rotation.size(); ++g) {
            // The parameters turn the points in plate coordinates; the same effect is later given
            // to the normals through the inverse turn.
            j(row, m_rotation[g]) = np.Dot(Generator(static_cast<int>(g), plate));
          }
          if (!m_phase) {
            j(row, m_offsets[0]) = -1.0;
          } else {
            j(row, m_offsets[surfaces[s].side ? 1 : 0]) = -1.0;
          }
          j(row, m_translation[0]) = o.x;
          j(row, m_translation[1]) = o.y;
          j(row, m_translation[2]) = o.z;
          // The step multiplies the scanner's axes from the right by I + A. As the points have y =
          // 0, just the first and third columns of A matter, which gives six parameters: three
          // scaled by x and three by z.
          const double axes[6] = {ns.x * pt.x, ns.y * pt.x, ns.z * pt.x,
                                  ns.x * pt.z, ns.y * pt.z, ns.z * pt.z};
          for (int a = 0; a < 6; ++a) j(row, m_axes[a]) = axes[a];
          MPoint3D moved = tool;
          motion.Transform(moved);  // dR p_tool + dt
          // Chain rule for the delay: g is how fast the point moves along the normal per unit of
          // delay. With g = 20 and a delay that grows by 3 per unit of Slope, the Slope entry is
          // 60.
          const double g = normal.Dot(moved);
          j(row, m_velocity[0]) = g * derivatives(i, 0);
          j(row, m_velocity[1]) = g * derivatives(i, 1);
          r[row] = surfaces[s].offset - normal.Dot(world);
        }
      }
    }
  }
  if (m_phase) {
    // The side planes lie W / 2 either side of the mid-plane; the side with the larger mean
    // residual takes the minus sign.
    const LONG top = PointCount(m_top), first = m_patches[0].GetTotalPointCount();
    // Say W = 100 and step 0 lies at d1 - 50, step 1 at d1 + 50. Their mean residuals are 50 and
    // -50, so y is 1, and subtracting 50 from the first and adding 50 to the second brings both
    // near 0. The choice is made again in each iteration.
    double mean1 = 0, mean2 = 0;
    for (LONG i = top; i < top + first; ++i) mean1 += r[i];
    for (LONG i = top + first; i < pointCount; ++i) mean2 += r[i];
    mean1 /= first;
    mean2 /= pointCount - top - first;
    const double y = mean1 > mean2 ? 1.0 : -1.0;
    for (LONG i = top; i < top + first; ++i) r[i] -= y * m_plateWidth * 0.5;
    for (LONG i = top + first; i < pointCount; ++i) r[i] += y * m_plateWidth * 0.5;
  }
  MVectorDense mask;
  // Has to follow the half-width correction; before it, side residuals lie half a width from zero
  // and could not be judged together with the top ones.
  platequalification::FindInlierWindow(r, 1.0, 0.9, mask);
  // Columns mix quantities of very different size, so each is divided by its largest inlier
  // magnitude, which brings its entries within -1 to 1.
  MVectorDense scale(m_parameterCount);
  scale.SetZero();
  for (LONG i = 0; i < pointCount; ++i) {
    if (mask[i] == 0) continue;
    for (int c = 0; c < m_parameterCount; ++c) {
      scale[c] = std::fmax(scale[c], std::fabs(j(i, c)));
    }
  }
  int degenerate = 0;
  // A column this small means the inliers say nothing about its parameter, as the velocity columns
  // do when the poses stand still. Dividing by it would blow up the step. With no inliers at all,
  // every column counts as degenerate.
  for (int c = 0; c < m_parameterCount; ++c) degenerate += scale[c] < 1e-6 ? 1 : 0;
  if (degenerate > 0) {
    DebugPrintf(_T("Plate fit: %d degenerate parameters in iteration %d\n"), degenerate,
                iteration + 1);
    return kSingular;
  }
  // The scaled inlier rows go straight into the solver's matrix; an outlier's row stays 0, which
  // changes neither the solution nor the singular values.
  if (!m_solver || m_solver->GetRows() != pointCount || m_solver->GetCols() != m_parameterCount) {
    // Rebuilt when the shape changes, as between the phases. Otherwise the loop below overwrites
    // every entry, so no values remain from the previous iteration.
    m_solver = std::make_unique<MLinearLSQ>(pointCount, m_parameterCount);
  }
  MLinearLSQ& lsq = *m_solver;
  for (LONG i = 0; i < pointCount; ++i) {
    const bool inlier = mask[i] != 0;
    for (int c = 0; c < m_parameterCount; ++c) {
      lsq.CoefficientRef(i, c) = inlier ? j(i, c) / scale[c] : 0.0;
    }
    lsq.RhsRef(i) = inlier ? r[i] : 0.0;
  }
  lsq.SetThreshold(10000);
  MVectorDense x, residuals;
  if (!lsq.SolveWithResidual(x, residuals)) return kSingular;
  MVectorDense delta(m_parameterCount);
  // Undoes the column scaling: a column maximum of 200 and a solution of 0.4 give a change of
  // 0.002.
  for (int c = 0; c < m_parameterCount; ++c) delta[c] = x[c] / scale[c];
  m_statistics.Reset();
  for (LONG i = 0; i < pointCount; ++i) {
    // Outlier rows were zeroed for the solver; counting them would pull the spread towards zero.
    if (mask[i] != 0) m_statistics.Add(residuals[i]);
  }
  m_statistics.Compute();
  // Describes the scaled matrix, so it does not reflect the differing sizes of the parameters.
  m_condition = lsq.GetConditionNumber();
  DebugPrintf(_T("Plate fit: %d points, mean %g, sigma %g, rms %g, condition %g\n"),
              m_statistics.GetCount(), m_statistics.GetAverage(), m_statistics.GetSigma(),
              m_statistics.GetRms(), m_condition);
  const double d0 = delta[m_rotation[0]], d1 = delta[m_rotation[1]];
  const double d2 = m_phase ? delta[m_rotation[2]] : 0.0;
  MTransform3D plateTurn;
  // The first-order form of a small turn, with the same signs as Generator. An angle of 0.1 gives
  // a column of length about 1.005, so the matrix is checked for being close to a rotation and
  // then orthonormalised.
  const double turn[3][3] = {{1, -d2, d1}, {d2, 1, -d0}, {-d1, d0, 1}};
  for (int i = 0; i < 3; ++i) {
    for (int k = 0; k < 3; ++k) plateTurn(i, k) = turn[i][k];
  }
  if (!plateTurn.IsValid(0.01)) return kSingular;
  if (platequalification::OrthonormaliseTransform(plateTurn) != 0) {
    RaiseError(_T("Iterate"), _T("FailedToOrthogonaliseDRplate"), __LINE__);
  }
  for (size_t k = 0; k < m_offsets.size(); ++k) {
    DebugPrintf(_T("Plate fit: offset %d changes by %g\n"), static_cast<int>(k),
                delta[m_offsets[k]]);
  }
  // Reads six consecutive entries through one pointer, which relies on the layout keeping the axes
  // columns adjacent.
  const double* c = &delta[m_axes[0]];
  MTransform3D axesStep;
  axesStep(0, 0) = 1 + c[0];
  axesStep(1, 0) = c[1];
  axesStep(2, 0) = c[2];
  axesStep(0, 2) = c[3];
  axesStep(1, 2) = c[4];
  axesStep(2, 2) = 1 + c[5];
  if (!axesStep.IsValid(0.01)) return kSingular;
  // Nothing has changed until here: a status leaves the parameters as they were.
  const MMatrixDense dr = Rotation(plateTurn);
  // Goes to plate coordinates, applies the inverse turn and comes back. The inverse is right
  // because n . (dR p) equals (dR^T n) . p: turning the points one way equals turning the plane
  // the other.
  const auto turned = [&](const MPoint3D& normal) {
    return Normalised(TransposedTimes3(p, TransposedTimes3(dr, Times3(p, normal))));
  };
  m_n = turned(m_n);
  if (m_phase) m_m = turned(m_m);
  m_d0 += delta[m_offsets[0]];
  if (m_phase) m_d1 += delta[m_offsets[1]];
  MTransform3D scanner = m_scanner;
  // The translation is cleared so that the product changes the axes alone; the new translation is
  // then the old one plus its own step.
  scanner.SetTranslation(0, 0, 0);
  scanner.PostMultiply(axesStep);
  scanner.SetTranslation(st + MPoint3D(delta[m_translation[0]], delta[m_translation[1]],
                                       delta[m_translation[2]]));
  MPoint3D sx, sy, sz, origin;
  scanner.GetAxes(sx, sy, sz, origin);
  // Rebuilds y as a unit vector perpendicular to the fitted x and z, since no parameter describes
  // it.
  scanner.SetAxes(sx, Normalised(sz.Cross(sx)), sz);
  m_scanner = scanner;
  m_compensation.Delay += delta[m_velocity[0]];
  m_compensation.Slope += delta[m_velocity[1]];
  return kSuccess;
}
