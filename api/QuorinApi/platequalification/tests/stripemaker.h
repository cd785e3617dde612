// Stripes for the filter tests: points in the laser plane, a field of view and a pose.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>
#include <vector>

#include "api/QuorinApi/platequalification/mfilterstripe.h"
#include "framework/core/itemstatus.h"
#include "framework/math/mtransform.h"
#include "framework/scandata/mscanstripe2d.h"

namespace stripemaker {

// What a filter made of a stripe; the code starts at a value no filter gives.
struct Outcome {
  DWORD code;
  bool accepted;
};

inline Outcome Judge(MFilterStripe& filter, MScanStripe2D stripe) {
  Outcome o{12345, false};
  filter.Filter(stripe, o.code, o.accepted);
  return o;
}

inline void Expect(const Outcome& o, DWORD code, bool accepted) {
  EXPECT_EQ(o.code, code);
  EXPECT_EQ(o.accepted, accepted);
}

inline MScanPoint2D Point(double x, double z, double y = 0.0) {
  return MScanPoint2D(MPoint3D(x, y, z), 100.0f, 1.0f, 1, 0, 0.0);
}

// n points evenly from (x0, z0) to (x1, z1).
inline MScanStripe2D Line(int n, double x0, double z0, double x1, double z1) {
  MScanStripe2D s;
  for (int i = 0; i < n; ++i) {
    const double f = n > 1 ? static_cast<double>(i) / (n - 1) : 0.0;
    s.AddPoint(Point(x0 + f * (x1 - x0), z0 + f * (z1 - z0)));
  }
  return s;
}

inline MScanStripe2D Points(std::initializer_list<std::pair<double, double>> xz) {
  MScanStripe2D s;
  for (const auto& p : xz) s.AddPoint(Point(p.first, p.second));
  return s;
}

inline void SetFov(MScanStripe2D& s, double zMin, double zMax, double xHalf = 60.0) {
  s.SetFieldOfView(MFieldOfView(MPoint2D(-xHalf, zMin), MPoint2D(xHalf, zMax)));
}

// Pose status and transform (rigid when the status is valid), velocity with its status.
inline void SetPose(MScanStripe2D& s, const MTransform3D& location, DWORD status = StatusValid,
                    const MPoint3D& velocity = MPoint3D(), DWORD velocityStatus = StatusValid) {
  MPositionInfoScanning info(s.GetPositionInfo());
  info.SetMachineLocation(location, status);
  info.SetDerivatives(velocity, MPoint3D(), MQuaternion(1, 0, 0, 0), MQuaternion(),
                      MQuaternion(), velocityStatus);
  s.SetPositionInfo(info);
}

inline MScanStripe2D Posed(const MTransform3D& location, DWORD status = StatusValid) {
  MScanStripe2D s = Line(2, -1, 100, 1, 100);
  SetPose(s, location, status);
  return s;
}

inline MScanStripe2D Moving(const MPoint3D& velocity, DWORD velocityStatus = StatusValid) {
  MScanStripe2D s = Line(2, -1, 100, 1, 100);
  SetPose(s, MTransform3D(), StatusValid, velocity, velocityStatus);
  return s;
}

inline MScanStripe2D At(double x, double y, double z) {
  return Posed(MTransform3D::Translation(x, y, z));
}

}  // namespace stripemaker
