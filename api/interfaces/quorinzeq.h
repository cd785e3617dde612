// The probe-tip qualification wizard's interface (CoQuorinZeq type library) as its clients use
// it: the Arvo probe-settings control creates the wizard, the Arvo driver's probe manager feeds
// it arm positions.
#pragma once

#include <cstddef>

#include "platform/com/typelib.h"
#include "platform/oleaut/bstr.h"

enum enumZeqMethod : LONG {
  Zeq_UNKNOWN = 0,
  Zeq_CONE_STATIC_CAPTURE = 1,
  Zeq_CONE_DYNAMIC_CAPTURE = 2,
  Zeq_SPHERE = 3,
  Zeq_PLANE = 4,
};

enum enumZeqError : LONG {
  Zeq_OK = 0,
  Zeq_MODULE_NOT_INITIALIZED = 1,
  Zeq_WIZARD_ALREADY_RUNNING = 2,
  Zeq_USER_CANCEL = 3,
  Zeq_NOT_ENOUGH_DATA = 4,
  Zeq_NO_SOLUTION = 5,
  Zeq_PROBE_TIP_CHANGED = 6,
};

struct ZeqProbeInfo {
  BSTR Name;
  DOUBLE Diameter;  // millimetres
  LONG IsElectronic;
};

// One arm position: the probe frame (rows x, y, z; columns the three axes and the position).
struct ZeqPosInfo {
  DOUBLE Frame[3][4];
  LONG EndStopState;
  LONG CaptureButton;
  LONG DeleteButton;
  LONG TriggerFlag;
};

struct ZeqResults {
  DOUBLE OffsetX, OffsetY, OffsetZ;
  DOUBLE ErrorMean, ErrorStdDev, ConditionNumber;
  ULONGLONG Date;  // seconds since 1970
  enumZeqMethod Method;
  enumZeqError LastError;
};

static_assert(sizeof(ZeqProbeInfo) == 24 && offsetof(ZeqProbeInfo, Diameter) == 8 &&
              offsetof(ZeqProbeInfo, IsElectronic) == 16);
static_assert(sizeof(ZeqPosInfo) == 112 && offsetof(ZeqPosInfo, EndStopState) == 96 &&
              offsetof(ZeqPosInfo, TriggerFlag) == 108);
static_assert(sizeof(ZeqResults) == 64 && offsetof(ZeqResults, Date) == 48 &&
              offsetof(ZeqResults, Method) == 56 && offsetof(ZeqResults, LastError) == 60);

// Member ids 0x60010000 to 0x60010006, in vtable order.
struct IQuorinZeq : IUnknown {
  virtual HRESULT Zeq_Initialize(BSTR xmlFileName, BSTR localeName) = 0;
  virtual HRESULT Zeq_Terminate() = 0;
  virtual HRESULT Zeq_IsInitialized(LONG* initialized) = 0;
  virtual HRESULT Zeq_OnPosInfo(const ZeqPosInfo* position) = 0;
  virtual HRESULT Zeq_SetProbeInfo(const ZeqProbeInfo* info) = 0;
  virtual HRESULT Zeq_GetResults(ZeqResults* results) = 0;
  virtual HRESULT Zeq_DoCalibration(LONG parentHwnd) = 0;

 protected:
  ~IQuorinZeq() = default;
};
QUORIN_DEFINE_IID(IQuorinZeq, 0x0A3E5AF1, 0x4D0A, 0x4DE8, 0xB8, 0xCA, 0x4E, 0x32, 0xAE, 0x8F, 0xFD,
                  0x2C);

// {0ED3BF56-1114-4BA8-AAC9-55B104B36274}
inline constexpr CLSID CLSID_CoMQuorinZeq = {0x0ED3BF56, 0x1114, 0x4BA8, {0xAA, 0xC9, 0x55, 0xB1, 0x04, 0xB3, 0x62, 0x74}};
// {F8A83921-0AA4-4DD4-B6B5-6BBDA9A36527}
inline constexpr GUID LIBID_CoQuorinZeqLib = {0xF8A83921, 0x0AA4, 0x4DD4, {0xB6, 0xB5, 0x6B, 0xBD, 0xA9, 0xA3, 0x65, 0x27}};
inline constexpr char16_t kCoQuorinZeqProgId[] = u"CoQuorinZeq.CoMQuorinZeq.1";
inline constexpr char16_t kCoQuorinZeqIndependentProgId[] = u"CoQuorinZeq.CoMQuorinZeq";
