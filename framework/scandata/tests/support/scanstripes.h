// Sample stripes for the scan stripe tests and benchmarks, and the byte helpers around them.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "framework/core/tests/support/testfiler.h"
#include "framework/scandata/mscanstripe2d.h"

// n points along x with varying values; every field of the header set.
inline MScanStripe2D SampleStripe(int n) {
  MScanStripe2D s;
  for (int i = 0; i < n; ++i) {
    // The moduli keep the integers within SHORT and BYTE for large n and give the fields different
    // periods: point 1000 gets 50, 0.25, 0 and 232 after its coordinates.
    MScanPoint2D p(MPoint3D(0.5 * i, 0.0, 100.0 + std::sin(i * 0.01)), 50.0f + (i % 200),
                   0.25f + 0.001f * static_cast<float>(i % 500), static_cast<SHORT>(i % 1000),
                   static_cast<BYTE>(i & 0xFF), 1e-5 * i);
    // Values run from 0 down to -299, so the sign of the SHORT is exercised too.
    p.SetReflectivity(static_cast<SHORT>(-(i % 300)));
    s.AddPoint(p);
  }
  MPositionInfoScanning info;
  info.Index = 42;
  info.Okay = true;
  info.SetMachineLocation(MTransform3D::Translation(10, 20, 30), StatusValid);
  // This status differs from the StatusValid of the machine location, so mixing up the two would
  // be visible.
  info.SetLaserPlaneLocation(MTransform3D::RotationXYZ(0.1, 0.2, 0.3), 0x10000005u);
  info.SetDerivatives(MPoint3D(1, 2, 3), MPoint3D(4, 5, 6), MQuaternion(1, 0, 0, 0),
                      MQuaternion(0, 1, 0, 0), MQuaternion(0, 0, 1, 0), StatusValid);
  s.SetPositionInfo(info);
  s.SetImageNumber(1001);
  s.SetChannelNumber(2);
  s.SetPointType(0);
  s.SetTriggerNumber(2002);
  s.SetTemperature(31.5);
  s.SetOriented(true);
  s.SetEALP(true);
  s.SetDLPC(false);
  s.SetRSW(7);
  s.SetFrequency(300.0);
  s.GetRegionOfInterest().Add(MPoint2D(-1, 60));
  s.GetRegionOfInterest().Add(MPoint2D(1, 140));
  MFieldOfView fov(MPoint2D(-40, 60), MPoint2D(40, 140));
  fov.SetName(_T("Ch2"));
  s.SetFieldOfView(fov);
  return s;
}

// Uses an in-memory filer without an input side. The result of WriteBinary is not passed on, so
// callers have the bytes alone to judge by.
inline std::vector<std::uint8_t> StripeBytes(const MScanStripe2D& s) {
  TestOutFiler out;
  MFiler filer(nullptr, &out);
  s.WriteBinary(filer);
  return out.Bytes();
}
