// The simulator's forward kinematics, with 4 x 4 matrices.
#include "simulators/arvo/sim_pose.h"

#include <cmath>

namespace arvosim {
namespace {

using Mat = std::array<std::array<double, 4>, 4>;
using Block = std::array<double, 40>;

Mat Identity() {
  Mat m{};
  for (int i = 0; i < 4; ++i) m[i][i] = 1;
  return m;
}

Mat Mul(const Mat& a, const Mat& b) {
  Mat m{};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      for (int k = 0; k < 4; ++k) m[i][j] += a[i][k] * b[k][j];
  return m;
}

Mat Shift(double x, double y, double z) {
  Mat m = Identity();
  m[0][3] = x;
  m[1][3] = y;
  m[2][3] = z;
  return m;
}

double Rad(double degrees) { return degrees * M_PI / 180.0; }
double SinDeg(double degrees) { return std::sin(Rad(degrees)); }

// The link's turns move a point by minus the angle about the axis.
Mat TurnX(double degrees) {
  double c = std::cos(Rad(degrees)), s = std::sin(Rad(degrees));
  Mat m = Identity();
  m[1][1] = c; m[1][2] = s;
  m[2][1] = -s; m[2][2] = c;
  return m;
}
Mat TurnY(double degrees) {
  double c = std::cos(Rad(degrees)), s = std::sin(Rad(degrees));
  Mat m = Identity();
  m[0][0] = c; m[0][2] = -s;
  m[2][0] = s; m[2][2] = c;
  return m;
}
Mat TurnZ(double degrees) {
  double c = std::cos(Rad(degrees)), s = std::sin(Rad(degrees));
  Mat m = Identity();
  m[0][0] = c; m[0][1] = s;
  m[1][0] = -s; m[1][1] = c;
  return m;
}

Vec3 Apply(const Mat& m, const Vec3& p) {
  Vec3 r{};
  for (int i = 0; i < 3; ++i) r[i] = m[i][0] * p[0] + m[i][1] * p[1] + m[i][2] * p[2] + m[i][3];
  return r;
}

Vec3 Direction(const Mat& m, const Vec3& d) {
  Vec3 r{};
  for (int i = 0; i < 3; ++i) r[i] = m[i][0] * d[0] + m[i][1] * d[1] + m[i][2] * d[2];
  return r;
}

// What a joint's place in the arm makes of its translation before the joint.
enum class Place {
  kBare,    // x and z, without thermal factors (the 7-axis model's two last joints)
  kXZ,      // x and z
  kY,       // y and z
  kSecond,  // y with the second angle's term, and z (the second joint from the base)
  kBase,    // x with the radial factor, y with the second angle's terms, z (the base joint)
};

// Psi of joint `joint` gains block[amplitude] sin(block[6] + theta(angle) + block[phase]).
struct Coupling {
  int joint, block, amplitude, phase, angle;
};

// The joints by block index, from the last link (0) to the base.
struct Layout {
  Place places[7];
  Coupling couplings[4];
  int yLengthAfter;  // the joint whose length after the rotation is a y length
};

constexpr Layout kSixAxes = {
    {Place::kXZ, Place::kXZ, Place::kXZ, Place::kY, Place::kSecond, Place::kBase},
    {{2, 3, 11, 12, 3}, {3, 2, 11, 12, 4}, {3, 4, 11, 12, 2}, {4, 3, 3, 5, 3}},
    2};
constexpr Layout kSevenAxes = {
    {Place::kBare, Place::kBare, Place::kXZ, Place::kXZ, Place::kY, Place::kSecond, Place::kBase},
    {{3, 4, 11, 12, 3}, {4, 3, 11, 12, 4}, {4, 5, 11, 12, 2}, {5, 4, 3, 5, 3}},
    3};

class Arm {
 public:
  Arm(const ArmDescription& arm, const JointAngles& angles, double t1)
      : m_arm(arm),
        m_angles(angles),
        m_layout(arm.sevenAxisModel() ? kSevenAxes : kSixAxes),
        m_s(arm.temperatureOffset1 + t1 - 20.0) {}

  // The chain from the last link to the base, taken at the point p of the last link's frame:
  // the transform of each joint is made where p has arrived.
  Mat ChainAt(Vec3 p) const {
    Mat chain = Identity();
    for (int j = 0; j < m_arm.axes; ++j) {
      const Mat joint = Joint(j, p);
      p = Apply(joint, p);
      chain = Mul(joint, chain);
    }
    return chain;
  }

 private:
  double Grow(double coefficient) const { return 1.0 + m_s * coefficient / 1000.0; }
  double Theta(int axis) const { return m_angles[axis - 1]; }
  const Block& B(int j) const { return m_arm.blocks[j]; }

  // The transform of joint j for a point at p (in the frame before the joint).
  Mat Joint(int j, const Vec3& p) const {
    const Block& b = B(j);
    const int base = m_arm.axes - 1;
    const Place place = m_layout.places[j];
    double phi = Theta(m_arm.axes - j) + b[6];
    Mat before;
    switch (place) {
      case Place::kBare:
        before = Shift(b[0], 0, b[1]);
        break;
      case Place::kXZ:
        before = Shift(b[0] * Grow(b[37]), 0, b[1] * Grow(b[39]));
        break;
      case Place::kY:
        before = Shift(0, b[0] * Grow(b[38]), b[1] * Grow(b[39]));
        break;
      case Place::kSecond:
        before = Shift(0, (b[0] + b[32] * Theta(2) / 100.0) * Grow(b[38]), b[1] * Grow(b[39]));
        break;
      case Place::kBase: {
        const double rho = std::hypot(p[0], p[2]);
        before = Shift((rho * b[12] / 1000.0 + b[0]) * Grow(b[37]),
                       (b[31] + b[32] * Theta(2) / 100.0) * Grow(b[38]), b[1] * Grow(b[39]));
        phi = Theta(1) + b[6] + b[35] * Theta(2) / 100.0;
        break;
      }
    }
    const Mat fixed = Mul(TurnY(b[4]), Mul(TurnX(b[2]), before));

    double psi = phi + b[7] * SinDeg(phi + b[8]);
    for (int order = 1; order <= 4; ++order) {
      psi += b[12 + order] * SinDeg(order * phi + b[16 + order]);
    }
    for (const Coupling& c : m_layout.couplings) {
      if (c.joint != j) continue;
      const Block& other = B(c.block);
      psi += other[c.amplitude] * SinDeg(other[6] + Theta(c.angle) + other[c.phase]);
    }
    if (place == Place::kSecond) {
      const Vec3 q = Apply(fixed, p);
      psi += std::hypot(q[0], q[2]) * B(base)[11] / 1000.0;
    }

    const double lengthAfter = b[10] * Grow(j == m_layout.yLengthAfter ? b[38] : b[39]);
    double tiltX = 0;
    for (int order = 0; order <= 3; ++order) {
      tiltX += b[21 + order] * SinDeg(order * phi + b[25 + order]);
    }
    const int yOrders = place == Place::kBase ? 1 : place == Place::kSecond ? 2 : 3;
    double tiltY = 0;
    for (int order = 0; order <= yOrders; ++order) {
      tiltY += b[29 + order] * SinDeg(order * phi + b[33 + order]);
    }
    const Mat turned = Mul(Shift(0, 0, lengthAfter), Mul(TurnZ(psi), fixed));
    return Mul(TurnY(tiltY), Mul(TurnX(tiltX), turned));
  }

  const ArmDescription& m_arm;
  const JointAngles& m_angles;
  const Layout& m_layout;
  double m_s;
};

// The final scale of positions.
double Scale(const ArmDescription& arm, double t2) {
  return 1.0 - (arm.temperatureOffset2 + t2 - 20.0) * arm.coeffDil;
}

Vec3 Scaled(Vec3 p, double scale) {
  for (double& v : p) v *= scale;
  return p;
}

// The probe point in the last link's frame, and the last link's axes that u1, u2 and u3 are.
Vec3 ProbePoint(const ArmDescription& arm, const Vec3& probe, double s) {
  const Block& b0 = arm.blocks[0];
  auto grow = [s](double c) { return 1.0 + s * c / 1000.0; };
  return arm.sevenAxisModel()
             ? Vec3{probe[0] * grow(b0[37]), -probe[1] * grow(b0[38]), probe[2] * grow(b0[39])}
             : Vec3{probe[0] * grow(b0[37]), -probe[2] * grow(b0[39]), -probe[1] * grow(b0[38])};
}

std::array<Vec3, 3> Axes(const ArmDescription& arm) {
  if (arm.sevenAxisModel()) return {Vec3{1, 0, 0}, Vec3{0, 1, 0}, Vec3{0, 0, -1}};
  return {Vec3{1, 0, 0}, Vec3{0, 0, 1}, Vec3{0, 1, 0}};
}

Vec3 Unit(const Vec3& to, const Vec3& from) {
  Vec3 d{to[0] - from[0], to[1] - from[1], to[2] - from[2]};
  const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  for (double& v : d) v /= length;
  return d;
}

}  // namespace

SimPose PoseOf(const ArmDescription& arm, const JointAngles& angles, double t1, double t2,
               const Vec3& probe) {
  const Arm model(arm, angles, t1);
  const double scale = Scale(arm, t2);
  const Mat atOrigin = model.ChainAt({0, 0, 0});
  const Vec3 tip = ProbePoint(arm, probe, arm.temperatureOffset1 + t1 - 20.0);
  const std::array<Vec3, 3> axes = Axes(arm);
  SimPose pose;
  pose.origin = Scaled(Apply(atOrigin, {0, 0, 0}), scale);
  pose.tip = Scaled(Apply(model.ChainAt(tip), tip), scale);
  pose.u1 = Direction(atOrigin, axes[0]);
  pose.u2 = Direction(atOrigin, axes[1]);
  pose.u3 = Direction(atOrigin, axes[2]);
  return pose;
}

SimPose PointPoseOf(const ArmDescription& arm, const JointAngles& angles, double t1, double t2,
                    const Vec3& probe) {
  const Arm model(arm, angles, t1);
  const double scale = Scale(arm, t2);
  auto image = [&](const Vec3& p) { return Scaled(Apply(model.ChainAt(p), p), scale); };
  const std::array<Vec3, 3> axes = Axes(arm);
  SimPose pose;
  pose.origin = image({0, 0, 0});
  Vec3* const directions[3] = {&pose.u1, &pose.u2, &pose.u3};
  for (int i = 0; i < 3; ++i) {
    const Vec3 point{100 * axes[i][0], 100 * axes[i][1], 100 * axes[i][2]};
    *directions[i] = Unit(image(point), pose.origin);
  }
  pose.tip = image(ProbePoint(arm, probe, arm.temperatureOffset1 + t1 - 20.0));
  return pose;
}

}  // namespace arvosim
