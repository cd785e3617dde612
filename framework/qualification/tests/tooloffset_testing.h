// Helpers of the tool-offset tests: hand-built binary records, binary and tagged round trips
// over the in-memory test filers, and transforms for the chain identities.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "framework/core/mguid.h"
#include "framework/core/tests/support/testfiler.h"
#include "framework/core/tests/support/testfiler_tagged.h"
#include "framework/filers/mfiler.h"
#include "framework/filers/mfilertagged.h"
#include "framework/math/mtransform.h"

namespace tooloffset_testing {

constexpr double kPi = 3.14159265358979323846;

inline double Rad(double degrees) { return degrees * kPi / 180.0; }

// Little-endian bytes of a binary record, written by hand.
class Bytes {
 public:
  Bytes& Byte(std::uint8_t v) { return Raw(&v, 1); }
  Bytes& Bool(bool v) { return Byte(v ? 1 : 0); }
  Bytes& Short(std::int16_t v) { return Raw(&v, 2); }
  Bytes& UShort(std::uint16_t v) { return Raw(&v, 2); }
  Bytes& Long(std::int32_t v) { return Raw(&v, 4); }
  Bytes& ULong(std::uint32_t v) { return Raw(&v, 4); }
  Bytes& Double(double v) { return Raw(&v, 8); }
  // Version byte 1 and the sixteen elements.
  Bytes& Transform(const MTransform3D& t) {
    Byte(1);
    for (int i = 0; i < 16; ++i) Double(t.GetData()[i]);
    return *this;
  }
  Bytes& Guid(const GUID& g) {
    Byte(1);
    ULong(g.Data1).UShort(g.Data2).UShort(g.Data3);
    for (std::uint8_t b : g.Data4) Byte(b);
    return *this;
  }
  Bytes& GuidVersioned(const GUID& g, std::uint16_t version) {
    return Byte(1).Guid(g).UShort(version);
  }
  // Version 2: second, minute, hour, day, month, year.
  Bytes& Time(std::int16_t s, std::int16_t mi, std::int16_t h, std::int16_t d, std::int16_t mo,
              std::int16_t y) {
    return Byte(2).Short(s).Short(mi).Short(h).Short(d).Short(mo).Short(y);
  }
  Bytes& Append(const std::vector<std::uint8_t>& more) {
    m_bytes.insert(m_bytes.end(), more.begin(), more.end());
    return *this;
  }
  const std::vector<std::uint8_t>& Get() const { return m_bytes; }

 private:
  Bytes& Raw(const void* p, std::size_t n) {
    const auto* b = static_cast<const std::uint8_t*>(p);
    m_bytes.insert(m_bytes.end(), b, b + n);
    return *this;
  }
  std::vector<std::uint8_t> m_bytes;
};

template <class T>
std::vector<std::uint8_t> WriteBytes(const T& object) {
  TestOutFiler out;
  MFiler filer(nullptr, &out);
  EXPECT_TRUE(object.WriteImp(filer));
  return out.Bytes();
}

// Reads bytes into object; position receives the bytes consumed.
template <class T>
bool ReadBytes(T& object, const std::vector<std::uint8_t>& bytes, std::size_t* position = nullptr) {
  TestInFiler in(bytes);
  MFiler filer(&in, nullptr);
  const bool ok = object.ReadImp(filer);
  if (position != nullptr) *position = in.Position();
  return ok;
}

inline GUID MakeGuid(std::uint32_t seed) {
  GUID g{};
  g.Data1 = seed;
  g.Data2 = 0x1234;
  g.Data3 = 0x5678;
  for (int i = 0; i < 8; ++i) g.Data4[i] = static_cast<std::uint8_t>(seed + i);
  return g;
}

inline MGuidVersioned MakeMap(std::uint32_t seed, USHORT version = 1) {
  return MGuidVersioned(MGuid(MakeGuid(seed)), version);
}

// A rigid transform from fixed-axis XYZ angles in degrees and a translation.
inline MTransform3D Rigid(double rx, double ry, double rz, double tx, double ty, double tz) {
  MTransform3D t = MTransform3D::RotationXYZ(Rad(rx), Rad(ry), Rad(rz));
  t.SetTranslation(tx, ty, tz);
  return t;
}

inline void ExpectNear(const MTransform3D& a, const MTransform3D& b, double tol) {
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(a.GetData()[i], b.GetData()[i], tol) << "element " << i;
}

inline void ExpectBitEqual(const MTransform3D& a, const MTransform3D& b) {
  EXPECT_EQ(std::memcmp(a.GetData(), b.GetData(), sizeof(double) * 16), 0);
}

}  // namespace tooloffset_testing
