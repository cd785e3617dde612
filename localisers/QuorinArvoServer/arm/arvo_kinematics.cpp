// The joint chain of the 6-axis and 7-axis models.
#include "localisers/QuorinArvoServer/arm/arvo_kinematics.h"

#include <cmath>

namespace arvo {
namespace {

constexpr double kDegreesPerRadian = 57.29577951308232;

// Angles are in degrees all through the chain; these two helpers are where they become radians.
double Sin(double degrees) { return std::sin(degrees / kDegreesPerRadian); }
double Cos(double degrees) { return std::cos(degrees / kDegreesPerRadian); }

// Rows carried through the chain: rotations turn every row, translations move the rows that
// are positions. Values (such as rho and the couplings) that depend on a position are taken
// from the row `reference`.
struct Rows {
  cArvo_Vector* v;
  int count;
  int firstPosition;  // rows from here on are positions
  int reference;
};

// Carries rows through the joints for one set of angles. It keeps a reference to the model and a
// pointer to the angles, so both must outlive it.
class Chain {
 public:
  Chain(const cArvo_KinematicModel& model, const double angles[kMaxAxes])
      : m_model(model), m_angles(angles), m_shift(model.model7 ? 1 : 0) {
    // The deviation of the first temperature, with its offset, from 20 degrees. E turns it into a
    // length factor.
    m_s = model.offset1 + model.temperature1 - 20.0;
  }

  // Joint 0 belongs to the last axis, so the rows travel from the probe end to the base. Rows is
  // passed by value but points to the caller's vectors, which are changed in place. The final
  // scaling touches positions alone, so directions keep their length.
  void Apply(Rows rows) const {
    for (int j = 0; j < m_model.Axes(); ++j) Joint(j, rows);
    double f = Scale();
    for (int i = rows.firstPosition; i < rows.count; ++i) {
      rows.v[i].x *= f;
      rows.v[i].y *= f;
      rows.v[i].z *= f;
    }
  }

  // A coefficient of 0.02 at 5 degrees above 20 gives 1.0001.
  double E(double c) const { return 1.0 + m_s * c / 1000.0; }
  double Scale() const {
    return 1.0 - (m_model.offset2 + m_model.temperature2 - 20.0) * m_model.coeffDil;
  }
  const double* Block(int j) const { return m_model.blocks[j]; }

 private:
  double Theta(int axis) const { return m_angles[axis - 1]; }
  // A block named by its 6-axis number (the 7-axis model's is one further).
  const double* B(int k) const { return m_model.blocks[k + m_shift]; }

  void Translate(Rows& rows, double dx, double dy, double dz) const {
    for (int i = rows.firstPosition; i < rows.count; ++i) {
      rows.v[i].x += dx;
      rows.v[i].y += dy;
      rows.v[i].z += dz;
    }
  }

  // Both new components are computed before either is stored, since each needs the old values. A
  // turn of 90 takes (0, 1, 0) to (0, 0, -1).
  static void RotateX(Rows& rows, double a) {
    double c = Cos(a), s = Sin(a);
    for (int i = 0; i < rows.count; ++i) {
      cArvo_Vector& p = rows.v[i];
      double y = p.y * c + p.z * s, z = p.z * c - p.y * s;
      p.y = y;
      p.z = z;
    }
  }
  static void RotateY(Rows& rows, double b) {
    double c = Cos(b), s = Sin(b);
    for (int i = 0; i < rows.count; ++i) {
      cArvo_Vector& p = rows.v[i];
      double x = p.x * c - p.z * s, z = p.x * s + p.z * c;
      p.x = x;
      p.z = z;
    }
  }
  static void RotateZ(Rows& rows, double psi) {
    double c = Cos(psi), s = Sin(psi);
    for (int i = 0; i < rows.count; ++i) {
      cArvo_Vector& p = rows.v[i];
      double x = p.x * c + p.y * s, y = p.y * c - p.x * s;
      p.x = x;
      p.y = y;
    }
  }

  // Applies one calibrated joint in steps A to F. The steps do not commute, so their order is part
  // of the calibration.
  void Joint(int j, Rows& rows) const {
    const double* b = Block(j);
    const int axis = m_model.Axes() - j;
    // Lets both models share the branches below: axis 4 is j = 2 with six axes and j = 3 with
    // seven, and k is 2 in both cases.
    const int k = j - m_shift;  // the joint's place counted as in the 6-axis model
    // A live reference, not a copy: its values change with each step, so where a coupling reads it
    // matters.
    const cArvo_Vector& ref = rows.v[rows.reference];
    double phi = Theta(axis) + b[6];

    // A: translations and the base angle.
    if (m_model.model7 && j < 2) {
      // Must be tested first, because k is -1 or 0 for these two joints and the next branch would
      // add temperature factors.
      Translate(rows, b[0], 0, b[1]);
    } else if (k <= 2) {
      Translate(rows, b[0] * E(b[37]), 0, b[1] * E(b[39]));
    } else if (k == 3) {
      Translate(rows, 0, b[0] * E(b[38]), b[1] * E(b[39]));
    } else if (k == 4) {
      Translate(rows, 0, (b[0] + b[32] * Theta(2) / 100.0) * E(b[38]), b[1] * E(b[39]));
    } else {
      // Taken before Translate, which moves the reference row itself.
      double rho = std::sqrt(ref.x * ref.x + ref.z * ref.z);
      Translate(rows, (rho * b[12] / 1000.0 + b[0]) * E(b[37]),
                (Theta(2) / 100.0 * b[32] + b[31]) * E(b[38]), b[1] * E(b[39]));
      phi = Theta(1) + b[6] + b[35] * Theta(2) / 100.0;
    }

    // B: fixed rotations.
    RotateX(rows, b[2]);
    RotateY(rows, b[4]);

    // C: the joint angle with its corrections and couplings.
    double psi = phi + b[7] * Sin(phi + b[8]);
    // Four harmonics of phi, with amplitudes in values 13 to 16 and phases in 17 to 20.
    for (int h = 1; h <= 4; ++h) psi += b[12 + h] * Sin(h * phi + b[16 + h]);
    // Axes 4, 3 and 2 are also corrected by the angles of neighbouring axes, using the blocks of
    // those neighbours.
    if (k == 2) {
      psi += B(3)[11] * Sin(B(3)[6] + Theta(3) + B(3)[12]);
    } else if (k == 3) {
      psi += B(2)[11] * Sin(B(2)[6] + Theta(4) + B(2)[12]) +
             B(4)[11] * Sin(B(4)[6] + Theta(2) + B(4)[12]);
    } else if (k == 4) {
      psi += B(3)[3] * Sin(B(3)[6] + Theta(3) + B(3)[5]);
      // Unlike the radius in step A, this one is measured after the translation and fixed
      // rotations.
      psi += std::sqrt(ref.x * ref.x + ref.z * ref.z) * B(5)[11] / 1000.0;
    }

    // D: the joint rotation.
    RotateZ(rows, psi);

    // E: translation along z.
    Translate(rows, 0, 0, b[10] * E(k == 2 ? b[38] : b[39]));

    // F: tilts of the joint axis, from phi.
    double tx = 0;
    for (int h = 0; h <= 3; ++h) tx += b[21 + h] * Sin(h * phi + b[25 + h]);
    double cx = Cos(tx), sx = Sin(tx);
    // The same turn as RotateX, by tx.
    for (int i = 0; i < rows.count; ++i) {
      cArvo_Vector& p = rows.v[i];
      double y = p.z * sx + p.y * cx, z = p.z * cx - p.y * sx;
      p.y = y;
      p.z = z;
    }
    // The series is cut short where step A already uses its values otherwise: value 32 for k = 4,
    // and values 31, 32 and 35 for k = 5.
    int last = k == 5 ? 1 : k == 4 ? 2 : 3;
    double ty = 0;
    for (int h = 0; h <= last; ++h) ty += b[29 + h] * Sin(h * phi + b[33 + h]);
    RotateY(rows, ty);
  }

  const cArvo_KinematicModel& m_model;
  const double* m_angles;
  int m_shift;
  double m_s;
};

// Brings the probe offset into the axes of the last link, each component with its own temperature
// coefficient. The 6-axis model swaps y and z: with zero coefficients (1, 2, 3) becomes (1, -3,
// -2).
cArvo_Vector ProbePoint(const cArvo_KinematicModel& model, const Chain& chain,
                        const cArvo_Vector& probe) {
  const double* b0 = chain.Block(0);
  if (model.model7) {
    return {probe.x * chain.E(b0[37]), -probe.y * chain.E(b0[38]), probe.z * chain.E(b0[39])};
  }
  return {probe.x * chain.E(b0[37]), -probe.z * chain.E(b0[39]), -probe.y * chain.E(b0[38])};
}

cArvo_Vector Unit(const cArvo_Vector& a, const cArvo_Vector& b) {
  cArvo_Vector d{a.x - b.x, a.y - b.y, a.z - b.z};
  double length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  // Coinciding points give a zero vector instead of a division by zero.
  if (length > 0) {
    d.x /= length;
    d.y /= length;
    d.z /= length;
  }
  return d;
}

}  // namespace

// Sends each point through the chain alone, so position-dependent couplings are taken from that
// point itself. The directions are then differences from the transformed origin, normalised.
void PointMethod(const cArvo_KinematicModel& model, const double angles[kMaxAxes],
                 const cArvo_Vector& probe, cArvo_Pose* pose) {
  Chain chain(model, angles);
  cArvo_Vector points[5] = {{0, 0, 0}, {100, 0, 0}, {}, {}, ProbePoint(model, chain, probe)};
  points[2] = model.model7 ? cArvo_Vector{0, 100, 0} : cArvo_Vector{0, 0, 100};
  points[3] = model.model7 ? cArvo_Vector{0, 0, -100} : cArvo_Vector{0, 100, 0};
  for (cArvo_Vector& point : points) chain.Apply(Rows{&point, 1, 0, 0});
  pose->origin = points[0];
  pose->u1 = Unit(points[1], points[0]);
  pose->u2 = Unit(points[2], points[0]);
  pose->u3 = Unit(points[3], points[0]);
  pose->tip = points[4];
}

// Sends three directions and one position through together, with the position as reference for all
// four. Since the couplings follow that row, the vectors may differ between the two settings of
// withProbe. One call fills either origin or tip and leaves the other as it was.
void FrameMethod(const cArvo_KinematicModel& model, const double angles[kMaxAxes],
                 const cArvo_Vector& probe, bool withProbe, cArvo_Pose* pose) {
  Chain chain(model, angles);
  cArvo_Vector rows[4] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {}};
  if (withProbe) rows[3] = ProbePoint(model, chain, probe);
  chain.Apply(Rows{rows, 4, 3, 3});
  (withProbe ? pose->tip : pose->origin) = rows[3];
  pose->u1 = rows[0];
  // The choice and signs match the second and third axis points in PointMethod, so both methods
  // return the same pose convention.
  if (model.model7) {
    pose->u2 = rows[1];
    pose->u3 = {-rows[2].x, -rows[2].y, -rows[2].z};
  } else {
    pose->u2 = rows[2];
    pose->u3 = rows[1];
  }
}

}  // namespace arvo
