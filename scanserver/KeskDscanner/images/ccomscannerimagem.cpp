/*
 * Backs a COM image object with a single m_scanImage: block decoding, raw bytes or plain setters
 * fill it, and the getters copy values or VARIANT arrays out of it. Storage has to be sized before
 * raw pixels go in, because SetRawData measures its input against the current width and height.
 * The run-length path has its own order: create the compressor, choose lossy or identity levels,
 * then fetch the data, which compresses the pixels as they are at that moment. The underscore
 * methods reach the same fields as the dispatch methods, so a value set through one side is seen
 * through the other.
 */
#include "scanserver/KeskDscanner/images/ccomscannerimagem.h"

#include <cstring>
#include <new>

#include "framework/core/tracing.h"
#include "scanserver/KeskDscanner/imageblock/imageblock.h"
#include "scanserver/KeskDscanner/objects/comvaluehelpers.h"

// A namespace-scope const has internal linkage by default; the extern declaration in the included
// header is what lets other units link to this one. The "Free" threading model lets calls arrive
// on several threads, hence the ObjectLock in methods below.
const platform::ClassRegistration kScannerImageMRegistration = {
    &CLSID_CoMScannerImageM,
    u"Quorin.KeskDscanner.ScannerImageM.3",
    u"Quorin.KeskDscanner.ScannerImageM",
    u"CoMScannerImageM Class",
    u"Free",
    nullptr,
    &LIBID_KESKDSCANNERLib,
};

namespace {

FLOW_CLASS(CCoMScannerImageM);

// Has the failure bit set, so FAILED() catches it, yet callers can tell a bad range from the plain
// E_FAIL that SetDimensions gives for an oversized one.
constexpr HRESULT kInvalidDimensions = static_cast<HRESULT>(0x80040402);

// T is deduced from both arguments and must come out the same, which is why call sites cast sizes
// and unsigned fields to the out type first.
template <class T>
HRESULT Get(T* out, T value) {
  if (out == nullptr) return E_POINTER;
  *out = value;
  return S_OK;
}

// The 13 output levels of the lossy compression and the inputs each takes.
struct Level {
  // Both ends are inclusive.
  int first, last;
  BYTE value;
};
// The ranges join without gap or overlap from 0 to 255, so each byte has exactly one level; keep
// that when editing. Levels take the lowest input of their range, so 30 becomes 26, except the
// last, where 254 becomes 255. Zero stays zero and 1 to 3 stay non-zero.
constexpr Level kLossyLevels[] = {{0, 0, 0},        {1, 3, 1},        {4, 25, 4},       {26, 46, 26},
                                  {47, 67, 47},     {68, 110, 68},    {111, 152, 111},  {153, 195, 153},
                                  {196, 214, 196},  {215, 233, 215},  {234, 250, 234},  {251, 253, 251},
                                  {254, 255, 255}};

}  // namespace

HRESULT CCoMScannerImageM::GetNumRows(LONG* rows) { return Get(rows, static_cast<LONG>(m_scanImage.Image.GetHeight())); }

HRESULT CCoMScannerImageM::GetNumColumns(LONG* columns) {
  return Get(columns, static_cast<LONG>(m_scanImage.Image.GetWidth()));
}

HRESULT CCoMScannerImageM::GetRow(LONG, VARIANT*) { return E_NOTIMPL; }

HRESULT CCoMScannerImageM::GetColumn(LONG, VARIANT*) { return E_NOTIMPL; }

HRESULT CCoMScannerImageM::GetRawData(VARIANT* data) {
  ObjectLock lock(this);
  if (data == nullptr) return E_POINTER;
  const MImage& image = m_scanImage.Image;
  // Pixels go out in stored order; the mirror flags that _GetImageMirror reports are not applied
  // here.
  return AllocVariantArray(data, image.GetWidth() * image.GetHeight(), VT_UI1, image.GetPixels());
}

HRESULT CCoMScannerImageM::SetRawData(VARIANT data) {
  ObjectLock lock(this);
  // An exact match, so an array passed by reference (VT_BYREF set) is refused too.
  if (data.vt != (VT_ARRAY | VT_UI1)) return E_FAIL;
  cSafeArrayAccessor array(data);
  UINT dimensions = 0;
  LONG lower = 0;
  LONG upper = -1;
  if (FAILED(array.GetDim(&dimensions)) || dimensions != 1 || FAILED(array.GetBounds(1, &lower, &upper))) return E_FAIL;
  const MImage& image = m_scanImage.Image;
  // Widened before multiplying, so the product is not limited to int.
  const long long needed = static_cast<long long>(image.GetWidth()) * image.GetHeight();
  // The length comes from the bounds, so the lower bound need not be 0: 5 to 14 counts as 10
  // bytes. Surplus bytes are ignored.
  if (static_cast<long long>(upper) - lower + 1 < needed) return E_FAIL;
  void* bytes = nullptr;
  if (FAILED(array.AccessData(&bytes))) return E_FAIL;
  // An empty image skips the copy, since memcpy needs valid pointers even for a length of zero. No
  // early return may come between AccessData and UnaccessData, or the array would stay locked.
  if (needed > 0) std::memcpy(m_scanImage.Image.GetPixels(), bytes, static_cast<std::size_t>(needed));
  return array.UnaccessData();
}

HRESULT CCoMScannerImageM::SetFrameNumber(LONG frameNumber) {
  ObjectLock lock(this);
  m_scanImage.ImageNumber = frameNumber;
  return S_OK;
}

HRESULT CCoMScannerImageM::GetFrameNumber(LONG* frameNumber) {
  ObjectLock lock(this);
  return Get(frameNumber, m_scanImage.ImageNumber);
}

HRESULT CCoMScannerImageM::SetDimensions(LONG minX, LONG maxX, LONG minZ, LONG maxZ) {
  // Equal ends are refused as well, so the smallest accepted side is 2 pixels, as with 0 to 1.
  if (minX < 0 || minX >= maxX || minZ < 0 || minZ >= maxZ) return kInvalidDimensions;
  // Both ends count: 0 to 639 gives 640. The 64-bit arithmetic keeps the + 1 from overflowing when
  // maxX is the largest LONG.
  const long long width = static_cast<long long>(maxX) - minX + 1;
  const long long height = static_cast<long long>(maxZ) - minZ + 1;
  // Tested on the 64-bit values, ahead of the narrowing casts to int.
  if (width > MScanImageEx::kMaxPixels || height > MScanImageEx::kMaxPixels) return E_FAIL;
  return m_scanImage.InitStorage(static_cast<int>(width), static_cast<int>(height)) ? S_OK : E_FAIL;
}

HRESULT CCoMScannerImageM::put_ChannelNumber(LONG channel) {
  ObjectLock lock(this);
  m_scanImage.ChannelNumber = channel;
  return S_OK;
}

HRESULT CCoMScannerImageM::get_ChannelNumber(LONG* channel) {
  ObjectLock lock(this);
  return Get(channel, m_scanImage.ChannelNumber);
}

HRESULT CCoMScannerImageM::GetEALP(VARIANT* values) {
  ObjectLock lock(this);
  if (values == nullptr) return E_POINTER;
  const MIntegerArray& ealp = m_scanImage.EALPValues;
  // No source buffer is passed, because the elements are converted to LONG one by one below. The
  // length is that of EALPValues, not the image height.
  HRESULT hr = AllocVariantArray(values, static_cast<ULONG>(ealp.GetSize()), VT_I4, nullptr);
  if (FAILED(hr)) return hr;
  cSafeArrayAccessor array(*values);
  void* data = nullptr;
  if (FAILED(hr = array.AccessData(&data))) return hr;
  auto* out = static_cast<LONG*>(data);
  for (int i = 0; i < ealp.GetSize(); ++i) out[i] = static_cast<LONG>(ealp[i]);
  return array.UnaccessData();
}

HRESULT CCoMScannerImageM::GetOrigin(LONG* x, LONG* y) {
  // Both pointers are tested before either is written, so a failed call never leaves half a
  // result.
  if (x == nullptr || y == nullptr) return E_POINTER;
  *x = static_cast<LONG>(m_scanImage.OriginU);
  *y = static_cast<LONG>(m_scanImage.OriginV);
  return S_OK;
}

HRESULT CCoMScannerImageM::CreateRLECompressor() {
  // The nothrow form turns a failed allocation into E_OUTOFMEMORY. An existing compressor is
  // replaced along with its level settings, so EnableLossyCompression has to be called again
  // afterwards; if the allocation fails, the old one is gone too.
  m_compressor.reset(new (std::nothrow) MImageCompressorRLE());
  return m_compressor ? S_OK : E_OUTOFMEMORY;
}

HRESULT CCoMScannerImageM::RemoveRLECompressor() {
  // Harmless when there is no compressor. Afterwards GetRLECompressedData fails until a new one is
  // created.
  m_compressor.reset();
  return S_OK;
}

HRESULT CCoMScannerImageM::GetRLECompressedData(VARIANT* data) {
  if (!m_compressor) return E_FAIL;
  if (data == nullptr) return E_POINTER;
  const MImage& image = m_scanImage.Image;
  // The source is set anew on each call, so the compressor works from the current pixel pointer
  // and count even after the storage was set up again.
  m_compressor->SetSource(image.GetPixels(), image.GetPixelCount());
  const MArray<BYTE, BYTE>& compressed = m_compressor->GetCompressed();
  // The output size is known only once compression has run, so the array is allocated after it.
  HRESULT hr = AllocVariantArray(data, static_cast<ULONG>(compressed.GetSize()), VT_UI1, nullptr);
  if (FAILED(hr)) return hr;
  cSafeArrayAccessor array(*data);
  void* bytes = nullptr;
  if (FAILED(hr = array.AccessData(&bytes))) return hr;
  auto* out = static_cast<BYTE*>(bytes);
  for (int i = 0; i < compressed.GetSize(); ++i) out[i] = compressed[i];
  return array.UnaccessData();
}

HRESULT CCoMScannerImageM::EnableLossyCompression(VARIANT_BOOL enable) {
  // Without a compressor the request succeeds but is not remembered; one created later does not
  // become lossy through it.
  if (!m_compressor) return S_OK;
  // Reset in both cases: it is all that disabling does, and enabling then lays its levels over a
  // known state.
  m_compressor->ResetRange(0, 255);
  // Any non-zero value enables, not just VARIANT_TRUE, so a caller passing 1 gets the lossy form.
  if (static_cast<USHORT>(enable) != 0) {
    for (const Level& level : kLossyLevels) m_compressor->SetRange(level.value, level.first, level.last);
  }
  return S_OK;
}

HRESULT CCoMScannerImageM::put_TriggerNumber(LONG trigger) {
  ObjectLock lock(this);
  m_scanImage.TriggerNumber = trigger;
  return S_OK;
}

HRESULT CCoMScannerImageM::get_TriggerNumber(LONG* trigger) {
  ObjectLock lock(this);
  return Get(trigger, m_scanImage.TriggerNumber);
}

HRESULT CCoMScannerImageM::GetTemperature(double* temperature) {
  ObjectLock lock(this);
  return Get(temperature, m_scanImage.Temperature);
}

HRESULT CCoMScannerImageM::SetTemperature(double temperature) {
  ObjectLock lock(this);
  m_scanImage.Temperature = temperature;
  return S_OK;
}

HRESULT CCoMScannerImageM::GetFrequency(double* frequency) {
  ObjectLock lock(this);
  return Get(frequency, m_scanImage.Frequency);
}

HRESULT CCoMScannerImageM::SetFrequency(double frequency) {
  ObjectLock lock(this);
  m_scanImage.Frequency = frequency;
  return S_OK;
}

HRESULT CCoMScannerImageM::_InitStorage(LONG width, LONG height) {
  // Takes counts, not inclusive bounds: 640 and 480 here ask for the same storage as
  // SetDimensions(0, 639, 0, 479).
  return m_scanImage.InitStorage(width, height) ? S_OK : E_FAIL;
}

// Gives out the image's own buffer, not a copy: writes through it change the image, and the caller
// must not free it.
HRESULT CCoMScannerImageM::_GetImageDataPtr(BYTE** pixels) { return Get(pixels, m_scanImage.Image.GetPixels()); }

HRESULT CCoMScannerImageM::_SetDataFromCompressedImage(const BYTE* block, ULONG size, USHORT x1, USHORT y1,
                                                       USHORT x2, USHORT y2) {
  FLOW_METHOD(CCoMScannerImageM, "_SetDataFromCompressedImage");
  if (block == nullptr) return E_POINTER;
  const int code = DecodeImageBlock0(block, size, {x1, y1, x2, y2}, &m_scanImage);
  // Recorded after decoding, for success and failure alike; the decoder's own code appears only
  // here, since the caller gets a single HRESULT for every non-zero code.
  FLOW_TIMING_POINT(m_scanImage.ImageNumber, code);
  return code == 0 ? S_OK : M_IMGG_DECOMPRESS;
}

HRESULT CCoMScannerImageM::_SetDataFromImage(const BYTE* block, ULONG size, USHORT x1, USHORT y1, USHORT x2,
                                             USHORT y2) {
  FLOW_METHOD(CCoMScannerImageM, "_SetDataFromImage");
  if (block == nullptr) return E_POINTER;
  // Differs from _SetDataFromCompressedImage only in the decoder entry point; the null check,
  // tracing and result mapping are the same and should stay in step.
  const int code = DecodeImageBlock(block, size, {x1, y1, x2, y2}, &m_scanImage);
  FLOW_TIMING_POINT(m_scanImage.ImageNumber, code);
  return code == 0 ? S_OK : M_IMGG_DECOMPRESS;
}

HRESULT CCoMScannerImageM::_GetFrameNumber(LONG* frame) { return Get(frame, m_scanImage.ImageNumber); }

HRESULT CCoMScannerImageM::_SetFrameNumber(LONG frame) {
  m_scanImage.ImageNumber = frame;
  return S_OK;
}

HRESULT CCoMScannerImageM::_GetTimestamp(ULONG* timestamp) { return Get(timestamp, m_scanImage.TimeStamp); }

HRESULT CCoMScannerImageM::_SetTimestamp(ULONG timestamp) {
  m_scanImage.TimeStamp = timestamp;
  return S_OK;
}

// The count is the TriggerNumber field, the same one put_TriggerNumber sets.
HRESULT CCoMScannerImageM::_GetTriggerCount(LONG* trigger) { return Get(trigger, m_scanImage.TriggerNumber); }

HRESULT CCoMScannerImageM::_SetTriggerCount(LONG trigger) {
  m_scanImage.TriggerNumber = trigger;
  return S_OK;
}

HRESULT CCoMScannerImageM::_GetImageMarker(ULONG* marker) { return Get(marker, m_scanImage.ImageMarker); }

HRESULT CCoMScannerImageM::_SetImageMarker(ULONG marker) {
  m_scanImage.ImageMarker = marker;
  return S_OK;
}

HRESULT CCoMScannerImageM::_GetImageCounter(ULONG* counter) { return Get(counter, m_scanImage.ImageCounter); }

HRESULT CCoMScannerImageM::_SetImageCounter(ULONG counter) {
  m_scanImage.ImageCounter = counter;
  return S_OK;
}

HRESULT CCoMScannerImageM::_GetOrigin(LONG* x, LONG* y) { return GetOrigin(x, y); }

HRESULT CCoMScannerImageM::_SetOrigin(LONG x, LONG y) {
  // A negative origin survives the unsigned cast: -5 is stored as a large ULONG and the getters'
  // cast to LONG yields -5 again.
  m_scanImage.OriginU = static_cast<ULONG>(x);
  m_scanImage.OriginV = static_cast<ULONG>(y);
  return S_OK;
}

HRESULT CCoMScannerImageM::_GetOriginX(LONG* x) { return Get(x, static_cast<LONG>(m_scanImage.OriginU)); }

HRESULT CCoMScannerImageM::_GetOriginY(LONG* y) { return Get(y, static_cast<LONG>(m_scanImage.OriginV)); }

HRESULT CCoMScannerImageM::_GetSize(LONG* width, LONG* height) {
  if (width == nullptr || height == nullptr) return E_POINTER;
  *width = static_cast<LONG>(m_scanImage.Image.GetWidth());
  *height = static_cast<LONG>(m_scanImage.Image.GetHeight());
  return S_OK;
}

HRESULT CCoMScannerImageM::_GetWidth(LONG* width) { return Get(width, static_cast<LONG>(m_scanImage.Image.GetWidth())); }

HRESULT CCoMScannerImageM::_GetHeight(LONG* height) {
  return Get(height, static_cast<LONG>(m_scanImage.Image.GetHeight()));
}

HRESULT CCoMScannerImageM::_GetBlackLevel(BYTE* level) { return Get(level, m_scanImage.BlackLevel); }

HRESULT CCoMScannerImageM::_SetBlackLevel(BYTE level) {
  m_scanImage.BlackLevel = level;
  return S_OK;
}

HRESULT CCoMScannerImageM::_SetImageType(ULONG type) {
  ObjectLock lock(this);
  // Cast to LONG for storage and back in _GetImageType, so the caller's ULONG returns unchanged.
  m_scanImage.ImageType = static_cast<LONG>(type);
  return S_OK;
}

HRESULT CCoMScannerImageM::_GetImageType(ULONG* type) {
  ObjectLock lock(this);
  return Get(type, static_cast<ULONG>(m_scanImage.ImageType));
}

HRESULT CCoMScannerImageM::_GetImageMirror(VARIANT_BOOL* horizontal, VARIANT_BOOL* vertical) {
  // Either pointer may be null, unlike in _GetSize, so a caller can ask for one direction alone.
  // The flags are mapped explicitly because VARIANT_TRUE is -1, not 1.
  if (horizontal != nullptr) *horizontal = m_scanImage.Image.GetMirrorH() ? VARIANT_TRUE : VARIANT_FALSE;
  if (vertical != nullptr) *vertical = m_scanImage.Image.GetMirrorV() ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}
