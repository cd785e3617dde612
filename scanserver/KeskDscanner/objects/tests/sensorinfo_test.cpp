// Sensor information table: the fixed and optional entries by presence bit and head type, typed
// values, exact-case lookup, the key list, and a fresh table at each Init.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/oleaut/ccombstr.h"
#include "platform/oleaut/ccomvariant.h"
#include "scanserver/KeskDscanner/objects/ckeskdsensorinfo.h"

namespace {

// Checks the table that turns a sensor record into named, typed VARIANT values. Record fills every
// optional factory field and then sets the presence bits, so a test varies what the table contains
// through the flags and the head type while the values stay the same. Init builds the table; Keys
// and GetKeyValue then read it.
SensorInfoRecord Record(const char* sensorType, std::uint32_t flags) {
  SensorInfoRecord record;
  record.version.fpga_id = 11;
  record.version.fpga_buildver = 12;
  record.version.fpga_bilddate = 13;
  record.version.driver_buildver = 14;
  record.version.driver_builddate = 15;
  record.version.server_buildver = 0x00020003;
  record.version.server_builddate = 17;
  record.version.img_maxsize = 640 * 480;
  SensorFactoryInfo& f = record.factory;
  f.SetSensorType(sensorType);
  f.SetSerialNo(4711);
  f.SetManifDate(20260101);
  f.SetProductHwVer("HW 3");
  f.SetTemperatureSensor("PT100");
  f.SetTcType("K");
  f.SetTcU1(1.5f);
  f.SetTcU2(2.5f);
  f.SetTcTce(3.5f);
  f.SetTcKb(4.5f);
  f.SetTcZcal(5.5f);
  f.SetTcTcal(6.5f);
  // Has to come after the setters, because they set presence bits themselves; an earlier
  // assignment would be added to by them.
  f.flags = flags;
  return record;
}

std::u16string Keys(const cKeskDSensorInfo& info) {
  CComBSTR list;
  // GetKeyList returns a string that the caller owns. Attach takes it over without copying, so it
  // is freed with list.
  list.Attach(info.GetKeyList());
  return std::u16string(list.View());
}

// The key list has no separators, so comparing it as one string also fixes the order of the
// entries.
const std::u16string kFixedKeys =
    u"fpga_idfpga_buildverfpga_bilddatedriver_buildverdriver_builddateserver_buildver"
    u"server_builddateimg_maxsizeimg_max_widthimg_max_height";
const std::u16string kFactoryKeys = u"sensorTypeserialNomanifDateproduct_hw_vertemperature_sensor";
const std::u16string kThermocoupleKeys = u"tc_typetc_u1tc_u2tc_tcetc_kbtc_zcaltc_tcal";

TEST(SensorInfo, NewObjectIsEmpty) {
  cKeskDSensorInfo info;
  EXPECT_EQ(Keys(info), u"");
  CComVariant value;
  EXPECT_FALSE(info.GetKeyValue(CComBSTR(u"fpga_id"), &value));
  EXPECT_EQ(value.vt, VT_EMPTY);
}

TEST(SensorInfo, EntriesByHeadAndPresenceBits) {
  // 0xFFF sets all twelve optional entries, five factory and seven thermocouple ones. A set bit is
  // not enough for the latter: of the heads tried with their bits set, only "Kesk D50" lists them,
  // while "Unknown" drops tc_type and keeps sensorType.
  struct Case {
    const char* sensorType;
    std::uint32_t flags;
    std::u16string keys;
  } cases[] = {
      {"Kesk D50", 0xFFF, kFixedKeys + kFactoryKeys + kThermocoupleKeys},
      {"Kesk C50", 0, kFixedKeys},
      {"Kesk D50", SensorFactoryInfo::kSerialNo | SensorFactoryInfo::kTcKb,
       kFixedKeys + u"serialNotc_kb"},
      {"Vinta D", 0xFFF, kFixedKeys + kFactoryKeys},
      {"Brio D", 0xFFF, kFixedKeys + kFactoryKeys},
      {"KeskG2 D", 0xFFF, kFixedKeys + kFactoryKeys},
      {"Unknown", SensorFactoryInfo::kSensorType | SensorFactoryInfo::kTcType,
       kFixedKeys + u"sensorType"},
  };
  for (const Case& c : cases) {
    cKeskDSensorInfo info;
    info.Init(Record(c.sensorType, c.flags));
    EXPECT_EQ(Keys(info), c.keys) << c.sensorType << " flags " << c.flags;
  }
}

TEST(SensorInfo, ValuesAndTypes) {
  cKeskDSensorInfo info;
  info.Init(Record("Kesk D50", 0xFFF));
  struct Case {
    const char16_t* key;
    VARTYPE vt;
  } cases[] = {{u"fpga_id", VT_UI4},        {u"server_buildver", VT_UI4},
               {u"img_max_width", VT_UI4},  {u"sensorType", VT_BSTR},
               {u"serialNo", VT_UI4},       {u"manifDate", VT_UI4},
               {u"product_hw_ver", VT_BSTR}, {u"temperature_sensor", VT_BSTR},
               {u"tc_type", VT_BSTR},       {u"tc_u1", VT_R4},
               {u"tc_tcal", VT_R4}};
  for (const Case& c : cases) {
    CComVariant value;
    ASSERT_TRUE(info.GetKeyValue(CComBSTR(c.key), &value));
    EXPECT_EQ(value.vt, c.vt);
  }
  CComVariant value;
  // value still holds a result from the lookup before; a successful lookup replaces it, including
  // its type.
  ASSERT_TRUE(info.GetKeyValue(CComBSTR(u"server_buildver"), &value));
  EXPECT_EQ(value.ulVal, 0x00020003u);
  ASSERT_TRUE(info.GetKeyValue(CComBSTR(u"serialNo"), &value));
  EXPECT_EQ(value.ulVal, 4711u);
  ASSERT_TRUE(info.GetKeyValue(CComBSTR(u"sensorType"), &value));
  EXPECT_EQ(std::u16string(value.bstrVal, SysStringLen(value.bstrVal)), u"Kesk D50");
  ASSERT_TRUE(info.GetKeyValue(CComBSTR(u"tc_zcal"), &value));
  EXPECT_FLOAT_EQ(value.fltVal, 5.5f);
  EXPECT_TRUE(info.AssertType("serialNo", VT_UI4));
  EXPECT_FALSE(info.AssertType("serialNo", VT_BSTR));
  // An absent key passes for any type; only an entry that exists with another type is rejected.
  EXPECT_TRUE(info.AssertType("absent", VT_BSTR));
}

TEST(SensorInfo, ImageLimitsAreFixed) {
  SensorInfoRecord record = Record("Vinta D", 0);
  // The size is passed through from the record, while width and height stay at 1280 and 1024. The
  // three entries therefore need not agree: 1280 * 1024 is 1310720, not 4194304.
  record.version.img_maxsize = 2048 * 2048;
  cKeskDSensorInfo info;
  info.Init(record);
  CComVariant value;
  ASSERT_TRUE(info.GetKeyValue(CComBSTR(u"img_max_width"), &value));
  EXPECT_EQ(value.ulVal, 1280u);
  ASSERT_TRUE(info.GetKeyValue(CComBSTR(u"img_max_height"), &value));
  EXPECT_EQ(value.ulVal, 1024u);
  ASSERT_TRUE(info.GetKeyValue(CComBSTR(u"img_maxsize"), &value));
  EXPECT_EQ(value.ulVal, 2048u * 2048u);
}

TEST(SensorInfo, LookupIsExactAndReplacesTheOutput) {
  cKeskDSensorInfo info;
  info.Init(Record("Kesk D50", 0xFFF));
  CComVariant value(u"previous");
  // Lookup is case-sensitive and compares the whole key: "SerialNo" and the prefix "serial" both
  // miss, as does a null key.
  EXPECT_FALSE(info.GetKeyValue(CComBSTR(u"SerialNo"), &value));
  EXPECT_EQ(value.vt, VT_BSTR);  // untouched when absent
  EXPECT_FALSE(info.GetKeyValue(CComBSTR(u"serial"), &value));
  EXPECT_FALSE(info.GetKeyValue(nullptr, &value));
  EXPECT_TRUE(info.GetKeyValue(CComBSTR(u"serialNo"), &value));
  EXPECT_EQ(value.vt, VT_UI4);
  // The key exists, so it is the null output that makes this return false.
  EXPECT_FALSE(info.GetKeyValue(CComBSTR(u"serialNo"), nullptr));
}

TEST(SensorInfo, EachInitReplacesTheTable) {
  cKeskDSensorInfo info;
  info.Init(Record("Kesk D50", 0xFFF));
  // The second record has a single presence bit and another head, so any factory or thermocouple
  // entry left over from the first would show in the key list.
  info.Init(Record("Vinta D", SensorFactoryInfo::kSerialNo));
  EXPECT_EQ(Keys(info), kFixedKeys + u"serialNo");
  EXPECT_EQ(info.GetRecord().factory.flags, SensorFactoryInfo::kSerialNo);
  EXPECT_EQ(std::strcmp(info.GetRecord().factory.sensorType, "Vinta D"), 0);
  info.Clear();
  EXPECT_EQ(Keys(info), u"");
}

}  // namespace
