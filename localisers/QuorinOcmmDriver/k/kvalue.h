// The measured values of the optical-CMM link: one quantity of a measurement cycle with its
// quality, status word and cycle timestamp, of five kinds (the kind codes of the cycle
// messages): 1 KValue1D (a scalar), 2 KValue3D (a homogeneous vector, w 1 for a point and 0 for
// a direction), 3 KValue6D (a frame), 4 KValueTime (8 raw bytes and 8 more kept as its quality),
// 5 KValueCentroid (a scalar with its intensity bounds). Values assign only between like kinds,
// and convert to and from their text form, the text archive's (KArchiveM).
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>

#include "localisers/QuorinOcmmDriver/k/fltmatrix.h"

inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
inline constexpr double kInfinity = std::numeric_limits<double>::infinity();

class KValue1D;
class KValue3D;
class KValue6D;
class KValueCentroid;
class KValueTime;

class KValue {
 public:
  virtual ~KValue() = default;

  virtual int GetKind() const = 0;
  // A new copy of the same kind, owned by the caller; null when memory runs out.
  virtual KValue* Clone() const = 0;
  // Reads the fields from a text in the text archive's form (the assignments may stand on one
  // line) and stores timestamp, which the text does not carry; 0 or a K error code. A missing
  // status reads as 0.
  virtual int ReadFrom(std::string text, int timestamp) = 0;
  // Writes the fields ("value", "quality", the kind's own, "status", "timestamp") on stream.
  virtual int WriteOn(std::ostream& stream) const = 0;
  // 1D and centroid: the value; 3D: the length of (x, y, z); 6D: the length of the origin; time: 0.
  virtual double GetScalar() const = 0;
  // The quality; 0 for a time value.
  virtual double GetQuality() const = 0;
  // Makes this value a copy of source when it is of the same kind; else the destination kind's
  // code (107500 1D, 107501 3D, 107502 6D, 107503 centroid, 107504 time), nothing changed.
  virtual int AssignFrom(const KValue& source) = 0;
  // The kind's own overload copies every field into destination; the others fail as above.
  virtual int AssignTo(KValue1D& destination) const;
  virtual int AssignTo(KValue3D& destination) const;
  virtual int AssignTo(KValue6D& destination) const;
  virtual int AssignTo(KValueCentroid& destination) const;
  virtual int AssignTo(KValueTime& destination) const;

  int GetTimestamp() const { return m_timestamp; }
  void SetTimestamp(int timestamp) { m_timestamp = timestamp; }
  int GetStatus() const { return m_status; }
  void SetStatus(int status) { m_status = status; }

 protected:
  int m_timestamp = -1;
  int m_status = 0x7FFF;
};

class KValue1D : public KValue {
 public:
  using KValue::AssignTo;
  int GetKind() const override { return 1; }
  KValue* Clone() const override;
  int ReadFrom(std::string text, int timestamp) override;
  int WriteOn(std::ostream& stream) const override;
  double GetScalar() const override { return m_value; }
  double GetQuality() const override { return m_quality; }
  int AssignFrom(const KValue& source) override { return source.AssignTo(*this); }
  int AssignTo(KValue1D& destination) const override;

  double GetValue() const { return m_value; }
  void SetValue(double value) { m_value = value; }
  void SetQuality(double quality) { m_quality = quality; }

 private:
  double m_value = kNaN;
  double m_quality = kInfinity;
};

class KValue3D : public KValue {
 public:
  using KValue::AssignTo;
  KValue3D() : m_value(kNaN, kNaN, kNaN, 1.0) {}
  int GetKind() const override { return 2; }
  KValue* Clone() const override;
  int ReadFrom(std::string text, int timestamp) override;
  int WriteOn(std::ostream& stream) const override;
  double GetScalar() const override { return m_value.Length(); }
  double GetQuality() const override { return m_quality; }
  int AssignFrom(const KValue& source) override { return source.AssignTo(*this); }
  int AssignTo(KValue3D& destination) const override;

  const Vector& GetValue() const { return m_value; }
  void SetValue(const Vector& value) { m_value = value; }
  void SetQuality(double quality) { m_quality = quality; }

 private:
  Vector m_value;
  double m_quality = kInfinity;
};

class KValue6D : public KValue {
 public:
  using KValue::AssignTo;
  int GetKind() const override { return 3; }
  KValue* Clone() const override;
  // The frame must be 4 x 4 (107801), its bottom row start with three exact zeros and its
  // rotation block's determinant differ from 1 by less than 0.1 (107802); the block is then made
  // the nearest proper rotation (kept as read when that fails).
  int ReadFrom(std::string text, int timestamp) override;
  int WriteOn(std::ostream& stream) const override;
  double GetScalar() const override { return m_value.GetOrigin().Length(); }
  double GetQuality() const override { return m_quality; }
  int AssignFrom(const KValue& source) override { return source.AssignTo(*this); }
  int AssignTo(KValue6D& destination) const override;

  const Frame& GetValue() const { return m_value; }
  Frame& GetValue() { return m_value; }
  void SetQuality(double quality) { m_quality = quality; }

 private:
  Frame m_value;
  double m_quality = kInfinity;
};

class KValueTime : public KValue {
 public:
  using Bytes = std::array<std::uint8_t, 8>;
  using KValue::AssignTo;
  int GetKind() const override { return 4; }
  KValue* Clone() const override;
  int ReadFrom(std::string text, int timestamp) override;
  int WriteOn(std::ostream& stream) const override;
  double GetScalar() const override { return 0.0; }
  double GetQuality() const override { return 0.0; }
  int AssignFrom(const KValue& source) override { return source.AssignTo(*this); }
  int AssignTo(KValueTime& destination) const override;

  const Bytes& GetValue() const { return m_value; }
  void SetValue(const Bytes& value) { m_value = value; }
  const Bytes& GetQualityBytes() const { return m_quality; }
  void SetQualityBytes(const Bytes& quality) { m_quality = quality; }

 private:
  Bytes m_value{};
  Bytes m_quality{};
};

class KValueCentroid : public KValue {
 public:
  using KValue::AssignTo;
  int GetKind() const override { return 5; }
  KValue* Clone() const override;
  // A missing intensity bound reads as 0.
  int ReadFrom(std::string text, int timestamp) override;
  int WriteOn(std::ostream& stream) const override;
  double GetScalar() const override { return m_value; }
  double GetQuality() const override { return m_quality; }
  int AssignFrom(const KValue& source) override { return source.AssignTo(*this); }
  int AssignTo(KValueCentroid& destination) const override;

  double GetValue() const { return m_value; }
  void SetValue(double value) { m_value = value; }
  void SetQuality(double quality) { m_quality = quality; }
  std::uint16_t GetMinIntensity() const { return m_minIntensity; }
  std::uint16_t GetMaxIntensity() const { return m_maxIntensity; }
  void SetIntensities(std::uint16_t minimum, std::uint16_t maximum) {
    m_minIntensity = minimum;
    m_maxIntensity = maximum;
  }

 private:
  double m_value = kNaN;
  double m_quality = kInfinity;
  std::uint16_t m_minIntensity = 0;
  std::uint16_t m_maxIntensity = 0;
};
