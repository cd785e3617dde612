// The cycles a client takes out of the measurement facets: the records it copies out of them
// and the cycle interfaces. Array accessors take the caller's capacity (size) and report the
// elements written (length) and the elements the cycle holds (requiredSize).
#pragma once

#include <cstddef>

#include "platform/com/typelib.h"

// A pose: the axes of its frame (the columns of its rotation) and its origin, with its item
// status word (valid for severity 0 or 1).
struct CycleItem6D {
  DOUBLE axisX[3];
  DOUBLE axisY[3];
  DOUBLE axisZ[3];
  DOUBLE position[3];
  ULONG status;
};

// One measured value with its item status word.
struct CycleItem1D {
  DOUBLE value;
  ULONG status;
};

// A scan point in the localiser frame; the normal and the draw radius are not computed (NaN).
struct ScanPoint3D {
  DOUBLE position[3];
  DOUBLE intensity;  // 0 to 1
  DOUBLE quality;
  DOUBLE normal[3];
  DOUBLE drawRadius;
};

// A scan point in the laser plane: the scanner's x and z.
struct ScanPoint2D {
  DOUBLE position[2];
  DOUBLE intensity;
  DOUBLE quality;
};

// A scan point as the scanner delivered it, with its time stamp.
struct ScanPointRaw {
  DOUBLE position[3];
  DOUBLE intensity;
  DOUBLE quality;
  DOUBLE timestamp;
};

struct FieldOfView {
  DOUBLE center[2];
  DOUBLE width;
  DOUBLE height;
};

struct Position2D {
  DOUBLE x;
  DOUBLE y;
};
// Position2D's identifier in the API's type library, under which its record description is
// registered (for arrays of records).
inline constexpr GUID RECORDID_Position2D = {
    0xD77696EE, 0x23E8, 0x41A7, {0xA5, 0xF8, 0xB6, 0x22, 0x3D, 0x2D, 0xA6, 0x2A}};

static_assert(sizeof(CycleItem6D) == 104 && offsetof(CycleItem6D, status) == 96);
static_assert(sizeof(CycleItem1D) == 16 && offsetof(CycleItem1D, status) == 8);
static_assert(sizeof(ScanPoint3D) == 72 && offsetof(ScanPoint3D, normal) == 40);
static_assert(sizeof(ScanPoint2D) == 32 && sizeof(ScanPointRaw) == 48);
static_assert(sizeof(FieldOfView) == 32 && sizeof(Position2D) == 16);

struct ICycle : IUnknown {
  virtual HRESULT GetCycleNumber(ULONG* cycleNumber) = 0;

 protected:
  ~ICycle() = default;
};
QUORIN_DEFINE_IID(ICycle, 0xCD266E93, 0x52B2, 0x4BCB, 0x80, 0x6D, 0xFC, 0x25, 0xFF, 0xD4, 0x9F,
                  0x6A);

// One tactile measurement: the probe tip's pose and radius, the localiser mount's pose and the
// attitude values of the position.
struct ICycleTactile : ICycle {
  virtual HRESULT GetProbeTipPose(CycleItem6D* probeTipPose) = 0;
  virtual HRESULT GetProbeTipRadius(CycleItem1D* probeTipRadius) = 0;
  virtual HRESULT GetMountPose(CycleItem6D* mountPose) = 0;
  virtual HRESULT GetAttitude(ULONG size, ULONG* length, CycleItem1D* attitude,
                              ULONG* requiredSize) = 0;

 protected:
  ~ICycleTactile() = default;
};
QUORIN_DEFINE_IID(ICycleTactile, 0x78EE6421, 0xB52A, 0x4697, 0x82, 0x99, 0x59, 0x52, 0xEF, 0xA9,
                  0x60, 0x2B);

// One measured line of the laser scanner with the localiser poses at which it was taken.
struct ICycleScanning : ICycle {
  virtual HRESULT GetPatchNumber(ULONG* patchNumber) = 0;
  virtual HRESULT GetToolPose(CycleItem6D* pose) = 0;
  virtual HRESULT GetMountPose(CycleItem6D* pose) = 0;
  virtual HRESULT GetChannelNumber(ULONG* channelNumber) = 0;
  virtual HRESULT GetPoints(ULONG size, ULONG* length, ScanPoint3D* points,
                            ULONG* requiredSize) = 0;
  virtual HRESULT GetAttitude(ULONG size, ULONG* length, CycleItem1D* attitude,
                              ULONG* requiredSize) = 0;
  virtual HRESULT GetScannerPoints(ULONG size, ULONG* length, ScanPoint2D* scannerPoints,
                                   ULONG* requiredSize) = 0;
  virtual HRESULT GetFieldOfView(FieldOfView* fieldOfView) = 0;
  virtual HRESULT GetRegionOfInterest(ULONG size, ULONG* length, Position2D* vertices,
                                      ULONG* requiredSize) = 0;

 protected:
  ~ICycleScanning() = default;
};
QUORIN_DEFINE_IID(ICycleScanning, 0x0345E9FA, 0x64BA, 0x4268, 0xA8, 0x04, 0x9D, 0x8C, 0xA9, 0xB6,
                  0xB3, 0xAE);

struct ICycleScanningRawInternal : ICycleScanning {
  virtual HRESULT GetScannerPointsRaw(ULONG size, ULONG* length, ScanPointRaw* scannerPoints,
                                      ULONG* requiredSize) = 0;

 protected:
  ~ICycleScanningRawInternal() = default;
};
QUORIN_DEFINE_IID(ICycleScanningRawInternal, 0xE22E6642, 0xE60E, 0x42F2, 0xAF, 0x05, 0x40, 0xDA,
                  0xB3, 0x43, 0x7C, 0xE4);

// The cycle's stripe in its binary form, as a VT_UI1 array.
struct ICycleScanningInternal : IUnknown {
  virtual HRESULT GetStripeAsBlob(VARIANT* pVariant) = 0;

 protected:
  ~ICycleScanningInternal() = default;
};
QUORIN_DEFINE_IID(ICycleScanningInternal, 0xF6C64009, 0xD6D2, 0x48BB, 0x80, 0x1B, 0x0E, 0x99, 0x53,
                  0x36, 0x43, 0xF6);

// One scan line as the scanner delivered it, without localiser poses (raw scanning).
struct ICycleScanningRaw : ICycle {
  virtual HRESULT GetPatchNumber(ULONG* patchNumber) = 0;
  virtual HRESULT GetChannelNumber(ULONG* channelNumber) = 0;
  virtual HRESULT GetFieldOfView(FieldOfView* fieldOfView) = 0;
  virtual HRESULT GetRegionOfInterest(ULONG size, ULONG* length, Position2D* vertices,
                                      ULONG* requiredSize) = 0;
  virtual HRESULT GetScannerPointsRaw(ULONG size, ULONG* length, ScanPointRaw* scannerPoints,
                                      ULONG* requiredSize) = 0;

 protected:
  ~ICycleScanningRaw() = default;
};
QUORIN_DEFINE_IID(ICycleScanningRaw, 0xB50F3DC4, 0x8875, 0x44CF, 0xBB, 0xE8, 0x75, 0xC0, 0x33, 0x35,
                  0x54, 0x2A);

// The cycle classes: not creatable by clients, only the API's cycle creators make them.
inline constexpr CLSID CLSID_CCoMCycleHandheldScanning = {
    0x0F24CD72, 0xDE65, 0x45AE, {0x82, 0x3A, 0x82, 0xA9, 0x7E, 0x47, 0xE9, 0x72}};
inline constexpr CLSID CLSID_CCoMCycleHandheldTactile = {
    0x319AD6D9, 0x0366, 0x4878, {0xA6, 0x17, 0x28, 0xDE, 0x0F, 0x9F, 0xF2, 0x22}};
inline constexpr CLSID CLSID_CCoMCycleScanningRaw = {
    0x42CEAA9D, 0x5EAE, 0x450C, {0xB9, 0x09, 0xC8, 0xD6, 0x51, 0xE5, 0x87, 0x89}};
