// cKeskDSensorInfo: the sensor information of the last connection as a table of named values
// (texts as VT_BSTR, numbers as VT_UI4 or VT_R4), which the sensor device object's information
// provider answers from. Init builds a new table and swaps it in under the object's lock, so a
// reader on another thread sees either the old table or the new one, never a part of either.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "platform/oleaut/ccombstr.h"
#include "platform/oleaut/ccomvariant.h"
#include "scanserver/KeskDscanner/link/sensorinforecord.h"

class cKeskDSensorInfo {
 public:
  // The fixed image limits reported whatever the controller says.
  static constexpr ULONG kImageMaxWidth = 1280, kImageMaxHeight = 1024;

  cKeskDSensorInfo();

  // Copies the record and replaces the table: the ten fixed entries, then each optional field
  // whose presence bit is set (a clear bit is logged as an error record); the thermocouple
  // fields only for a first-generation head.
  void Init(const SensorInfoRecord& record);
  // Clears value, then copies the value of the key into it (case-sensitive match); false when
  // the key is absent or a variant operation fails (logged).
  bool GetKeyValue(BSTR key, VARIANT* value) const;
  // False only when the key exists with another type (logged).
  bool AssertType(const char* key, VARTYPE type) const;
  // Every key in table order with no separator, as a new BSTR the caller frees.
  BSTR GetKeyList() const;
  // The record of the last Init.
  SensorInfoRecord GetRecord() const;
  // Empties the table.
  void Clear();

 private:
  struct Entry {
    CComBSTR key;
    CComVariant value;
  };
  using Table = std::vector<Entry>;

  static void Add(Table& table, const char* key, CComVariant value);
  std::shared_ptr<const Table> Snapshot() const;

  mutable std::mutex m_lock;  // guards m_record and the m_table pointer, never held while logging
  SensorInfoRecord m_record;
  std::shared_ptr<const Table> m_table;
};
