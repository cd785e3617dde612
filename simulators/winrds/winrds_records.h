// The records the WinRDS stand-in exchanges with its caller, as the library defines them:
// little-endian, natural alignment of this 64-bit platform. Where the library's 32-bit layout
// put a pointer into 4 bytes (the scan record's user pointer at 4), the pointer takes 8 bytes at
// the next 8-byte boundary and the fields up to the next 8-byte-aligned field move with it; all
// other offsets are the library's.
#pragma once

#include <cstddef>
#include <cstdint>

namespace winrds {

// RDS_GetVersion: the library's version.
struct VersionRecord {
  std::uint32_t reserved;
  std::uint32_t major, minor, build;
  std::uint8_t unused[24];
};
static_assert(sizeof(VersionRecord) == 40);
static_assert(offsetof(VersionRecord, major) == 4 && offsetof(VersionRecord, build) == 12);

// RDS_GetVersionEx: the versions of the library and its two parts, and its build.
struct VersionExRecord {
  std::uint32_t reserved;
  std::uint32_t major, minor, build;
  std::uint8_t unused1[8];
  std::uint32_t rxxc[3];
  std::uint32_t unused2;
  std::uint32_t xdat[3];
  std::uint32_t unused3;
  char buildText[8];  // not terminated when it fills the field
  std::uint32_t beta;  // 1: a beta release
};
static_assert(sizeof(VersionExRecord) == 68);
static_assert(offsetof(VersionExRecord, rxxc) == 24 && offsetof(VersionExRecord, xdat) == 40);
static_assert(offsetof(VersionExRecord, buildText) == 56 && offsetof(VersionExRecord, beta) == 64);

// RDS_GetArmDetails: the arm's axes and firmware.
struct ArmDetailsRecord {
  std::uint32_t axes;
  std::uint8_t runCode[4];  // the firmware numbers of the arm's four boards
  std::uint8_t usbFirmware;
  std::uint8_t unused[23];
};
static_assert(sizeof(ArmDetailsRecord) == 32);
static_assert(offsetof(ArmDetailsRecord, runCode) == 4 &&
              offsetof(ArmDetailsRecord, usbFirmware) == 8);

// RDS_GetProbeData: the active probe.
struct ProbeRecord {
  char name[40];
  std::uint32_t type;
  std::uint32_t unused;
  double code, diameter, beamDiameter, ballInnerComp, ballOuterComp;
};
static_assert(sizeof(ProbeRecord) == 88);
static_assert(offsetof(ProbeRecord, type) == 40 && offsetof(ProbeRecord, code) == 48 &&
              offsetof(ProbeRecord, ballOuterComp) == 80);

// A position: x, y, z, then the three orientation vectors of the probe, three doubles each.
// The first vector is the probe's x axis; the second and third are its y and z axes reversed.
using Position = double[12];

// What the record callback is given while RDS_WaitAndRecordOnProbeFunctionEx waits.
struct CallbackRecord {
  std::uint32_t unused1;
  std::uint16_t buttons[3];  // non-zero: pressed
  std::uint16_t unused2;
  std::int32_t status;
  std::uint32_t flags;  // bit 0: the trigger is ready (the record carries no position)
  std::uint32_t unused3;
  double angles[7];  // the joints, degrees
  double unused4;
  Position position;
  double unused5;
  std::int32_t field192, field196;
};
static_assert(sizeof(CallbackRecord) == 200);
static_assert(offsetof(CallbackRecord, buttons) == 4 && offsetof(CallbackRecord, status) == 12 &&
              offsetof(CallbackRecord, flags) == 16 && offsetof(CallbackRecord, angles) == 24 &&
              offsetof(CallbackRecord, position) == 88 &&
              offsetof(CallbackRecord, field192) == 192 &&
              offsetof(CallbackRecord, field196) == 196);

using RecordCallback = std::uint16_t (*)(CallbackRecord*);

// The request of RDS_WaitAndRecordOnProbeFunctionEx; the library fills the position fields.
struct RecordRequest {
  std::uint32_t flags;  // what to wait for (kTactileTrigger, kScanningTrigger)
  std::uint32_t mode;
  std::uint8_t unused1[64];
  std::int32_t field72, field76;
  RecordCallback callback;
  std::uint16_t buttons[3];
  std::uint16_t unused2;
  Position position;
  std::uint8_t unused3[8];
  std::uint32_t timestamp;  // ticks of kTickMicroseconds, 24 bits
  std::uint32_t unused4;
  double angles[7];
  std::uint8_t unused5[8];
};
static_assert(sizeof(RecordRequest) == 272);
static_assert(offsetof(RecordRequest, field72) == 72 && offsetof(RecordRequest, callback) == 80 &&
              offsetof(RecordRequest, buttons) == 88 && offsetof(RecordRequest, position) == 96 &&
              offsetof(RecordRequest, timestamp) == 200 && offsetof(RecordRequest, angles) == 208);

inline constexpr std::uint32_t kTactileTrigger = 0x20000000;   // a press of the probe button
inline constexpr std::uint32_t kScanningTrigger = 0x40000000;  // the next external trigger
inline constexpr std::int32_t kAborted = static_cast<std::int32_t>(0xC0000000);  // callback's 0

// What the scan callback is given while a scan runs.
struct ScanRecord {
  std::int32_t kind;  // 0: an untriggered position, 1: a triggered one
  std::uint32_t unused1;
  void* user;  // RDS_Scan's user pointer
  std::uint16_t buttons[3];
  std::uint8_t unused2[98];
  Position position;
  std::uint8_t unused3[8];
  std::uint32_t timestamp;  // ticks of kTickMicroseconds, 24 bits
  std::int32_t counter;     // the triggers since the scan started
  double angles[7];
  std::uint8_t unused4[8];
  std::int32_t status;  // 1: a scan error
  std::uint32_t unused5;
};
static_assert(sizeof(ScanRecord) == 304);
static_assert(offsetof(ScanRecord, user) == 8 && offsetof(ScanRecord, buttons) == 16 &&
              offsetof(ScanRecord, position) == 120 && offsetof(ScanRecord, timestamp) == 224 &&
              offsetof(ScanRecord, counter) == 228 && offsetof(ScanRecord, angles) == 232 &&
              offsetof(ScanRecord, status) == 296);

// 0: go on, 1: stop the scan.
using ScanCallback = std::uint16_t (*)(ScanRecord*);

inline constexpr int kScanStartActiveHigh = 1;  // the trigger input is active high
inline constexpr int kScanStartActiveLow = 33;
inline constexpr int kScanStop = 2;

inline constexpr double kTickMicroseconds = 4999.0;
inline constexpr std::uint32_t kTimestampMask = 0xFFFFFF;

}  // namespace winrds
