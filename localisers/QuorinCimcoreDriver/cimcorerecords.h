// The records the driver exchanges with the WinRDS library, at the library's offsets (little
// endian, natural alignment). The one pointer of the library's 32-bit layout that shares its
// 4 bytes with other fields, the scan record's user pointer at 4, takes 8 bytes at offset 8
// on this 64-bit platform, moving the buttons after it to 16; the library does the same.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Cimcore::WinRds {

struct VersionRecord {
  std::uint8_t unread1[4];
  std::uint32_t major, minor, build;
  std::uint8_t unread2[24];
};
static_assert(sizeof(VersionRecord) == 40 && offsetof(VersionRecord, major) == 4 &&
              offsetof(VersionRecord, build) == 12);

struct VersionExRecord {
  std::uint8_t unread1[4];
  std::uint32_t version[3];
  std::uint8_t unread2[8];
  std::uint32_t rxxc[3];
  std::uint8_t unread3[4];
  std::uint32_t xdat[3];
  std::uint8_t unread4[4];
  char build[8];  // not terminated within the field
  std::uint32_t beta;
};
static_assert(sizeof(VersionExRecord) == 68 && offsetof(VersionExRecord, version) == 4 &&
              offsetof(VersionExRecord, rxxc) == 24 && offsetof(VersionExRecord, xdat) == 40 &&
              offsetof(VersionExRecord, build) == 56 && offsetof(VersionExRecord, beta) == 64);

struct ArmDetailsRecord {
  std::uint8_t unread1[4];
  std::uint8_t runCode[4];  // the four firmware versions
  std::uint8_t usbFirmware;
  std::uint8_t unread2[55];
};
static_assert(offsetof(ArmDetailsRecord, runCode) == 4 &&
              offsetof(ArmDetailsRecord, usbFirmware) == 8);

struct ProbeRecord {
  char name[40];
  std::uint32_t type;
  std::uint8_t unread[4];
  double probeCode, probeDiameter, beamDiameter, ballInnerComp, ballOuterComp;
};
static_assert(sizeof(ProbeRecord) == 88 && offsetof(ProbeRecord, type) == 40 &&
              offsetof(ProbeRecord, probeDiameter) == 56);

// x, y, z, then three orientation vectors of three doubles each.
struct PositionRecord {
  double values[12];
};

// What the library hands the record callback while a recording waits.
struct RecordCallbackRecord {
  std::uint8_t unread1[4];
  std::uint16_t buttons[3];
  std::uint8_t unread2[2];
  std::int32_t status;
  std::uint32_t flags;  // bit 0: the trigger is ready
  std::uint8_t unread3[4];
  double angles[7];
  std::uint8_t unread4[8];
  PositionRecord position;
  std::uint8_t unread5[8];
  std::int32_t field192, field196;
};
static_assert(offsetof(RecordCallbackRecord, buttons) == 4 &&
              offsetof(RecordCallbackRecord, status) == 12 &&
              offsetof(RecordCallbackRecord, flags) == 16 &&
              offsetof(RecordCallbackRecord, angles) == 24 &&
              offsetof(RecordCallbackRecord, position) == 88 &&
              offsetof(RecordCallbackRecord, field192) == 192 &&
              offsetof(RecordCallbackRecord, field196) == 196);

using RecordCallback = std::uint16_t (*)(RecordCallbackRecord*);

// The request of RDS_WaitAndRecordOnProbeFunctionEx (272 bytes).
struct RecordRequest {
  std::uint32_t flags;
  std::uint32_t mode;
  std::uint8_t zero1[64];
  std::int32_t field72, field76;
  RecordCallback callback;
  std::uint16_t buttons[3];
  std::uint8_t zero2[2];
  PositionRecord position;
  std::uint8_t zero3[8];
  std::uint32_t timestamp;
  std::uint8_t zero4[4];
  double angles[7];
  std::uint8_t zero5[8];
};
static_assert(sizeof(RecordRequest) == 272 && offsetof(RecordRequest, field72) == 72 &&
              offsetof(RecordRequest, callback) == 80 && offsetof(RecordRequest, buttons) == 88 &&
              offsetof(RecordRequest, position) == 96 &&
              offsetof(RecordRequest, timestamp) == 200 && offsetof(RecordRequest, angles) == 208);

inline constexpr std::uint32_t kRecordTactileTrigger = 0x20000000;
inline constexpr std::uint32_t kRecordScanningTrigger = 0x40000000;
inline constexpr std::uint32_t kRecordTriggerActiveHigh = 0x2000;
inline constexpr std::uint32_t kRecordTriggerActiveLow = 0x4000;
inline constexpr std::uint32_t kRecordAborted = 0xC0000000;

// What the library hands the scan callback.
struct ScanRecord {
  std::int32_t kind;  // 0: an untriggered position
  std::uint8_t unread1[4];
  void* user;
  std::uint16_t buttons[3];
  std::uint8_t unread2[98];
  PositionRecord position;
  std::uint8_t unread3[8];
  std::uint32_t timestamp;
  std::int32_t counter;
  double angles[7];
  std::uint8_t unread4[8];
  std::int32_t status;  // 1: a scan error
  std::uint8_t unread5[4];
};
static_assert(sizeof(ScanRecord) == 304 && offsetof(ScanRecord, user) == 8 &&
              offsetof(ScanRecord, buttons) == 16 && offsetof(ScanRecord, position) == 120 &&
              offsetof(ScanRecord, timestamp) == 224 && offsetof(ScanRecord, counter) == 228 &&
              offsetof(ScanRecord, angles) == 232 && offsetof(ScanRecord, status) == 296);

// 0: go on, 1: stop.
using ScanCallback = std::uint16_t (*)(ScanRecord*);

inline constexpr int kScanStartActiveHigh = 1;
inline constexpr int kScanStartActiveLow = 33;
inline constexpr int kScanStop = 2;

}  // namespace Cimcore::WinRds
