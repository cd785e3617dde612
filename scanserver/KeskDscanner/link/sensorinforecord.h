// The controller's sensor information: the versions of its FPGA, driver and server software
// with the largest image it sends, and its factory data, each field under its key in the
// key=value text. A plain value: copied as a whole, never shared.
#pragma once

#include <cstdint>

class KeyValueText;

struct SensorVersionInfo {
  std::uint32_t fpga_id = 0;
  std::uint32_t fpga_buildver = 0;
  std::uint32_t fpga_bilddate = 0;
  std::uint32_t driver_buildver = 0;
  std::uint32_t driver_builddate = 0;
  std::uint32_t server_buildver = 0;  // high 16 bits major, low 16 bits minor x 1000 + patch
  std::uint32_t server_builddate = 0;
  std::uint32_t img_maxsize = 0;      // the size of each image buffer

  void Clear() { *this = SensorVersionInfo(); }
  // True only when all eight keys were read; fields whose key failed keep their values.
  bool Parse(const char* text, std::uint32_t length);
  // Appends the eight fields; the text's length, or 0 as soon as a line does not fit.
  std::uint32_t Format(KeyValueText& text) const;
};

struct SensorFactoryInfo {
  // Presence bits of the fields.
  static constexpr std::uint32_t kSensorType = 0x1, kSerialNo = 0x2, kManifDate = 0x4,
                                 kProductHwVer = 0x8, kTemperatureSensor = 0x10, kTcType = 0x20,
                                 kTcU1 = 0x40, kTcU2 = 0x80, kTcTce = 0x100, kTcKb = 0x200,
                                 kTcZcal = 0x400, kTcTcal = 0x800;

  std::uint32_t flags = 0;
  char sensorType[64] = {};
  std::uint32_t serialNo = 0;
  std::uint32_t manifDate = 0;
  char product_hw_ver[32] = {};
  char temperature_sensor[32] = {};
  char tc_type[64] = {};
  float tc_u1 = 0, tc_u2 = 0, tc_tce = 0, tc_kb = 0, tc_zcal = 0, tc_tcal = 0;

  void Clear() { *this = SensorFactoryInfo(); }
  // Reads every key present (clearing first unless keep is set); true when any bit is set.
  bool Parse(const char* text, std::uint32_t length, bool keep);
  // Appends the fields whose bit is set; the text's length, or 0 when a line does not fit.
  std::uint32_t Format(KeyValueText& text) const;
  // Each stores the value (texts cut to the field) and sets the field's bit.
  void SetSensorType(const char* value);
  void SetSerialNo(std::uint32_t value);
  void SetManifDate(std::uint32_t value);
  void SetProductHwVer(const char* value);
  void SetTemperatureSensor(const char* value);
  void SetTcType(const char* value);
  void SetTcU1(float value);
  void SetTcU2(float value);
  void SetTcTce(float value);
  void SetTcKb(float value);
  void SetTcZcal(float value);
  void SetTcTcal(float value);
  // Copies every field whose bit is set in other.
  void Assign(const SensorFactoryInfo& other);
};

struct SensorInfoRecord {
  SensorVersionInfo version;
  SensorFactoryInfo factory;

  void Clear() {
    version.Clear();
    factory.Clear();
  }
  // The factory part (not keeping), then the version part, whose result it answers: the text
  // is accepted only with all eight version keys; the factory keys are optional.
  bool Parse(const char* text, std::uint32_t length);
  // By the sensor type text's prefix: "Kesk D"/"Kesk C" 0, "Vinta D"/"Vinta C" 1, "Brio D" 2,
  // "KeskG2 D"/"KeskG2 C" 4, "Quel D" 3, anything else 5.
  int GetScannerType() const;
};
