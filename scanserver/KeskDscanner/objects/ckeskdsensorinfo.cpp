/*
 * Turns a sensor information record into key and variant pairs and answers lookups by scanning
 * them in order. Init fills a private table and publishes it as its last step. GetKeyValue and
 * GetKeyList work on the pointer that Snapshot hands out, so they need the lock only while that
 * pointer is copied, and AssertType goes through GetKeyValue. The record is kept beside the table
 * and copied out whole under the same lock.
 */
#include "scanserver/KeskDscanner/objects/ckeskdsensorinfo.h"

#include <cstdio>

#include "scanserver/KeskDscanner/acquisition/acquisitionlog.h"

namespace {

// The line comes from the caller because __LINE__ written here would give this function's own line
// in every record.
void LogError(const TCHAR* location, int line, const MString& message) {
  LogDriverRecord(MLogError, _T(__FILE__), line, location, message);
}

}  // namespace

// Starting with an empty table keeps m_table non-null from the start; the readers dereference it
// without a check, so Init and Clear must also store a real table.
cKeskDSensorInfo::cKeskDSensorInfo() : m_table(std::make_shared<const Table>()) {}

void cKeskDSensorInfo::Add(Table& table, const char* key, CComVariant value) {
  table.push_back(Entry{CComBSTR(key), std::move(value)});
}

void cKeskDSensorInfo::Init(const SensorInfoRecord& record) {
  static constexpr const TCHAR* kLocation = _T("cKeskDSensorInfo::Init");
  MLoggerScope scope(&GetDriverLogger(), kLocation, _T(__FILE__), __LINE__);
  const SensorVersionInfo& version = record.version;
  const SensorFactoryInfo& factory = record.factory;
  auto table = std::make_shared<Table>();
  Add(*table, "fpga_id", CComVariant(ULONG{version.fpga_id}));
  Add(*table, "fpga_buildver", CComVariant(ULONG{version.fpga_buildver}));
  Add(*table, "fpga_bilddate", CComVariant(ULONG{version.fpga_bilddate}));
  Add(*table, "driver_buildver", CComVariant(ULONG{version.driver_buildver}));
  Add(*table, "driver_builddate", CComVariant(ULONG{version.driver_builddate}));
  Add(*table, "server_buildver", CComVariant(ULONG{version.server_buildver}));
  Add(*table, "server_builddate", CComVariant(ULONG{version.server_builddate}));
  Add(*table, "img_maxsize", CComVariant(ULONG{version.img_maxsize}));
  Add(*table, "img_max_width", CComVariant(kImageMaxWidth));
  Add(*table, "img_max_height", CComVariant(kImageMaxHeight));

  // One candidate entry: bit is tested against factory.flags, and type is the variant type the
  // value is expected to have once built.
  struct Optional {
    std::uint32_t bit;
    const char* key;
    VARTYPE type;
    CComVariant value;
  };
  std::vector<Optional> optional;
  optional.push_back({SensorFactoryInfo::kSensorType, "sensorType", VT_BSTR,
                      CComVariant(factory.sensorType)});
  optional.push_back({SensorFactoryInfo::kSerialNo, "serialNo", VT_UI4,
                      CComVariant(ULONG{factory.serialNo})});
  optional.push_back({SensorFactoryInfo::kManifDate, "manifDate", VT_UI4,
                      CComVariant(ULONG{factory.manifDate})});
  optional.push_back({SensorFactoryInfo::kProductHwVer, "product_hw_ver", VT_BSTR,
                      CComVariant(factory.product_hw_ver)});
  optional.push_back({SensorFactoryInfo::kTemperatureSensor, "temperature_sensor", VT_BSTR,
                      CComVariant(factory.temperature_sensor)});
  // Other scanner types leave these seven out of the list altogether, so their absence is not
  // logged. With every bit set the table has 10 + 5 + 7 = 22 entries for type 0 and 15 otherwise.
  if (record.GetScannerType() == 0) {
    optional.push_back({SensorFactoryInfo::kTcType, "tc_type", VT_BSTR, CComVariant(factory.tc_type)});
    optional.push_back({SensorFactoryInfo::kTcU1, "tc_u1", VT_R4, CComVariant(factory.tc_u1)});
    optional.push_back({SensorFactoryInfo::kTcU2, "tc_u2", VT_R4, CComVariant(factory.tc_u2)});
    optional.push_back({SensorFactoryInfo::kTcTce, "tc_tce", VT_R4, CComVariant(factory.tc_tce)});
    optional.push_back({SensorFactoryInfo::kTcKb, "tc_kb", VT_R4, CComVariant(factory.tc_kb)});
    optional.push_back({SensorFactoryInfo::kTcZcal, "tc_zcal", VT_R4, CComVariant(factory.tc_zcal)});
    optional.push_back({SensorFactoryInfo::kTcTcal, "tc_tcal", VT_R4, CComVariant(factory.tc_tcal)});
  }
  for (Optional& field : optional) {
    if (!(factory.flags & field.bit)) {
      LogError(kLocation, __LINE__, MString(_T("No sensor info for ")) + field.key);
      continue;
    }
    // A mismatch is only logged; the entry is still added with the type it has.
    if (field.value.vt != field.type) {
      LogError(kLocation, __LINE__,
               MString(_T("incorrect sensor info for \"")) + field.key + _T("\""));
    }
    Add(*table, field.key, std::move(field.value));
  }
  // The lock is taken only now, after all building and logging, so readers wait just for the
  // record copy and the pointer swap. Both change under one lock, which keeps them from the same
  // Init.
  std::lock_guard<std::mutex> lock(m_lock);
  m_record = record;
  m_table = std::move(table);
}

// The returned pointer shares ownership, so a table being read stays alive and unchanged even if
// Init or Clear replaces it meanwhile.
std::shared_ptr<const cKeskDSensorInfo::Table> cKeskDSensorInfo::Snapshot() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_table;
}

bool cKeskDSensorInfo::GetKeyValue(BSTR key, VARIANT* value) const {
  static constexpr const TCHAR* kLocation = _T("cKeskDSensorInfo::GetKeyValue");
  MLoggerScope scope(&GetDriverLogger(), kLocation, _T(__FILE__), __LINE__);
  // The length comes from the BSTR's prefix, so embedded nulls take part in the comparison. A null
  // key becomes an empty text, which matches none of the keys Init adds.
  const std::u16string_view wanted(key ? key : u"", SysStringLen(key));
  const auto table = Snapshot();
  for (const Entry& entry : *table) {
    if (entry.key.View() != wanted) continue;
    // Reached only on a match, so an unknown key leaves the caller's variant as it was. A failed
    // copy further down comes after this clear, when the old content is already gone.
    if (!value || FAILED(VariantClear(value))) {
      LogError(kLocation, __LINE__, _T("Cannot clear result variant."));
      return false;
    }
    if (FAILED(VariantCopy(value, &entry.value))) {
      LogError(kLocation, __LINE__, _T("Cannot copy variant to the result."));
      return false;
    }
    return true;
  }
  return false;
}

bool cKeskDSensorInfo::AssertType(const char* key, VARTYPE type) const {
  CComBSTR name(key);
  CComVariant value;
  // A lookup that returns false counts as passed, so an optional key that Init skipped is not
  // reported as a wrong type.
  if (!GetKeyValue(name, &value) || value.vt == type) return true;
  LogError(_T("cKeskDSensorInfo::AssertType"), __LINE__,
           MString(_T("incorrect sensor info for \"")) + key + _T("\""));
  return false;
}

BSTR cKeskDSensorInfo::GetKeyList() const {
  const auto table = Snapshot();
  CComBSTR list(u"");
  // Keys run together in table order, so after Init the text begins "fpga_idfpga_buildver".
  for (const Entry& entry : *table) list.Append(entry.key);
  return list.Detach();
}

SensorInfoRecord cKeskDSensorInfo::GetRecord() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_record;
}

void cKeskDSensorInfo::Clear() {
  // Allocated before locking to keep the locked part short. Only the table is replaced; m_record
  // stays, and GetRecord still returns it.
  auto empty = std::make_shared<const Table>();
  std::lock_guard<std::mutex> lock(m_lock);
  m_table = std::move(empty);
}
