// The reply record of a control connection client: the status of the last answer and the
// payload into which the reply classes decode their fields. The layouts overlap (one exchange
// runs at a time): each reply class writes its fields from the payload's start, in host
// order, at the offsets below. Progress messages with bytes use the chunk area instead.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

struct KReplyRecord {
  // The largest layout: the FPGA table (three u16, a u16 count, up to 32768 u16 values).
  static constexpr std::size_t kFpgaTableEntries = 32768;
  static constexpr std::size_t kPayloadSize = 8 + 2 * kFpgaTableEntries;
  static constexpr std::size_t kChunkAreaSize = 65536;

  std::int32_t status = 0;
  std::uint8_t payload[kPayloadSize] = {};
  std::uint8_t chunk[kChunkAreaSize] = {};

  template <class T>
  T Get(std::size_t offset) const {
    static_assert(sizeof(T) <= kPayloadSize);
    T value;
    std::memcpy(&value, payload + offset, sizeof(T));
    return value;
  }
  template <class T>
  void Set(std::size_t offset, T value) {
    std::memcpy(payload + offset, &value, sizeof(T));
  }
};

// Offsets and sizes of the layouts in the payload.
namespace kreply {

inline constexpr std::size_t kValue = 0;        // the value of a scalar reply
inline constexpr std::size_t kImageMarker = 0;  // u32 of the acknowledgment
// Windows: x1, y1, x2, y2 (u16 each).
inline constexpr std::size_t kWindowX1 = 0, kWindowY1 = 2, kWindowX2 = 4, kWindowY2 = 6;
// Gains 0 to 3 and the low-light gain (u8 each).
inline constexpr std::size_t kGains = 0;
// LED: index u8, state u8, blink period u16.
inline constexpr std::size_t kLedIndex = 0, kLedState = 1, kLedBlink = 2;
// Spot laser auto levels: minimum u16, maximum u16.
inline constexpr std::size_t kSpotMin = 0, kSpotMax = 2;
// Capture time: offset i32 (ns), period u32 (ns).
inline constexpr std::size_t kCaptureOffset = 0, kCapturePeriod = 4;
// Frame information: validity, image counter, image marker, image time, trigger counter (u32).
inline constexpr std::size_t kFrameInfo = 0;
// The DLPC overlay of 22 bytes.
inline constexpr std::size_t kDlpcSize = 22;
inline constexpr std::size_t kDlpcValid = 2, kDlpcRws = 6, kDlpcUeThreshold = 8,
                             kDlpcUeTargetLp = 10, kDlpcOeThreshold = 12, kDlpcOeTargetInt = 13,
                             kDlpcTargetInt = 14, kDlpcSpikeTolInterval = 15, kDlpcVisel = 16,
                             kDlpcGreedy = 17, kDlpcFreeze = 18, kDlpcPeakWidth = 19,
                             kDlpcMaxLp = 20;
// Tables from the start: 1024 bytes, or 1024 / 4096 u16.
inline constexpr std::size_t kTable = 0;
inline constexpr std::size_t kIntensityLutSize = 1024;
inline constexpr std::size_t kPerLineLpEntries = 1024;
inline constexpr std::size_t kLinearisationEntries = 4096;
// FPGA table: three u16 left alone, the count u16, then the values.
inline constexpr std::size_t kFpgaCount = 6, kFpgaValues = 8;
// Texts with their terminator, and their areas.
inline constexpr std::size_t kText = 0;
inline constexpr std::size_t kShellError = 0, kShellText = 4;
inline constexpr std::size_t kPcbTextArea = 64, kUserMemoryTextArea = 4096,
                             kSensorInfoTextArea = 32768, kShellTextArea = 32768;

}  // namespace kreply
