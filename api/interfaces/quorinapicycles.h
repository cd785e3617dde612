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

static_assert(sizeof(CycleItem6D) == 104 && offsetof(CycleItem6D, status) == 96);
static_assert(sizeof(CycleItem1D) == 16 && offsetof(CycleItem1D, status) == 8);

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
