// What the fuzz targets of the COM array inputs share: the input read as bytes, a VARIANT built
// from it as a client may hand one in, and the sensor device object connected to the controller
// simulator on loopback. The variant holds an array of the expected element type most often,
// else of another; one or two dimensions; element counts of exactly the expected one, one or two
// off, anything up to twice it, or none; a lower bound of 0, a small one or any; elements from
// the input. It is declared as that array, by reference, as another element type, as no array,
// or with no array.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/oleaut/safearray.h"
#include "platform/oleaut/variant.h"
#include "scanserver/KeskDscanner/objects/ccokeskd.h"
#include "simulators/scancontroller/scancontroller_simulator.h"

namespace fuzzcom {

class Reader {
 public:
  Reader(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
  std::uint8_t U8() {
    if (m_size == 0) return 0;
    --m_size;
    return *m_data++;
  }
  std::uint16_t U16() { return static_cast<std::uint16_t>(U8() | U8() << 8); }
  std::uint32_t U32() { return U16() | std::uint32_t{U16()} << 16; }
  // Up to count bytes into out, zeros past the input's end.
  void Bytes(void* out, std::size_t count) {
    const std::size_t taken = count < m_size ? count : m_size;
    std::memcpy(out, m_data, taken);
    std::memset(static_cast<std::uint8_t*>(out) + taken, 0, count - taken);
    m_data += taken;
    m_size -= taken;
  }

 private:
  const std::uint8_t* m_data;
  std::size_t m_size;
};

class ArrayInput {
 public:
  ArrayInput(Reader& in, VARTYPE expected, ULONG expectedCount) {
    static constexpr VARTYPE kOthers[] = {VT_UI1, VT_UI2, VT_I2, VT_I4, VT_R8, VT_VARIANT};
    m_type = in.U8() % 2 == 0 ? expected : kOthers[in.U8() % std::size(kOthers)];
    m_dimensions = 1 + in.U8() % 4 / 3;  // one dimension three times in four
    SAFEARRAYBOUND bounds[2] = {};
    bounds[0].cElements = Count(in, expectedCount);
    bounds[0].lLbound = LowerBound(in);
    bounds[1].cElements = in.U8() % 3;
    bounds[1].lLbound = LowerBound(in);
    m_count = bounds[0].cElements;
    m_lower = bounds[0].lLbound;
    m_array = SafeArrayCreate(m_type, m_dimensions, bounds);
    if (!m_array) std::abort();
    if (m_type != VT_VARIANT) {
      void* data = nullptr;
      if (FAILED(SafeArrayAccessData(m_array, &data))) std::abort();
      const ULONG elements = m_dimensions == 1 ? m_count : m_count * bounds[1].cElements;
      in.Bytes(data, std::size_t{elements} * SafeArrayGetElemsize(m_array));
      SafeArrayUnaccessData(m_array);
    }
    VariantInit(&m_variant);
    m_form = in.U8() % 7;
    switch (m_form) {
      case 3:
        m_variant.vt = static_cast<VARTYPE>(VT_ARRAY | VT_BYREF | m_type);
        m_variant.pparray = &m_array;
        break;
      case 4:
        m_variant.vt = static_cast<VARTYPE>(VT_ARRAY | (m_type == expected ? VT_I4 : expected));
        m_variant.parray = m_array;
        break;
      case 5:
        m_variant.vt = VT_I4;
        m_variant.lVal = static_cast<LONG>(in.U32());
        break;
      case 6:
        m_variant.vt = static_cast<VARTYPE>(VT_ARRAY | m_type);
        m_variant.parray = nullptr;
        break;
      default:
        m_variant.vt = static_cast<VARTYPE>(VT_ARRAY | m_type);
        m_variant.parray = m_array;
        break;
    }
  }
  ~ArrayInput() { SafeArrayDestroy(m_array); }
  ArrayInput(const ArrayInput&) = delete;
  ArrayInput& operator=(const ArrayInput&) = delete;

  const VARIANT& Variant() const { return m_variant; }
  // Declared as an array of type, one-dimensional, of count elements (atLeast: or more), whose
  // upper bound a LONG holds.
  bool Is(VARTYPE type, ULONG count, bool atLeast = false) const {
    const bool upperFits = std::int64_t{m_lower} + m_count - 1 <= std::int64_t{INT32_MAX};
    return m_form < 3 && m_type == type && m_dimensions == 1 && upperFits &&
           (atLeast ? m_count >= count : m_count == count);
  }

 private:
  static ULONG Count(Reader& in, ULONG expected) {
    switch (in.U8() % 5) {
      case 0: return expected;
      case 1: return expected + 1;
      case 2: return expected > 2 ? expected - 2 : 0;
      case 3: return in.U16() % (2 * expected + 1);
      default: return 0;
    }
  }
  static LONG LowerBound(Reader& in) {
    switch (in.U8() % 3) {
      case 0: return 0;
      case 1: return static_cast<std::int8_t>(in.U8());
      default: return static_cast<LONG>(in.U32());
    }
  }

  VARTYPE m_type = VT_EMPTY;
  UINT m_dimensions = 1;
  ULONG m_count = 0;
  LONG m_lower = 0;
  int m_form = 0;
  SAFEARRAY* m_array = nullptr;
  VARIANT m_variant;
};

// The sensor device object, its client connected to the controller simulator on loopback; made
// once for the process and kept to its end, with the simulator.
inline CComObject<CCoKeskD>& ConnectedSensor() {
  static CComObject<CCoKeskD>* const sensor = [] {
    auto* simulator = new scansim::ScanControllerSimulator();
    std::string reason;
    if (!simulator->Start(&reason)) std::abort();
    CComObject<CCoKeskD>* object = nullptr;
    if (FAILED(CComObject<CCoKeskD>::CreateInstance(&object))) std::abort();
    object->AddRef();
    cKeskDClient* client = object->GetClient();
    client->SetServerPorts(simulator->ControlPort(), simulator->DataPort());
    SensorInfoRecord record;
    if (!client->SetServerAddress("127.0.0.1") || client->Connect(&record) != 0) std::abort();
    return object;
  }();
  return *sensor;
}

}  // namespace fuzzcom
