// Hand-built little-endian byte records for the scan data tests: each call appends one value
// in the binary filer encoding, so a test spells out a record field by field.
#pragma once

#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

class ScanBytes {
 public:
  ScanBytes& Byte(std::uint8_t v) { return Put(&v, 1); }
  ScanBytes& Bool(bool v) { return Byte(v ? 1 : 0); }
  ScanBytes& Short(std::int16_t v) { return Put(&v, 2); }
  ScanBytes& Long(std::int32_t v) { return Put(&v, 4); }
  ScanBytes& ULong(std::uint32_t v) { return Put(&v, 4); }
  ScanBytes& Float(float v) { return Put(&v, 4); }
  ScanBytes& Double(double v) { return Put(&v, 8); }
  // Records of the math types: version byte 1, then the doubles.
  ScanBytes& Point2D(double x, double y) { return Byte(1).Double(x).Double(y); }
  ScanBytes& Point3D(double x, double y, double z) { return Byte(1).Double(x).Double(y).Double(z); }
  ScanBytes& Quaternion(double w, double x, double y, double z) {
    return Byte(1).Double(w).Double(x).Double(y).Double(z);
  }
  // Row by row.
  ScanBytes& Transform(const double (&m)[16]) {
    Byte(1);
    for (double v : m) Double(v);
    return *this;
  }
  ScanBytes& Identity() {
    const double m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    return Transform(m);
  }
  ScanBytes& Translation(double x, double y, double z) {
    const double m[16] = {1, 0, 0, x, 0, 1, 0, y, 0, 0, 1, z, 0, 0, 0, 1};
    return Transform(m);
  }
  ScanBytes& Unset() {
    const double n = std::numeric_limits<double>::quiet_NaN();
    const double m[16] = {n, n, n, n, n, n, n, n, n, n, n, n, n, n, n, n};
    return Transform(m);
  }
  // A string of ASCII text: unit count, the units and a terminating 0 (nothing but the count
  // for the empty string).
  ScanBytes& String(const char* text) {
    const auto n = static_cast<std::int32_t>(std::strlen(text));
    Long(n);
    if (n == 0) return *this;
    for (int i = 0; i <= n; ++i) {
      const auto unit = static_cast<std::uint16_t>(static_cast<unsigned char>(text[i]));
      Put(&unit, 2);
    }
    return *this;
  }
  ScanBytes& Append(const std::vector<std::uint8_t>& more) {
    bytes.insert(bytes.end(), more.begin(), more.end());
    return *this;
  }

  std::vector<std::uint8_t> bytes;

 private:
  ScanBytes& Put(const void* p, std::size_t n) {
    const auto* b = static_cast<const std::uint8_t*>(p);
    bytes.insert(bytes.end(), b, b + n);
    return *this;
  }
};
