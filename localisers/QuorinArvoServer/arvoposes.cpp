/*
 * Turns a captured arm position into what the localiser interface delivers. ConvertStatus maps a
 * flag byte to a status word, and that word decides whether PosesFromPosition copies the arm's
 * geometry or puts NaNs in its place. FillRawItems reports joint angles by the same status rule,
 * then packs the raw arm data with RawBlock, enciphers it and spreads it over items of one 32-bit
 * word each.
 */
#include "localisers/QuorinArvoServer/arvoposes.h"

#include <cstring>
#include <limits>

#include "framework/core/itemstatus.h"
#include "localisers/QuorinArvoServer/cblowfish.h"

namespace {

constexpr DWORD kNoData = 0xF0000000u;
constexpr DWORD kArmSource = 0x200000u;

void SetAxes(const stArvoPos& p, const double* position, Item6D* pose) {
  for (int k = 0; k < 3; ++k) {
    pose->axisX[k] = p.u1[k];
    pose->axisY[k] = p.u2[k];
    pose->axisZ[k] = p.u3[k];
    pose->position[k] = position[k];
  }
}

}  // namespace

// The first matching test wins, so the order is a ranking: flags 0x05 report 0x12500 for bit 0x01
// and drop bit 0x04. Bits 0x10 to 0x40 concern the probe and are passed over for the mount; if no
// lower bit is set either, the last line answers.
DWORD ConvertStatus(BYTE flags, bool mount) {
  if (flags == 0) return MakeStatus(0, 0, 0);
  if (flags & 0x02) return MakeStatus(kNoData, kArmSource, 0x12300);
  if (!mount && (flags & 0x40)) return MakeStatus(kNoData, kArmSource, 0x8800);
  if (!mount && (flags & 0x20)) return MakeStatus(kNoData, kArmSource, 0x8400);
  if (!mount && (flags & 0x10)) return MakeStatus(kNoData, kArmSource, 0x8000);
  if (flags & 0x01) return MakeStatus(0x80000000u, kArmSource, 0x12500);
  if (flags & 0x04) return MakeStatus(0x10000000u, kArmSource, 0x123);
  return MakeStatus(kNoData, 0, 0xFFFFF);
}

const Item6D& NoDataPose() {
  static const Item6D pose = [] {
    Item6D p;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (int k = 0; k < 3; ++k) {
      p.axisX[k] = p.axisY[k] = p.axisZ[k] = p.position[k] = nan;
    }
    p.status = StatusNoData;
    return p;
  }();
  return pose;
}

Item1D NoDataValue() { return Item1D{std::numeric_limits<double>::quiet_NaN(), StatusNoData}; }

void PosesFromPosition(const stArvoPos& position, BYTE probeFlags, Item6D* mountPose,
                       Item6D* toolPose, Item1D* toolTipRadius) {
  if (mountPose) {
    const DWORD status = ConvertStatus(position.aggregateStatus, true);
    if (IsStatusDefined(status)) {
      SetAxes(position, position.origin, mountPose);
    } else {
      *mountPose = NoDataPose();
    }
    // Written after the branch, because copying NoDataPose also copies its general status and
    // would hide the specific one.
    mountPose->status = status;
  }
  if (toolPose) {
    const DWORD a = ConvertStatus(position.aggregateStatus, false);
    const DWORD b = ConvertStatus(probeFlags, false);
    // The numerically larger word wins, so the tool pose reports either the arm's status or the
    // probe's, not a mixture.
    const DWORD status = a > b ? a : b;
    if (IsStatusDefined(status)) {
      SetAxes(position, position.tip, toolPose);
    } else {
      *toolPose = NoDataPose();
    }
    toolPose->status = status;
  }
  if (toolTipRadius) {
    // Mask 0x60 includes kProbeNone (32) but not kProbeNotCalibrated (16), so an uncalibrated
    // probe still delivers its radius as valid.
    if (probeFlags & 0x60) {
      *toolTipRadius = Item1D{std::numeric_limits<double>::quiet_NaN(), ConvertStatus(probeFlags, false)};
    } else {
      *toolTipRadius = Item1D{position.tipRadius, MakeStatus(0, 0, 0)};
    }
  }
}

ULONG RawItemCount(int joints) { return static_cast<ULONG>(joints) + kRawItemWords; }

void RawBlock(const stArvoPos& position, BYTE block[88]) {
  // 8 + 16 + 60 bytes are filled, 84 in all; the last four stay zero and bring the block to a
  // multiple of Blowfish's 8 bytes.
  std::memset(block, 0, 88);
  std::memcpy(block, &position.captureTime, 8);
  std::memcpy(block + 8, position.temperatures, 16);
  std::memcpy(block + 24, position.rawWords, 60);
}

void FillRawItems(const stArvoPos& position, int joints, const MString& key, Item1D* items,
                  ULONG capacity) {
  for (int j = 0; j < joints; ++j) {
    items[j] = Item1D{position.jointAngles[j], ConvertStatus(position.jointStatus[j], true)};
  }
  BYTE block[88];
  RawBlock(position, block);
  cBlowfish(key, SBlock{}).Encrypt(block, sizeof(block), cBlowfish::ECB);
  for (ULONG w = 0; w < kRawItemWords; ++w) {
    INT word;
    std::memcpy(&word, block + 4 * w, 4);
    // A double holds any 32-bit integer exactly, so the enciphered bits survive the conversion.
    items[joints + w] = Item1D{static_cast<double>(word), MakeStatus(0, 0, 0)};
  }
  for (ULONG i = RawItemCount(joints); i < capacity; ++i) {
    items[i].status = MakeStatus(kNoData, 0, 0xB0000);
  }
}
