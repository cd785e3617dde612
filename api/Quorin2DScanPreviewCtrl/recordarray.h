// Reading point records from a VARIANT as the preview's setters take them: the variant holds a
// one-dimensional safe array directly (VT_ARRAY, not by reference; the element type does not
// matter), and the array's bytes, element size times element count, are a non-zero multiple of
// the record's size. The bytes are copied as they lie, so an array of doubles serves as x, y
// pairs or as x, y, intensity, quality quadruples.
#pragma once

#include <cstdint>
#include <cstring>

#include "framework/math/marray.h"
#include "framework/math/mlightarray.h"
#include "platform/oleaut/safearray.h"
#include "platform/oleaut/variant.h"

namespace scanpreview {

// The array's data, accessed for the life of the object.
class RecordBytes {
 public:
  RecordBytes() = default;
  ~RecordBytes() {
    if (array_) SafeArrayUnaccessData(array_);
  }
  RecordBytes(const RecordBytes&) = delete;
  RecordBytes& operator=(const RecordBytes&) = delete;

  // S_OK with data() and count() records of recordSize bytes; E_INVALIDARG for anything that is
  // not such an array, or the failure of accessing its data.
  HRESULT Open(const VARIANT& value, std::uint64_t recordSize) {
    if ((value.vt & VT_ARRAY) == 0 || (value.vt & VT_BYREF) != 0 || value.parray == nullptr) {
      return E_INVALIDARG;
    }
    SAFEARRAY* array = value.parray;
    if (SafeArrayGetDim(array) != 1) return E_INVALIDARG;
    LONG lower = 0, upper = 0;
    if (FAILED(SafeArrayGetLBound(array, 1, &lower)) || FAILED(SafeArrayGetUBound(array, 1, &upper))) {
      return E_INVALIDARG;
    }
    const std::int64_t elements = std::int64_t{upper} - lower + 1;
    if (elements <= 0) return E_INVALIDARG;
    const std::uint64_t bytes = std::uint64_t{SafeArrayGetElemsize(array)} * static_cast<std::uint64_t>(elements);
    if (bytes == 0 || bytes % recordSize != 0) return E_INVALIDARG;
    void* data = nullptr;
    const HRESULT hr = SafeArrayAccessData(array, &data);
    if (FAILED(hr)) return hr;
    array_ = array;
    if (data == nullptr) return E_INVALIDARG;
    data_ = data;
    records_ = bytes / recordSize;
    return S_OK;
  }

  const void* data() const { return data_; }
  std::uint64_t count() const { return records_; }

 private:
  SAFEARRAY* array_ = nullptr;
  const void* data_ = nullptr;
  std::uint64_t records_ = 0;
};

// Replaces the target's records by the variant's. On a refusal (its HRESULT) the target keeps
// what it held; a target that cannot grow to the count raises MErrorOutOfMemory, also leaving it
// as it was.
template <class Record>
HRESULT ReadRecords(const VARIANT& value, MLightArray<Record>& target) {
  RecordBytes bytes;
  const HRESULT hr = bytes.Open(value, sizeof(Record));
  if (hr != S_OK) return hr;
  if (bytes.count() > static_cast<std::uint64_t>(INT32_MAX)) MArrayOutOfMemory();
  const int count = static_cast<int>(bytes.count());
  if (target.GetCapacity() < count) target.SetCapacity(count);
  target.SetSize(count);
  std::memcpy(static_cast<void*>(target.GetData()), bytes.data(), static_cast<std::size_t>(count) * sizeof(Record));
  return S_OK;
}

// True for a variant that empties the target: none, or VT_EMPTY.
inline bool EmptiesTarget(const VARIANT* value) { return value == nullptr || value->vt == VT_EMPTY; }

}  // namespace scanpreview
