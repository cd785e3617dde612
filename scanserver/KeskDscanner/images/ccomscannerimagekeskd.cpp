/*
 * Turns controller blocks into a pixel buffer that COM clients read by row, by column or whole.
 * Both block setters end in Decode, which decodes into a temporary image, copies the frame's
 * fields to the members and, on success, lays out the storage and fills in pixels and row status.
 * Clients can also size the storage themselves and write through the data pointer. One
 * non-recursive mutex guards the members, so a method that holds it must not call another that
 * takes it; SetUpStorage takes no lock and relies on its callers to hold it.
 */
#include "scanserver/KeskDscanner/images/ccomscannerimagekeskd.h"

#include <cstring>
#include <utility>

#include "framework/core/tracing.h"
#include "framework/scandata/mscanimageex.h"
#include "scanserver/KeskDscanner/imageblock/imageblock.h"
#include "scanserver/KeskDscanner/objects/comvaluehelpers.h"

const platform::ClassRegistration kScannerImageKeskDRegistration = {
    &CLSID_CoMScannerImageKeskD,
    u"Quorin.KeskDscanner.ScannerImageKeskD.3",
    u"Quorin.KeskDscanner.ScannerImageKeskD",
    u"CoMScannerImageKeskD Class",
    u"Free",
    nullptr,
    &LIBID_KESKDSCANNERLib,
};

namespace {

FLOW_CLASS(CCoMScannerImageKeskD);

constexpr BYTE kCopied = 1;        // cleared when a chunk was copied into the row
constexpr BYTE kColumnFlag = 2;    // bit 7 of the chunk header's byte 2
constexpr BYTE kRowFlag = 4;       // bit 7 of the chunk header's byte 0

}  // namespace

// The value comes in by reference, so a member is read only once the lock is held. The mutex is
// not recursive: calling this with the lock already taken would block for good.
template <class T>
HRESULT CCoMScannerImageKeskD::Get(T* out, const T& value) {
  if (out == nullptr) return E_POINTER;
  std::lock_guard lock(m_lock);
  *out = value;
  return S_OK;
}

// Resets the status bytes only. The pixels keep whatever the storage held, so a caller that needs
// a defined picture has to write all of them.
void CCoMScannerImageKeskD::SetUpStorage(LONG width, LONG height) {
  // One extra byte per row for the status: 150 × 40 pixels need 6040 bytes, with the status of row
  // 0 at 6000.
  const std::size_t needed = static_cast<std::size_t>(height) * (static_cast<std::size_t>(width) + 1);
  // Growing comes before the new size is stored, so when the allocation throws, the old size and
  // contents still belong together.
  if (m_storage.size() < needed) m_storage.resize(needed);
  m_width = width;
  m_height = height;
  std::memset(m_storage.data() + static_cast<std::size_t>(width) * height, 1, static_cast<std::size_t>(height));
}

BYTE CCoMScannerImageKeskD::GetRowStatus(LONG row) {
  std::lock_guard lock(m_lock);
  // The 0 for a row outside the image is also what a valid row has after a chunk was copied into
  // it without flags, so it does not tell the two apart.
  if (row < 0 || row >= m_height) return 0;
  return m_storage[static_cast<std::size_t>(m_width) * m_height + static_cast<std::size_t>(row)];
}

// ---- DICoMScannerImage ----

HRESULT CCoMScannerImageKeskD::GetNumRows(LONG* rows) {
  if (rows == nullptr) return E_POINTER;
  *rows = m_height;
  return S_OK;
}

HRESULT CCoMScannerImageKeskD::GetNumColumns(LONG* columns) {
  if (columns == nullptr) return E_POINTER;
  *columns = m_width;
  return S_OK;
}

HRESULT CCoMScannerImageKeskD::GetRow(LONG row, VARIANT* data) {
  if (data == nullptr) return E_POINTER;
  std::lock_guard lock(m_lock);
  if (row < 0 || row >= m_height) return E_INVALIDARG;
  // Reached when the image has rows but no columns: the index is valid, yet there is nothing to
  // return.
  if (m_width == 0) return E_FAIL;
  return AllocVariantArray(data, static_cast<ULONG>(m_width), VT_UI1,
                           m_storage.data() + static_cast<std::size_t>(row) * m_width);
}

HRESULT CCoMScannerImageKeskD::GetColumn(LONG column, VARIANT* data) {
  if (data == nullptr) return E_POINTER;
  std::lock_guard lock(m_lock);
  if (column < 0 || column >= m_width) return E_INVALIDARG;
  // A column is not contiguous in the row-by-row storage, so its bytes are gathered first, one per
  // step of m_width.
  std::vector<BYTE> values(static_cast<std::size_t>(m_height));
  for (LONG row = 0; row < m_height; ++row) {
    values[static_cast<std::size_t>(row)] = m_storage[static_cast<std::size_t>(row) * m_width + column];
  }
  return AllocVariantArray(data, static_cast<ULONG>(m_height), VT_UI1, values.data());
}

HRESULT CCoMScannerImageKeskD::GetRawData(VARIANT* data) {
  if (data == nullptr) return E_POINTER;
  std::lock_guard lock(m_lock);
  if (m_width == 0 && m_height == 0) return E_FAIL;
  return AllocVariantArray(data, static_cast<ULONG>(m_width * m_height), VT_UI1, m_storage.data());
}

HRESULT CCoMScannerImageKeskD::SetFrameNumber(LONG frameNumber) {
  std::lock_guard lock(m_lock);
  m_imageNumber = frameNumber;
  return S_OK;
}

HRESULT CCoMScannerImageKeskD::GetFrameNumber(LONG* frameNumber) { return Get(frameNumber, m_imageNumber); }

HRESULT CCoMScannerImageKeskD::SetDimensions(LONG minX, LONG maxX, LONG minZ, LONG maxZ) {
  if (maxX < minX || maxZ < minZ) return E_INVALIDARG;
  std::lock_guard lock(m_lock);
  try {
    // The maxima are exclusive here, unlike the window of a format 1 block: 10 to 20 gives a width
    // of 10. The origin is set only afterwards, so it stays unchanged when the memory runs out.
    SetUpStorage(maxX - minX, maxZ - minZ);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  m_originX = minX;
  m_originY = minZ;
  return S_OK;
}

// ---- DICoMScannerImageKeskD and DITriggerNumber ----

HRESULT CCoMScannerImageKeskD::GetTimestamp(ULONG* timestamp) { return Get(timestamp, m_timestamp); }
HRESULT CCoMScannerImageKeskD::GetTriggerCount(LONG* trigger) { return Get(trigger, m_triggerCount); }
HRESULT CCoMScannerImageKeskD::GetImageMarker(ULONG* marker) { return Get(marker, m_imageMarker); }
HRESULT CCoMScannerImageKeskD::GetImageCounter(ULONG* counter) { return Get(counter, m_imageCounter); }

HRESULT CCoMScannerImageKeskD::GetSize(LONG* width, LONG* height) {
  if (width == nullptr || height == nullptr) return E_POINTER;
  std::lock_guard lock(m_lock);
  *width = m_width;
  *height = m_height;
  return S_OK;
}

HRESULT CCoMScannerImageKeskD::GetOrigin(LONG* x, LONG* y) {
  if (x == nullptr || y == nullptr) return E_POINTER;
  std::lock_guard lock(m_lock);
  *x = m_originX;
  *y = m_originY;
  return S_OK;
}

HRESULT CCoMScannerImageKeskD::GetStatus(VARIANT_BOOL* hasImage) {
  if (hasImage == nullptr) return E_POINTER;
  std::lock_guard lock(m_lock);
  *hasImage = m_width != 0 || m_height != 0 ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

// The trigger number is the same member that GetTriggerCount and the internal trigger methods use,
// so a change through one interface is seen through the others.
HRESULT CCoMScannerImageKeskD::put_TriggerNumber(LONG trigger) { return _SetTriggerCount(trigger); }
HRESULT CCoMScannerImageKeskD::get_TriggerNumber(LONG* trigger) { return Get(trigger, m_triggerCount); }

// ---- IScannerImageInternal2 ----

HRESULT CCoMScannerImageKeskD::_InitStorage(LONG width, LONG height) {
  // A negative size would become a huge unsigned number in SetUpStorage's calculation.
  if (width < 0 || height < 0) return E_INVALIDARG;
  try {
    std::lock_guard lock(m_lock);
    SetUpStorage(width, height);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

// The pointer leads straight into m_storage and is used outside the lock. It holds only until a
// later set-up or decode makes the storage grow.
HRESULT CCoMScannerImageKeskD::_GetImageDataPtr(BYTE** pixels) { return Get(pixels, m_storage.data()); }

HRESULT CCoMScannerImageKeskD::Decode(const BYTE* block, ULONG size, USHORT x1, USHORT y1, USHORT x2,
                                      USHORT y2, bool anyFormat) {
  FLOW_METHOD(CCoMScannerImageKeskD, "Decode");
  if (block == nullptr) return E_POINTER;
  std::lock_guard lock(m_lock);
  // The image counts as empty from here on, so each early return below leaves no pixels visible,
  // whatever was held before.
  m_width = 0;
  m_height = 0;
  struct Copied {
    int row;
    BYTE flags;
  };
  // The chunks are noted and applied later, because the status bytes have no place until the
  // decoded image's size is known.
  std::vector<Copied> copied;
  bool afterFirstRow = false;
  const ImageBlockChunkObserver observer = [&](int row, const std::uint8_t* header) {
    BYTE flags = 0;
    // The flags are worked out before afterFirstRow is updated, so the first chunk outside row 0
    // gets none itself. With chunks on rows 0, 1 and 2, only the one on row 2 can carry flags.
    if (afterFirstRow) {
      if ((header[0] & 0x80) != 0) flags |= kRowFlag;
      if ((header[2] & 0x80) != 0) flags |= kColumnFlag;
    }
    copied.push_back({row, flags});
    if (row != 0) afterFirstRow = true;
  };
  MScanImageEx image;
  image.BlackLevel = 0;
  const ImageBlockWindow roi{x1, y1, x2, y2};
  // Without anyFormat the block is taken as format 0 with no detection. The observer is told of
  // format 0 chunks only, so after a format 1 block each row keeps status 1.
  const int code = anyFormat ? DecodeImageBlock(block, size, roi, &image, &observer)
                             : DecodeImageBlock0(block, size, roi, &image, &observer);
  FLOW_TIMING_POINT(static_cast<int>(image.ImageNumber), code);
  // Copied before the result is checked: a refused block also replaces the previous frame's fields
  // with what the temporary image holds.
  m_imageNumber = image.ImageNumber;
  m_imageCounter = image.ImageCounter;
  m_timestamp = image.TimeStamp;
  m_triggerCount = image.TriggerNumber;
  m_imageMarker = image.ImageMarker;
  m_channel = image.ChannelNumber;
  m_originX = image.OriginU;
  m_originY = image.OriginV;
  // The format 0 path leaves the type as it was last set.
  if (anyFormat) m_imageType = static_cast<ULONG>(image.ImageType);
  // The decoder's code is not passed on. Each one but 0 ends here, including the 1 for a format 0
  // block without hardware header.
  if (code != 0) return M_IMGG_DECOMPRESS;
  const LONG width = static_cast<LONG>(image.Image.GetWidth());
  const LONG height = static_cast<LONG>(image.Image.GetHeight());
  // Success without pixels is no error: the image stays empty and GetStatus reports VARIANT_FALSE.
  if (width == 0 || height == 0) return S_OK;
  try {
    SetUpStorage(width, height);
  } catch (const std::bad_alloc&) {
    m_width = 0;
    m_height = 0;
    return E_OUTOFMEMORY;
  }
  std::memcpy(m_storage.data(), image.Image.GetPixels(), static_cast<std::size_t>(width) * height);
  BYTE* status = m_storage.data() + static_cast<std::size_t>(width) * height;
  for (const Copied& c : copied) {
    if (c.row < 0 || c.row >= height) continue;
    // Clears bit 0 and adds the chunk's flags. A row starts at 1 and becomes 0 after a chunk
    // without flags or 6 after one with both; flags from several chunks of a row add up.
    status[c.row] = static_cast<BYTE>((status[c.row] & ~kCopied) | c.flags);
  }
  return S_OK;
}

HRESULT CCoMScannerImageKeskD::_SetDataFromCompressedImage(const BYTE* block, ULONG size, USHORT x1, USHORT y1,
                                                           USHORT x2, USHORT y2) {
  return Decode(block, size, x1, y1, x2, y2, false);
}

HRESULT CCoMScannerImageKeskD::_SetDataFromImage(const BYTE* block, ULONG size, USHORT x1, USHORT y1, USHORT x2,
                                                 USHORT y2) {
  return Decode(block, size, x1, y1, x2, y2, true);
}

HRESULT CCoMScannerImageKeskD::_GetFrameNumber(LONG* frame) { return Get(frame, m_imageNumber); }
// Passes the call on without taking the lock, since SetFrameNumber takes it itself.
HRESULT CCoMScannerImageKeskD::_SetFrameNumber(LONG frame) { return SetFrameNumber(frame); }
HRESULT CCoMScannerImageKeskD::_GetTimestamp(ULONG* timestamp) { return Get(timestamp, m_timestamp); }

HRESULT CCoMScannerImageKeskD::_SetTimestamp(ULONG timestamp) {
  std::lock_guard lock(m_lock);
  m_timestamp = timestamp;
  return S_OK;
}

HRESULT CCoMScannerImageKeskD::_GetTriggerCount(LONG* trigger) { return Get(trigger, m_triggerCount); }

HRESULT CCoMScannerImageKeskD::_SetTriggerCount(LONG trigger) {
  std::lock_guard lock(m_lock);
  m_triggerCount = trigger;
  return S_OK;
}

HRESULT CCoMScannerImageKeskD::_GetImageMarker(ULONG* marker) { return Get(marker, m_imageMarker); }

HRESULT CCoMScannerImageKeskD::_SetImageMarker(ULONG marker) {
  std::lock_guard lock(m_lock);
  m_imageMarker = marker;
  return S_OK;
}

HRESULT CCoMScannerImageKeskD::_GetImageCounter(ULONG* counter) { return Get(counter, m_imageCounter); }

HRESULT CCoMScannerImageKeskD::_SetImageCounter(ULONG counter) {
  std::lock_guard lock(m_lock);
  m_imageCounter = counter;
  return S_OK;
}

HRESULT CCoMScannerImageKeskD::_GetOrigin(LONG* x, LONG* y) { return GetOrigin(x, y); }

HRESULT CCoMScannerImageKeskD::_SetOrigin(LONG x, LONG y) {
  std::lock_guard lock(m_lock);
  m_originX = x;
  m_originY = y;
  return S_OK;
}

HRESULT CCoMScannerImageKeskD::_GetOriginX(LONG* x) { return Get(x, m_originX); }
HRESULT CCoMScannerImageKeskD::_GetOriginY(LONG* y) { return Get(y, m_originY); }
HRESULT CCoMScannerImageKeskD::_GetSize(LONG* width, LONG* height) { return GetSize(width, height); }
HRESULT CCoMScannerImageKeskD::_GetWidth(LONG* width) { return Get(width, m_width); }
HRESULT CCoMScannerImageKeskD::_GetHeight(LONG* height) { return Get(height, m_height); }

HRESULT CCoMScannerImageKeskD::_SetImageType(ULONG type) {
  std::lock_guard lock(m_lock);
  m_imageType = type;
  return S_OK;
}

HRESULT CCoMScannerImageKeskD::_GetImageType(ULONG* type) { return Get(type, m_imageType); }

// Either pointer may be null when the caller wants only one answer. No lock is needed, as no
// member is read.
HRESULT CCoMScannerImageKeskD::_GetImageMirror(VARIANT_BOOL* horizontal, VARIANT_BOOL* vertical) {
  if (horizontal != nullptr) *horizontal = VARIANT_FALSE;
  if (vertical != nullptr) *vertical = VARIANT_FALSE;
  return S_OK;
}
