// The scanner controller's hardware image block: a software header ("ZUM", its size, the total
// block size, counter and time stamp), a hardware header (window, image and trigger numbers,
// image marker) and the pixels, raw or in chunks of pixel runs. Numbers are big-endian.
//
//   format 0: 16-byte software header; the 29-byte hardware header starts where FF FF 00 00
//             appears within the 32 bytes after it; chunks with 5-byte headers follow. The
//             window's x2 and y2 are ends (exclusive).
//   format 1: 20-byte software header; 30-byte hardware header at offset 20 whose magic says
//             raw or chunked, version 1 (6-byte chunk headers) or 2 (8 bytes, with a per-row
//             value); pixels from offset 50. The window is inclusive.
//
// Nothing is read outside the given size, nor beyond the total size the block claims, and
// nothing is written outside the scan image's pixels; a block that claims more bytes than it
// was given is too short (-2).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "framework/scandata/mscanimageex.h"

inline constexpr std::uint16_t kImageBlockFormatUnknown = 0xFFFF;

// The window of a block, or the region of interest it is clipped to.
struct ImageBlockWindow {
  std::uint16_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

struct ImageBlockHeader0 {
  std::uint32_t totalSize = 0;
  std::uint32_t imageCounter = 0;
  std::uint32_t timestamp = 0;
  std::uint32_t imageNumber = 0;
  std::uint32_t triggerNumber = 0;
  ImageBlockWindow window;  // x2, y2 exclusive
  std::uint32_t imageMarker = 0;
  std::size_t dataSize = 0;      // chunk bytes after the hardware header
  std::size_t headerLength = 0;  // offset of the chunks
};

struct ImageBlockHeader1 {
  std::uint32_t totalSize = 0;
  std::uint32_t frameCounter = 0;
  std::uint32_t timestamp = 0;
  std::uint8_t magic[4] = {};
  std::uint32_t imageNumber = 0;
  std::uint32_t triggerNumber = 0;
  std::uint32_t channel = 0;
  ImageBlockWindow window;  // inclusive
  std::uint32_t imageMarker = 0;
  std::size_t dataSize = 0;
  std::size_t headerLength = 0;
};

// 0, 1 or kImageBlockFormatUnknown (also for a null block or one under 24 bytes).
std::uint16_t GetImageBlockFormat(const std::uint8_t* block, std::size_t size);

// 0; 1 without hardware header; -1 null block; -2 under 16 bytes or shorter than its total
// size; -5 too short for the image marker (marker 0); -6 hardware header size not 24; -7 too
// short for the window; -8 no "ZUM" or header size not 16; -9 total size under 16.
int ReadImageBlockHeader0(const std::uint8_t* block, std::size_t size, ImageBlockHeader0& header);
// 0; -1 null block; -2 under 50 bytes (given or total); -6 hardware header size not 24; -8 no
// "ZUM", header size not 20 or total under 20; -11 unknown magic. The message of a failure goes
// to text (cut to length, always terminated; empty on success).
int ReadImageBlockHeader1(const std::uint8_t* block, std::size_t size, ImageBlockHeader1& header,
                          char* text, std::size_t length);

// Told of each format 0 chunk whose pixels were copied: its row in the image and its 5-byte
// header (row and column with their top bits, pixel count).
using ImageBlockChunkObserver = std::function<void(int row, const std::uint8_t* header)>;

// Decode into image with the window clipped to roi; 0 on success, a negative code (or 1 for a
// format 0 block without hardware header) otherwise; what was written before a failure stays.
// -4 when the clipped window is too large for a scan image; -10 when a version-2 chunked block
// did not reach the window's last rows.
int DecodeImageBlock0(const std::uint8_t* block, std::size_t size, const ImageBlockWindow& roi,
                      MScanImageEx* image, const ImageBlockChunkObserver* observer = nullptr);
int DecodeImageBlock1(const std::uint8_t* block, std::size_t size, const ImageBlockWindow& roi,
                      MScanImageEx* image);
// Stores the format as the image type and runs its decoder; -2 for an unknown format.
int DecodeImageBlock(const std::uint8_t* block, std::size_t size, const ImageBlockWindow& roi,
                     MScanImageEx* image, const ImageBlockChunkObserver* observer = nullptr);
