// Feeds variants built from raw bytes to the record reader of the preview's setters: any
// element type, one to three dimensions, any bounds, by value or by reference, and bytes
// that are no array at all. It must take exactly the arrays whose bytes are a non-zero
// multiple of the record, copy them as they lie, and leave the target as it was otherwise.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "api/Quorin2DScanPreviewCtrl/recordarray.h"
#include "api/interfaces/quorinapicycles.h"

namespace {

class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  int32_t Int() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = (v << 8) | Byte();
    return static_cast<int32_t>(v);
  }
  const uint8_t* rest() const { return data_ + at_; }
  size_t left() const { return size_ - at_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

// Element types whose data are plain bytes (VT_VARIANT: left empty, never written).
constexpr VARTYPE kTypes[] = {VT_UI1, VT_I2, VT_I4, VT_R4, VT_R8, VT_CY, VT_DATE, VT_I8, VT_UI8, VT_VARIANT};

template <class Record>
void Check(const VARIANT& value) {
  MLightArray<Record> target;
  target.SetSize(3);
  for (int i = 0; i < 3; ++i) std::memset(static_cast<void*>(&target[i]), 0x5A + i, sizeof(Record));
  std::vector<unsigned char> kept(static_cast<const unsigned char*>(static_cast<const void*>(target.GetData())),
                                  static_cast<const unsigned char*>(static_cast<const void*>(target.GetData())) + 3 * sizeof(Record));
  HRESULT hr = E_FAIL;
  try {
    hr = scanpreview::ReadRecords(value, target);
  } catch (...) {
    hr = E_OUTOFMEMORY;
  }
  const bool array = (value.vt & VT_ARRAY) && !(value.vt & VT_BYREF) && value.parray && SafeArrayGetDim(value.parray) == 1;
  std::uint64_t bytes = 0;
  if (array) {
    LONG lower = 0, upper = 0;
    SafeArrayGetLBound(value.parray, 1, &lower);
    SafeArrayGetUBound(value.parray, 1, &upper);
    const std::int64_t n = std::int64_t{upper} - lower + 1;
    bytes = n > 0 ? std::uint64_t{SafeArrayGetElemsize(value.parray)} * static_cast<std::uint64_t>(n) : 0;
  }
  const bool acceptable = array && bytes != 0 && bytes % sizeof(Record) == 0;
  if ((hr == S_OK) != acceptable) __builtin_trap();
  if (hr == S_OK) {
    if (static_cast<std::uint64_t>(target.GetSize()) * sizeof(Record) != bytes) __builtin_trap();
    void* data = nullptr;
    SafeArrayAccessData(value.parray, &data);
    if (std::memcmp(target.GetData(), data, bytes) != 0) __builtin_trap();
    SafeArrayUnaccessData(value.parray);
  } else {
    if (target.GetSize() != 3 || std::memcmp(target.GetData(), kept.data(), kept.size()) != 0) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in(data, size);
  const uint8_t shape = in.Byte();
  const VARTYPE type = kTypes[in.Byte() % (sizeof kTypes / sizeof kTypes[0])];
  const UINT dims = 1 + (shape & 3) % 3;
  SAFEARRAYBOUND bounds[3];
  for (UINT d = 0; d < dims; ++d) {
    bounds[d].lLbound = in.Int() % 100000;
    bounds[d].cElements = static_cast<ULONG>(in.Byte()) % (d == 0 ? 200 : 4);
  }
  VARIANT value;
  VariantInit(&value);
  SAFEARRAY* array = nullptr;
  if (shape & 0x10) {
    // Bytes that are no array: a number, or nothing.
    value.vt = (shape & 0x20) ? VT_EMPTY : VT_R8;
  } else {
    array = SafeArrayCreate(type, dims, bounds);
    if (!array) return 0;
    if (type != VT_VARIANT) {
      void* place = nullptr;
      SafeArrayAccessData(array, &place);
      ULONG elements = 1;
      for (UINT d = 0; d < dims; ++d) elements *= bounds[d].cElements;
      const size_t total = static_cast<size_t>(elements) * SafeArrayGetElemsize(array);
      std::memcpy(place, in.rest(), std::min(total, in.left()));
      SafeArrayUnaccessData(array);
    }
    if (shape & 0x40) {
      value.vt = VT_BYREF | VT_ARRAY | type;
      value.pparray = &array;
    } else {
      value.vt = VT_ARRAY | type;
      value.parray = array;
    }
  }
  Check<Position2D>(value);
  Check<ScanPoint2D>(value);
  if (array) SafeArrayDestroy(array);
  return 0;
}
