/*
 * Turns big-endian image blocks of two formats into a scan image clipped to a region of interest.
 * DecodeImageBlock picks the format from the software header, and that format's decoder reads the
 * headers, copies their numbers into the image, clips the window, prepares pixel storage and then
 * copies raw pixels or walks the chunks. Storage must be prepared for the clipped window first,
 * because the chunk walkers write at positions relative to its corner. Window ends are exclusive
 * in format 0 and inclusive in format 1. Zero means success and failures are negative, except for
 * 1 when a format 0 block shows no hardware header marker.
 */
#include "scanserver/KeskDscanner/imageblock/imageblock.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

constexpr std::size_t kSoftwareHeader0 = 16;
constexpr std::size_t kSoftwareHeader1 = 20;
// Four marker bytes, one size byte and the 24 bytes that size announces.
constexpr std::size_t kHardwareHeader0 = 29;
// Serves twice: as the number of offsets tried when looking for the hardware header, and as the
// tail of a format 0 block in which no chunk may start.
constexpr std::size_t kHeaderSearch0 = 32;
// 20 software header bytes, 4 magic bytes, a 2-byte size and 24 hardware header bytes.
constexpr std::size_t kHeaderLength1 = 50;
constexpr std::uint8_t kHardwareHeaderSize = 24;
constexpr int kMaxChunk0 = 63;

std::uint16_t Get16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] << 8 | p[1]); }

std::uint32_t Get32(const std::uint8_t* p) {
  // Each byte is widened before shifting, since a byte of 0x80 or more shifted by 24 would not fit
  // a signed int.
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

// The third byte tells raw (0x00) from chunked (0x80) data, the fourth is the chunk layout
// version; DecodeImageBlock1 relies on no other values getting through.
bool IsMagic1(const std::uint8_t* m) {
  return m[0] == 0xFF && m[1] == 0xFF && (m[2] == 0x00 || m[2] == 0x80) && (m[3] == 1 || m[3] == 2);
}

bool HasSoftwareHeader(const std::uint8_t* block, std::uint8_t headerSize) {
  return block[0] == 'Z' && block[1] == 'U' && block[2] == 'M' && block[3] == headerSize;
}

template <typename... Args>
int Fail(int code, char* text, std::size_t length, const char* format, Args... args) {
  // A null or zero-length buffer is allowed, so callers that only want the code can pass none;
  // longer messages are cut to fit.
  if (text != nullptr && length > 0) std::snprintf(text, length, format, args...);
  return code;
}

// The window clipped to the region of interest; false when nothing is left. Origin and fields
// are the caller's.
bool Clip(const ImageBlockWindow& w, const ImageBlockWindow& roi, ImageBlockWindow& out) {
  out.x1 = std::max(w.x1, roi.x1);
  out.y1 = std::max(w.y1, roi.y1);
  out.x2 = std::min(w.x2, roi.x2);
  out.y2 = std::min(w.y2, roi.y2);
  // Equal ends count as not empty, which is one column or row in format 1 but none in format 0, so
  // DecodeImageBlock0 tests for that itself. Columns 100 to 200 clipped to 150 to 400 give 150 to
  // 200: 51 columns in format 1, 50 in format 0.
  return out.x1 <= out.x2 && out.y1 <= out.y2;
}

// Storage for width x height, filled with the black level unless every pixel is about to be
// written.
bool Prepare(MScanImageEx& image, int width, int height, bool fill = true) {
  if (!image.InitStorage(width, height)) return false;
  if (fill)
    std::memset(image.Image.GetPixels(), image.BlackLevel, static_cast<std::size_t>(image.Image.GetPixelCount()));
  return true;
}

// Does no bounds check: the caller must have clipped the run to the image and made sure the source
// bytes lie inside the block.
void CopyRun(MScanImageEx& image, int row, int column, const std::uint8_t* source, int count) {
  const std::size_t width = image.Image.GetWidth();
  std::memcpy(image.Image.GetPixels() + static_cast<std::size_t>(row) * width + static_cast<std::size_t>(column),
              source, static_cast<std::size_t>(count));
}

// The axes swap here: a block row is stored as the chunk's Column, and positions along that row as
// FirstRow and LastRow.
void AddChunk(MScanImageEx& image, int first, int last, int row) {
  MScanImageChunk chunk;
  chunk.FirstRow = first;
  chunk.LastRow = last;
  chunk.Column = row;
  image.Chunks.Add(chunk);
}

// The chunks of a format 0 block, from p to end; window x2 and y2 exclusive.
void DecodeChunks0(const std::uint8_t* block, std::size_t p, std::size_t end, const ImageBlockWindow& w,
                   MScanImageEx& image, const ImageBlockChunkObserver* observer) {
  // More than 32 bytes must remain for a chunk to start, which also guarantees that its 5 header
  // bytes can be read.
  if (end - p <= kHeaderSearch0) return;
  int lastRow = -1;
  for (;;) {
    const std::uint8_t* c = block + p;
    if (c[0] == 0 && c[1] == 0 && c[2] == 0 && c[3] == 0 && c[4] == 0) return;
    const int row = (c[0] & 0x7F) << 8 | c[1];
    const int column = (c[2] & 0x7F) << 8 | c[3];
    const int n = c[4];
    // Rows may repeat but not go back; a row below the window or an impossible length ends the
    // walk, keeping what was copied so far.
    if (row >= w.y2 || row < lastRow || n == 0 || n > kMaxChunk0) return;
    const bool skip = row < w.y1 || column >= w.x2 || column + n <= w.x1;
    if (!skip) {
      int start = column;
      // With window columns 100 to 110 (end exclusive), a chunk at column 95 of 20 pixels keeps 15
      // after the right cut and 10 after the left one, read from its sixth pixel on.
      int kept = std::min(column + n, static_cast<int>(w.x2)) - column;
      if (column < w.x1) {
        kept -= w.x1 - column;
        start = w.x1;
      }
      if (kept <= 0) return;
      // The 32-byte margin does not cover the longest chunk: 63 pixels need 68 bytes, header
      // included.
      if (p + 5 + static_cast<std::size_t>(n) > end) return;
      CopyRun(image, row - w.y1, start - w.x1, c + 5 + (start - column), kept);
      // The observer gets the row relative to the clipped window and a pointer to the chunk's
      // 5-byte header, not to its pixels.
      if (observer != nullptr) (*observer)(row - w.y1, c);
      lastRow = row;
    }
    p += 5 + static_cast<std::size_t>(n);
    // A skipped chunk may claim more bytes than are left, so p is compared with end before the
    // unsigned subtraction could wrap.
    if (p >= end || end - p <= kHeaderSearch0) return;
  }
}

struct Chunk1 {
  int row, column, tail, value, n, offset;
};

// Positions and length take the low 11 bits of their words (0 to 2047); tail and offset are packed
// into the bits above. Version 1 has no value word, so its header is 2 bytes shorter and the value
// is 1.
Chunk1 ReadChunk1(const std::uint8_t* c, bool version2) {
  Chunk1 k;
  k.row = Get16(c) & 0x7FF;
  k.column = Get16(c + 2) & 0x7FF;
  k.tail = (c[2] >> 3) & 0x0F;
  k.value = version2 ? Get16(c + 4) : 1;
  const std::uint8_t* length = c + (version2 ? 6 : 4);
  k.n = Get16(length) & 0x7FF;
  const int s = (length[0] >> 3) & 0x1F;
  // Sign-extends 5 bits, giving -16 to 15: 30 becomes -2.
  k.offset = s >= 16 ? s - 32 : s;
  return k;
}

// The chunks of a format 1 block; returns the last row accepted (-1 when none). Window inclusive.
int DecodeChunks1(const std::uint8_t* block, std::size_t p, std::size_t end, bool version2,
                  const ImageBlockWindow& w, MScanImageEx& image) {
  const std::size_t headerSize = version2 ? 8 : 6;
  int lastRow = -1;
  while (p + headerSize <= end) {
    const Chunk1 k = ReadChunk1(block + p, version2);
    const std::size_t next = p + headerSize + static_cast<std::size_t>(k.n);
    if (k.row > w.y2 || k.row < lastRow) break;
    if (k.row < w.y1 || k.column + k.n < w.x1) {
      p = next;
      continue;
    }
    const int row = k.row - w.y1;
    // A chunk without pixels still sets the row's value and counts as an accepted row. It may sit
    // one past the last column, and adds a chunk only if its offset reaches further back than its
    // tail: offset -5 and tail 2 at c give c - 5 to c - 2.
    if (k.n == 0) {
      if (k.column <= w.x2 + 1) {
        const int c = k.column - w.x1;
        image.EALPValues[row] = k.value;
        lastRow = k.row;
        if (k.offset < -k.tail) AddChunk(image, c + k.offset, c - k.tail, row);
      }
      p = next;
      continue;
    }
    if (k.column > w.x2) {
      p = next;
      continue;
    }
    int count = std::min(k.n, w.x2 - k.column + 1);
    int start = k.column;
    if (k.column < w.x1) {
      count -= w.x1 - k.column;
      start = w.x1;
    }
    // Catches a chunk ending right at the window's left edge: column 90 with 10 pixels and x1 =
    // 100 passes the earlier test but keeps nothing.
    if (count <= 0) {
      p = next;
      continue;
    }
    // Checked only when pixels are about to be copied; for skipped chunks the loop condition stops
    // a position beyond the end.
    if (next > end) break;
    const int c = start - w.x1;
    image.HasData = true;
    AddChunk(image, c + k.offset, c + count - k.tail, row);
    CopyRun(image, row, c, block + p + headerSize + (start - k.column), count);
    image.EALPValues[row] = k.value;
    if (version2) image.HasEALP = true;
    lastRow = k.row;
    p = next;
  }
  return lastRow;
}

}  // namespace

std::uint16_t GetImageBlockFormat(const std::uint8_t* block, std::size_t size) {
  // 24 bytes are needed because the format 1 test reads the magic at 20 to 23. The letters of the
  // software header are left to the header readers.
  if (block == nullptr || size < 24) return kImageBlockFormatUnknown;
  if (block[3] == kSoftwareHeader0) return 0;
  if (block[3] == kSoftwareHeader1 && IsMagic1(block + 20)) return 1;
  return kImageBlockFormatUnknown;
}

int ReadImageBlockHeader0(const std::uint8_t* block, std::size_t size, ImageBlockHeader0& header) {
  if (block == nullptr) return -1;
  if (size < kSoftwareHeader0) return -2;
  if (!HasSoftwareHeader(block, kSoftwareHeader0)) return -8;
  header.totalSize = Get32(block + 4);
  header.imageCounter = Get32(block + 8);
  header.timestamp = Get32(block + 12);
  if (header.totalSize < kSoftwareHeader0) return -9;
  // The block may be shorter than the buffer; from here on the declared size is the limit, and
  // bytes after it are ignored.
  if (header.totalSize > size) return -2;
  const std::size_t end = header.totalSize;
  std::size_t hw = 0;
  // The marker may start at any offset from 16 to 47, so 0 can stand for not found.
  for (std::size_t k = 0; k < kHeaderSearch0 && hw == 0; ++k) {
    const std::size_t at = kSoftwareHeader0 + k;
    if (at + 4 <= end && Get32(block + at) == 0xFFFF0000u) hw = at;
  }
  if (hw == 0) return 1;
  if (end - hw < 5) return -7;
  if (block[hw + 4] != kHardwareHeaderSize) return -6;
  if (end - hw < 25) return -7;
  const std::uint8_t* h = block + hw;
  header.imageNumber = Get32(h + 9);
  header.triggerNumber = Get32(h + 13);
  header.window = {Get16(h + 17), Get16(h + 19), Get16(h + 21), Get16(h + 23)};
  header.headerLength = hw + kHardwareHeader0;
  // The window is already known here, so -5 still lets DecodeImageBlock0 produce a black image.
  // headerLength may then lie past the end and must not be used to read data.
  if (end - hw < kHardwareHeader0) {
    header.imageMarker = 0;
    header.dataSize = 0;
    return -5;
  }
  header.imageMarker = Get32(h + 25);
  header.dataSize = end - header.headerLength;
  return 0;
}

int ReadImageBlockHeader1(const std::uint8_t* block, std::size_t size, ImageBlockHeader1& header,
                          char* text, std::size_t length) {
  if (text != nullptr && length > 0) text[0] = '\0';
  if (block == nullptr) return Fail(-1, text, length, "%s", "NULL pointer");
  // Held as unsigned to match %u, which a size_t argument would not.
  const unsigned minimum = kHeaderLength1;
  if (size < kHeaderLength1) return Fail(-2, text, length, "Input data block invalid - less than %u bytes", minimum);
  header.totalSize = Get32(block + 4);
  if (!HasSoftwareHeader(block, kSoftwareHeader1) || header.totalSize < kSoftwareHeader1)
    return Fail(-8, text, length, "%s", "Invalid image SW header");
  if (header.totalSize < kHeaderLength1 || header.totalSize > size)
    return Fail(-2, text, length, "Input data block invalid - less than %u bytes", minimum);
  header.frameCounter = Get32(block + 8);
  header.timestamp = Get32(block + 12);
  std::memcpy(header.magic, block + 20, 4);
  if (!IsMagic1(header.magic)) return Fail(-11, text, length, "%s", "Could not find image header magic.");
  const int hwSize = Get16(block + 24);
  if (hwSize != kHardwareHeaderSize)
    return Fail(-6, text, length, "Image HW header size not valid - %d, must be %d", hwSize,
                static_cast<int>(kHardwareHeaderSize));
  header.imageNumber = Get32(block + 30);
  header.triggerNumber = Get32(block + 34);
  // The top two bits carry the channel, the rest the left column: 0x4005 is channel 1, column 5.
  const std::uint16_t x = Get16(block + 38);
  header.channel = x >> 14;
  header.window = {static_cast<std::uint16_t>(x & 0x3FFF), Get16(block + 40), Get16(block + 42), Get16(block + 44)};
  header.imageMarker = Get32(block + 46);
  header.headerLength = kHeaderLength1;
  header.dataSize = header.totalSize - kHeaderLength1;
  return 0;
}

int DecodeImageBlock0(const std::uint8_t* block, std::size_t size, const ImageBlockWindow& roi,
                      MScanImageEx* image, const ImageBlockChunkObserver* observer) {
  if (image == nullptr) return -1;
  ImageBlockHeader0 header;
  const int code = ReadImageBlockHeader0(block, size, header);
  if (code != 0 && code != -5) return code;
  image->ImageNumber = static_cast<LONG>(header.imageNumber);
  image->ImageCounter = header.imageCounter;
  image->TimeStamp = header.timestamp;
  image->TriggerNumber = static_cast<LONG>(header.triggerNumber);
  image->ImageMarker = header.imageMarker;
  ImageBlockWindow w;
  const bool inside = Clip(header.window, roi, w);
  image->OriginU = w.x1;
  image->OriginV = w.y1;
  if (!inside) return 0;
  // An empty window (x1 = x2 or y1 = y2) holds no pixels: nothing to set up or copy.
  if (w.x1 == w.x2 || w.y1 == w.y2) return 0;
  if (!Prepare(*image, w.x2 - w.x1, w.y2 - w.y1)) return -4;
  if (code == -5 || header.dataSize == 0) return 0;
  DecodeChunks0(block, header.headerLength, header.totalSize, w, *image, observer);
  return 0;
}

int DecodeImageBlock1(const std::uint8_t* block, std::size_t size, const ImageBlockWindow& roi,
                      MScanImageEx* image) {
  if (image == nullptr) return -1;
  ImageBlockHeader1 header;
  char text[1024];
  const int code = ReadImageBlockHeader1(block, size, header, text, sizeof text);
  if (code != 0) return code;
  const bool version2 = header.magic[3] == 2;
  const bool compressed = header.magic[2] == 0x80;
  image->ImageNumber = static_cast<LONG>(header.imageNumber);
  image->ImageCounter = header.imageNumber;
  image->TimeStamp = header.timestamp;
  image->TriggerNumber = static_cast<LONG>(header.triggerNumber);
  image->ImageMarker = header.imageMarker;
  image->ChannelNumber = static_cast<LONG>(header.channel);
  ImageBlockWindow w;
  const bool inside = Clip(header.window, roi, w);
  image->OriginU = w.x1;
  image->OriginV = w.y1;
  if (!inside) return 0;
  const int width = w.x2 - w.x1 + 1;
  const int height = w.y2 - w.y1 + 1;
  // Raw data of the window's size fills every pixel; any other size leaves the image at its
  // black level.
  const bool rawFill =
      !compressed && static_cast<std::size_t>(width) * static_cast<std::size_t>(height) == header.dataSize;
  if (!Prepare(*image, width, height, !rawFill)) return -4;
  if (!compressed) {
    if (rawFill) std::memcpy(image->Image.GetPixels(), block + header.headerLength, header.dataSize);
    return 0;
  }
  image->IsChunked = true;
  if (header.dataSize == 0) return 0;
  const int lastRow = DecodeChunks1(block, header.headerLength, header.totalSize, version2, w, *image);
  // Version 2 blocks must reach at least the last row but one of the clipped window: with y2 =
  // 1023, a last row of 1022 passes and 1021 gives -10. The pixels decoded so far stay in the
  // image.
  if (version2 && lastRow < w.y2 - 1) return -10;
  return 0;
}

int DecodeImageBlock(const std::uint8_t* block, std::size_t size, const ImageBlockWindow& roi,
                     MScanImageEx* image, const ImageBlockChunkObserver* observer) {
  if (block == nullptr || image == nullptr) return -1;
  const std::uint16_t format = GetImageBlockFormat(block, size);
  // Set before decoding, so it also records the unknown format when -2 is returned.
  image->ImageType = format;
  if (format == 0) return DecodeImageBlock0(block, size, roi, image, observer);
  if (format == 1) return DecodeImageBlock1(block, size, roi, image);
  return -2;
}
