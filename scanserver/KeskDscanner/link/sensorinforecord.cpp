// The sensor information record and its key=value form.
#include "scanserver/KeskDscanner/link/sensorinforecord.h"

#include <cstring>

#include "scanserver/KeskDscanner/link/filehelpers.h"
#include "scanserver/KeskDscanner/link/keyvaluetext.h"

namespace {

// Converts the sensor information to and from key=value text through KeyValueText. The version
// fields share one table of keys and member pointers, which Parse and Format both walk, while the
// factory fields go through setters that also raise a presence bit in flags. Those bits link the
// factory methods: Format writes, and Assign copies, just the fields marked there.
// SensorInfoRecord hands the same text to both parts and derives the scanner type from the factory
// part's sensorType.
struct VersionKey {
  const char* key;
  std::uint32_t SensorVersionInfo::*field;
};

// The order here is the order of the lines Format writes. The keys are part of the text format,
// fpga_bilddate included: a key respelled on one side alone is no longer found by the other, and
// Parse then returns false.
constexpr VersionKey kVersionKeys[] = {
    {"fpga_id", &SensorVersionInfo::fpga_id},
    {"fpga_buildver", &SensorVersionInfo::fpga_buildver},
    {"fpga_bilddate", &SensorVersionInfo::fpga_bilddate},
    {"driver_buildver", &SensorVersionInfo::driver_buildver},
    {"driver_builddate", &SensorVersionInfo::driver_builddate},
    {"server_buildver", &SensorVersionInfo::server_buildver},
    {"server_builddate", &SensorVersionInfo::server_builddate},
    {"img_maxsize", &SensorVersionInfo::img_maxsize},
};

// The comparison is case-sensitive, and a text shorter than the prefix does not match, because
// strncmp stops at its terminator.
bool StartsWith(const char* text, const char* prefix) {
  return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

}  // namespace

bool SensorVersionInfo::Parse(const char* text, std::uint32_t length) {
  // The cast is there because the constructor takes a mutable pointer; only Get calls are made on
  // this object.
  KeyValueText kv(const_cast<char*>(text), length, length);
  bool all = true;
  for (const VersionKey& k : kVersionKeys) {
    std::uint32_t value = 0;
    if (kv.GetUInt(k.key, &value) == 0) {
      this->*k.field = value;
    } else {
      // The loop goes on after a failed key: with seven of the eight keys readable, seven fields
      // are updated and the result is still false.
      all = false;
    }
  }
  return all;
}

std::uint32_t SensorVersionInfo::Format(KeyValueText& text) const {
  for (const VersionKey& k : kVersionKeys) {
    // Lines appended before the failing one are not taken back here, so after a 0 the caller
    // should not use the text as a complete record.
    if (text.SetUInt(k.key, this->*k.field) != 0) return 0;
  }
  return text.GetLength();
}

bool SensorFactoryInfo::Parse(const char* text, std::uint32_t length, bool keep) {
  // Clearing also resets flags, so without keep the bits describe this text alone.
  if (!keep) Clear();
  KeyValueText kv(const_cast<char*>(text), length, length);
  // One scratch buffer serves all text fields. Its 64 bytes match the largest of them, sensorType
  // and tc_type, and each GetString is given the size of its destination; a field made larger than
  // 64 needs a larger buffer here.
  char t[64];
  std::uint32_t u = 0;
  float f = 0;
  if (kv.GetString("sensorType", t, sizeof(sensorType)) == 0) SetSensorType(t);
  if (kv.GetUInt("serialNo", &u) == 0) SetSerialNo(u);
  if (kv.GetUInt("manifDate", &u) == 0) SetManifDate(u);
  if (kv.GetString("product_hw_ver", t, sizeof(product_hw_ver)) == 0) SetProductHwVer(t);
  if (kv.GetString("temperature_sensor", t, sizeof(temperature_sensor)) == 0) {
    SetTemperatureSensor(t);
  }
  if (kv.GetString("tc_type", t, sizeof(tc_type)) == 0) SetTcType(t);
  if (kv.GetFloat("tc_u1", &f) == 0) SetTcU1(f);
  if (kv.GetFloat("tc_u2", &f) == 0) SetTcU2(f);
  if (kv.GetFloat("tc_tce", &f) == 0) SetTcTce(f);
  if (kv.GetFloat("tc_kb", &f) == 0) SetTcKb(f);
  if (kv.GetFloat("tc_zcal", &f) == 0) SetTcZcal(f);
  if (kv.GetFloat("tc_tcal", &f) == 0) SetTcTcal(f);
  // With keep set, bits from earlier calls count too, so a text without any known key still gives
  // true when a field was set before.
  return flags != 0;
}

std::uint32_t SensorFactoryInfo::Format(KeyValueText& text) const {
  // Pairs a presence bit with the function that writes its line. The lambdas capture nothing, so
  // they convert to plain function pointers and the table can be constexpr.
  struct Step {
    std::uint32_t bit;
    int (*write)(const SensorFactoryInfo&, KeyValueText&);
  };
  // tc_u1 goes before tc_type.
  static constexpr Step steps[] = {
      {kSensorType, [](const SensorFactoryInfo& s, KeyValueText& t) { return t.SetString("sensorType", s.sensorType); }},
      {kSerialNo, [](const SensorFactoryInfo& s, KeyValueText& t) { return t.SetUInt("serialNo", s.serialNo); }},
      {kManifDate, [](const SensorFactoryInfo& s, KeyValueText& t) { return t.SetUInt("manifDate", s.manifDate); }},
      {kProductHwVer, [](const SensorFactoryInfo& s, KeyValueText& t) { return t.SetString("product_hw_ver", s.product_hw_ver); }},
      {kTemperatureSensor, [](const SensorFactoryInfo& s, KeyValueText& t) { return t.SetString("temperature_sensor", s.temperature_sensor); }},
      {kTcU1, [](const SensorFactoryInfo& s, KeyValueText& t) { return t.SetFloat("tc_u1", s.tc_u1); }},
      {kTcType, [](const SensorFactoryInfo& s, KeyValueText& t) { return t.SetString("tc_type", s.tc_type); }},
      {kTcU2, [](const SensorFactoryInfo& s, KeyValueText& t) { return t.SetFloat("tc_u2", s.tc_u2); }},
      {kTcTce, [](const SensorFactoryInfo& s, KeyValueText& t) { return t.SetFloat("tc_tce", s.tc_tce); }},
      {kTcKb, [](const SensorFactoryInfo& s, KeyValueText& t) { return t.SetFloat("tc_kb", s.tc_kb); }},
      {kTcZcal, [](const SensorFactoryInfo& s, KeyValueText& t) { return t.SetFloat("tc_zcal", s.tc_zcal); }},
      {kTcTcal, [](const SensorFactoryInfo& s, KeyValueText& t) { return t.SetFloat("tc_tcal", s.tc_tcal); }},
  };
  for (const Step& step : steps) {
    // A field without its bit is skipped and is no failure. Flags of 0x3 write sensorType and
    // serialNo; flags of 0 append nothing and return the length the text already had.
    if ((flags & step.bit) && step.write(*this, text) != 0) return 0;
  }
  return text.GetLength();
}

// The setters keep value and bit together. A field written directly, without its bit, would be
// passed over by Format and Assign.
void SensorFactoryInfo::SetSensorType(const char* value) {
  CopyText(sensorType, value, sizeof(sensorType));
  flags |= kSensorType;
}
// Zero is marked like any other number: the bit, not the value, tells whether the field is
// present.
void SensorFactoryInfo::SetSerialNo(std::uint32_t value) {
  serialNo = value;
  flags |= kSerialNo;
}
void SensorFactoryInfo::SetManifDate(std::uint32_t value) {
  manifDate = value;
  flags |= kManifDate;
}
void SensorFactoryInfo::SetProductHwVer(const char* value) {
  CopyText(product_hw_ver, value, sizeof(product_hw_ver));
  flags |= kProductHwVer;
}
void SensorFactoryInfo::SetTemperatureSensor(const char* value) {
  CopyText(temperature_sensor, value, sizeof(temperature_sensor));
  flags |= kTemperatureSensor;
}
void SensorFactoryInfo::SetTcType(const char* value) {
  CopyText(tc_type, value, sizeof(tc_type));
  flags |= kTcType;
}
void SensorFactoryInfo::SetTcU1(float value) {
  tc_u1 = value;
  flags |= kTcU1;
}
void SensorFactoryInfo::SetTcU2(float value) {
  tc_u2 = value;
  flags |= kTcU2;
}
void SensorFactoryInfo::SetTcTce(float value) {
  tc_tce = value;
  flags |= kTcTce;
}
void SensorFactoryInfo::SetTcKb(float value) {
  tc_kb = value;
  flags |= kTcKb;
}
void SensorFactoryInfo::SetTcZcal(float value) {
  tc_zcal = value;
  flags |= kTcZcal;
}
void SensorFactoryInfo::SetTcTcal(float value) {
  tc_tcal = value;
  flags |= kTcTcal;
}

// Merges rather than replaces: fields unmarked in other keep their value and bit here. Flags 0x1
// here and 0x6 in other end as 0x7, with the old sensorType and the new serialNo and manifDate.
void SensorFactoryInfo::Assign(const SensorFactoryInfo& other) {
  std::uint32_t f = other.flags;
  if (f & kSensorType) SetSensorType(other.sensorType);
  if (f & kSerialNo) SetSerialNo(other.serialNo);
  if (f & kManifDate) SetManifDate(other.manifDate);
  if (f & kProductHwVer) SetProductHwVer(other.product_hw_ver);
  if (f & kTemperatureSensor) SetTemperatureSensor(other.temperature_sensor);
  if (f & kTcType) SetTcType(other.tc_type);
  if (f & kTcU1) SetTcU1(other.tc_u1);
  if (f & kTcU2) SetTcU2(other.tc_u2);
  if (f & kTcTce) SetTcTce(other.tc_tce);
  if (f & kTcKb) SetTcKb(other.tc_kb);
  if (f & kTcZcal) SetTcZcal(other.tc_zcal);
  if (f & kTcTcal) SetTcTcal(other.tc_tcal);
}

// The record changes even when the result is false. The factory part starts empty each time, but
// the version part is not cleared, so a version field whose key is missing still holds the value
// of an earlier parse.
bool SensorInfoRecord::Parse(const char* text, std::uint32_t length) {
  factory.Parse(text, length, false);
  return version.Parse(text, length);
}

// The space inside the prefixes keeps the families apart: "KeskG2 D" does not begin with "Kesk D",
// as its fifth character is G, so the order of the tests does not matter. An empty sensorType, as
// after Clear, gives 5.
int SensorInfoRecord::GetScannerType() const {
  const char* t = factory.sensorType;
  if (StartsWith(t, "Kesk D") || StartsWith(t, "Kesk C")) return 0;
  if (StartsWith(t, "Vinta D") || StartsWith(t, "Vinta C")) return 1;
  if (StartsWith(t, "Brio D")) return 2;
  if (StartsWith(t, "KeskG2 D") || StartsWith(t, "KeskG2 C")) return 4;
  if (StartsWith(t, "Quel D")) return 3;
  return 5;
}
