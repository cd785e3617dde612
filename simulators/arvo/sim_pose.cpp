// The simulator's forward kinematics, with 4 x 4 matrices.
#include "simulators/arvo/sim_pose.h"

#include <cmath>

namespace arvosim {
namespace {

using Mat = std::array<std::array<double, 4>, 4>;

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

}  // namespace

bool GeometryOnly(const ArmDescription& arm) {
  static constexpr int kGeometry[] = {0, 1, 2, 4, 6, 10, 37, 38, 39};
  for (int j = 0; j < arm.axes; ++j) {
    for (int m = 0; m < 40; ++m) {
      bool geometric = false;
      for (int g : kGeometry) geometric = geometric || g == m;
      if (!geometric && arm.blocks[j][m] != 0) return false;
    }
  }
  return true;
}

SimPose PoseOf(const ArmDescription& arm, const JointAngles& angles, double t1, double t2,
               const Vec3& probe) {
  const int n = arm.axes;
  const bool seven = arm.sevenAxisModel();
  const double s = arm.temperatureOffset1 + t1 - 20.0;
  auto grow = [s](double c) { return 1.0 + s * c / 1000.0; };
  // The chain from the last link (block 0) to the base (block n - 1).
  Mat chain = Identity();
  for (int j = 0; j < n; ++j) {
    const auto& b = arm.blocks[j];
    const int place = seven ? j - 1 : j;  // counted as in the 6-axis arm
    const int axis = n - j;
    Mat before;
    if (seven && j < 2) before = Shift(b[0], 0, b[1]);
    else if (place <= 2 || place == 5) before = Shift(b[0] * grow(b[37]), 0, b[1] * grow(b[39]));
    else before = Shift(0, b[0] * grow(b[38]), b[1] * grow(b[39]));
    double angle = angles[axis - 1] + b[6];
    double after = b[10] * grow(place == 2 ? b[38] : b[39]);
    Mat joint = Mul(Shift(0, 0, after), Mul(TurnZ(angle), Mul(TurnY(b[4]), Mul(TurnX(b[2]), before))));
    chain = Mul(joint, chain);
  }
  const double scale = 1.0 - (arm.temperatureOffset2 + t2 - 20.0) * arm.coeffDil;
  const auto& b0 = arm.blocks[0];
  Vec3 local = seven ? Vec3{probe[0] * grow(b0[37]), -probe[1] * grow(b0[38]), probe[2] * grow(b0[39])}
                     : Vec3{probe[0] * grow(b0[37]), -probe[2] * grow(b0[39]), -probe[1] * grow(b0[38])};
  SimPose pose;
  pose.origin = Apply(chain, {0, 0, 0});
  pose.tip = Apply(chain, local);
  for (double& v : pose.origin) v *= scale;
  for (double& v : pose.tip) v *= scale;
  pose.u1 = Direction(chain, {1, 0, 0});
  if (seven) {
    pose.u2 = Direction(chain, {0, 1, 0});
    pose.u3 = Direction(chain, {0, 0, -1});
  } else {
    pose.u2 = Direction(chain, {0, 0, 1});
    pose.u3 = Direction(chain, {0, 1, 0});
  }
  return pose;
}

}  // namespace arvosim
