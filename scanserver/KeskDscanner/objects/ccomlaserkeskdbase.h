// What the two laser objects share as COM objects: the object root and class, the connection
// points of the intensity, control and DLPC events, the sensor device object they are attached
// to (DICoMLaserKeskD), the intensity members of DILaser, the DLPC members of DILaser3 and the
// activation flag. T is the laser class, Laser the interface that carries DILaser (DILaser
// itself or DILaser2). T names its errors by T::kClassName and gives the type of the flags its
// events carry, T::kFlagType (VT_BOOL, or VT_I2 holding -1 or 0).
#pragma once

#include <atomic>
#include <limits>

#include "framework/core/mlogger.h"
#include "platform/com/coclass.h"
#include "platform/com/cpimpl.h"
#include "platform/com/dispatchimpl.h"
#include "platform/oleaut/variantargs.h"
#include "scanserver/KeskDscanner/acquisition/acquisitionlog.h"
#include "scanserver/KeskDscanner/objects/comboundary.h"
#include "scanserver/KeskDscanner/objects/mlaserdevice.h"
#include "scanserver/interfaces/keskdscanner.h"
#include "scanserver/KeskDscanner/support/keskdinprocess.h"

template <class T, const CLSID* clsid, class Laser>
class CCoMLaserKeskDBase : public CComObjectRootEx<CComMultiThreadModel>,
                           public CComCoClass<T, clsid>,
                           public IConnectionPointContainerImpl<T>,
                           public IDispatchImpl<T, DICoMLaserKeskD>,
                           public IDispatchImpl<T, Laser>,
                           public IDispatchImpl<T, DILaser3>,
                           public IConnectionPointImpl<T, &DIID__DLaserEvents>,
                           public IConnectionPointImpl<T, &DIID__DLaserControlEvents>,
                           public IConnectionPointImpl<T, &DIID__DLaser3Events>,
                           public ILaserActivation {
 public:
  using _DispMapClass = T;
  static const platform::DispatchEntry<T>* _GetDispatchEntries(DICoMLaserKeskD*) {
    static const platform::DispatchEntry<T> entries[] = {
        DISP_PROPPUT(1, u"KeskDServer", put_KeskDServer)
        DISP_PROPGET(1, u"KeskDServer", get_KeskDServer)
        END_DISPATCH_MAP()
  static const platform::DispatchEntry<T>* _GetDispatchEntries(DILaser3*) {
    static const platform::DispatchEntry<T> entries[] = {
        DISP_METHOD(1, u"EnableDLPC", EnableDLPC)
        DISP_METHOD(2, u"DisableDLPC", DisableDLPC)
        DISP_METHOD(3, u"SetDLPC", SetDLPC)
        DISP_METHOD(4, u"GetDLPC", GetDLPC)
        DISP_METHOD(5, u"IsDLPCEnabled", IsDLPCEnabled)
        END_DISPATCH_MAP()

  // DILaser. put_Intensity refuses anything outside 0 to 63 ("ArgumentOutOfRange"), needs the
  // scanner module and fires OnChangeIntensity. get_Intensity fails, with -1 in its result,
  // when the sensor cannot be read. The limits are 63 and 0 and cannot be set
  // ("NotImplemented").
  HRESULT put_Intensity(LONG intensity) override;
  HRESULT get_Intensity(LONG* intensity) override;
  HRESULT put_HighLimit(LONG limit) override;
  HRESULT get_HighLimit(LONG* limit) override;
  HRESULT put_LowLimit(LONG limit) override;
  HRESULT get_LowLimit(LONG* limit) override;
  // The intensity read plus amount, clamped to 0 to 63, then written as put_Intensity does.
  HRESULT IncreaseIntensity(LONG amount) override;
  HRESULT DecreaseIntensity(LONG amount) override;

  // DICoMLaserKeskD: the sensor device object, asked for DICoKeskDstsLaserPower. The getter
  // answers null before any was given.
  HRESULT put_KeskDServer(IUnknown* sensor) override;
  HRESULT get_KeskDServer(IUnknown** sensor) override;

  // ILaserActivation: a change to false fires OnActivated(false).
  void SetActivated(bool activated) override;

 protected:
  // The COM boundary of the laser's methods: a raised chain becomes the error information of
  // iid, the method returns failure.
  template <class F>
  HRESULT AtBoundary(const TCHAR* method, const IID& iid, F body, HRESULT failure = E_FAIL) {
    return AtComBoundary(*clsid, T::kClassName, method, iid, body, failure);
  }
  MLaserOperation Operation(const TCHAR* method) const {
    return MLaserOperation(T::kClassName, method, this);
  }
  // The intensity read, or -1 logged as a warning of location when it cannot be read.
  // The sensor's intensity into *intensity, which holds -1 when the read fails (and raises).
  void ReadIntensity(LONG* intensity) const;
  // The intensity to the sensor, then OnIntensityChanged.
  void PutIntensity(LONG intensity);
  void FireIntensity(LONG intensity);
  // The sensor's DLPC switch, then OnDLPCEnabled.
  void SwitchDLPC(const MLaserOperation& op, bool enable);
  // The DILaser3 calls on the sensor's DLPC interface.
  void SendDLPC(const MLaserOperation& op, USHORT rws, BYTE ueThreshold, USHORT ueTargetLp,
                BYTE oeThreshold, BYTE oeTargetInt, BYTE targetInt, BYTE spikeTolInterval,
                VARIANT_BOOL visel, VARIANT_BOOL greedy, VARIANT_BOOL freeze, BYTE peakWidth,
                USHORT maxLp) const;
  void ReadDLPC(const MLaserOperation& op, USHORT* rws, BYTE* ueThreshold, USHORT* ueTargetLp,
                BYTE* oeThreshold, BYTE* oeTargetInt, BYTE* targetInt, BYTE* spikeTolInterval,
                VARIANT_BOOL* visel, VARIANT_BOOL* greedy, VARIANT_BOOL* freeze,
                BYTE* peakWidth, USHORT* maxLp) const;
  void ReadDLPCEnabled(const MLaserOperation& op, VARIANT_BOOL* enabled) const;
  // dispid 1 of an event interface with one argument.
  template <const IID* events>
  void Fire(const VARIANT& argument) {
    IConnectionPointImpl<T, events>::FireDispatch(1, {argument});
  }
  template <const IID* events>
  void FireFlag(bool value);

  // -amount, the highest amount for the lowest.
  static LONG Negated(LONG amount) {
    return amount == std::numeric_limits<LONG>::min() ? std::numeric_limits<LONG>::max()
                                                      : -amount;
  }

  MLaserDevice m_device;

 private:
  std::atomic<bool> m_activated{false};
};

template <class T, const CLSID* clsid, class Laser>
HRESULT CCoMLaserKeskDBase<T, clsid, Laser>::put_Intensity(LONG intensity) {
  return AtBoundary(_T("put_Intensity"), IID_DILaser, [&] {
    LogFlowEvent(TimingPoint, intensity, 0, T::kClassName, _T("put_Intensity"), this);
    PutIntensity(intensity);
  });
}

template <class T, const CLSID* clsid, class Laser>
HRESULT CCoMLaserKeskDBase<T, clsid, Laser>::get_Intensity(LONG* intensity) {
  return AtBoundary(_T("get_Intensity"), IID_DILaser, [&] {
    const MLaserOperation op = Operation(_T("get_Intensity"));
    if (intensity == nullptr) op.Fail(_T("ArgumentNull"));
    ReadIntensity(intensity);
  });
}

template <class T, const CLSID* clsid, class Laser>
HRESULT CCoMLaserKeskDBase<T, clsid, Laser>::put_HighLimit(LONG) {
  return AtBoundary(_T("put_HighLimit"), IID_DILaser,
                    [&] { Operation(_T("put_HighLimit")).Fail(_T("NotImplemented")); });
}

template <class T, const CLSID* clsid, class Laser>
HRESULT CCoMLaserKeskDBase<T, clsid, Laser>::get_HighLimit(LONG* limit) {
  return AtBoundary(_T("get_HighLimit"), IID_DILaser, [&] {
    if (limit == nullptr) Operation(_T("get_HighLimit")).Fail(_T("ArgumentNull"));
    *limit = MLaserDevice::kHighLimit;
  });
}

template <class T, const CLSID* clsid, class Laser>
HRESULT CCoMLaserKeskDBase<T, clsid, Laser>::put_LowLimit(LONG) {
  return AtBoundary(_T("put_LowLimit"), IID_DILaser,
                    [&] { Operation(_T("put_LowLimit")).Fail(_T("NotImplemented")); });
}

template <class T, const CLSID* clsid, class Laser>
HRESULT CCoMLaserKeskDBase<T, clsid, Laser>::get_LowLimit(LONG* limit) {
  return AtBoundary(_T("get_LowLimit"), IID_DILaser, [&] {
    if (limit == nullptr) Operation(_T("get_LowLimit")).Fail(_T("ArgumentNull"));
    *limit = MLaserDevice::kLowLimit;
  });
}

template <class T, const CLSID* clsid, class Laser>
HRESULT CCoMLaserKeskDBase<T, clsid, Laser>::IncreaseIntensity(LONG amount) {
  return AtBoundary(_T("IncreaseIntensity"), IID_DILaser, [&] {
    const LONG current = m_device.GetIntensity(Operation(_T("ExecuteGetIntensity")));
    PutIntensity(MLaserDevice::Clamped(current, amount));
  });
}

template <class T, const CLSID* clsid, class Laser>
HRESULT CCoMLaserKeskDBase<T, clsid, Laser>::DecreaseIntensity(LONG amount) {
  return IncreaseIntensity(Negated(amount));
}

template <class T, const CLSID* clsid, class Laser>
HRESULT CCoMLaserKeskDBase<T, clsid, Laser>::put_KeskDServer(IUnknown* sensor) {
  return AtBoundary(_T("put_KeskDServer"), IID_DICoMLaserKeskD,
                    [&] { m_device.Attach(Operation(_T("put_KeskDServer")), sensor); });
}

template <class T, const CLSID* clsid, class Laser>
HRESULT CCoMLaserKeskDBase<T, clsid, Laser>::get_KeskDServer(IUnknown** sensor) {
  return AtBoundary(_T("get_KeskDServer"), IID_DICoMLaserKeskD,
                    [&] { m_device.GetSensor(Operation(_T("get_KeskDServer")), sensor); });
}

template <class T, const CLSID* clsid, class Laser>
void CCoMLaserKeskDBase<T, clsid, Laser>::SetActivated(bool activated) {
  if (m_activated.exchange(activated) == activated) return;
  if (!activated) FireFlag<&DIID__DLaserControlEvents>(false);
}

template <class T, const CLSID* clsid, class Laser>
void CCoMLaserKeskDBase<T, clsid, Laser>::ReadIntensity(LONG* intensity) const {
  *intensity = -1;
  *intensity = m_device.GetIntensity(Operation(_T("ExecuteGetIntensity")));
}

template <class T, const CLSID* clsid, class Laser>
void CCoMLaserKeskDBase<T, clsid, Laser>::PutIntensity(LONG intensity) {
  m_device.PutIntensity(Operation(_T("ExecutePutIntensity")), intensity);
  FireIntensity(intensity);
}

template <class T, const CLSID* clsid, class Laser>
void CCoMLaserKeskDBase<T, clsid, Laser>::FireIntensity(LONG intensity) {
  VARIANT argument = variantarg::Long(intensity);
  Fire<&DIID__DLaserEvents>(argument);
}

template <class T, const CLSID* clsid, class Laser>
void CCoMLaserKeskDBase<T, clsid, Laser>::SwitchDLPC(const MLaserOperation& op, bool enable) {
  CComPtr<DICoKeskDstsDLPControl> dlpc =
      m_device.template Query<DICoKeskDstsDLPControl>(op, _T("QueryDLPControl"));
  CheckDevice(op, dlpc->SetDLPCEnabled(enable ? VARIANT_TRUE : VARIANT_FALSE), dlpc,
              _T("SetDLPCEnabled"));
  FireFlag<&DIID__DLaser3Events>(enable);
}

template <class T, const CLSID* clsid, class Laser>
void CCoMLaserKeskDBase<T, clsid, Laser>::SendDLPC(const MLaserOperation& op, USHORT rws,
                                                   BYTE ueThreshold, USHORT ueTargetLp,
                                                   BYTE oeThreshold, BYTE oeTargetInt,
                                                   BYTE targetInt, BYTE spikeTolInterval,
                                                   VARIANT_BOOL visel, VARIANT_BOOL greedy,
                                                   VARIANT_BOOL freeze, BYTE peakWidth,
                                                   USHORT maxLp) const {
  CComPtr<DICoKeskDstsDLPControl> dlpc =
      m_device.template Query<DICoKeskDstsDLPControl>(op, _T("QueryDLPControl"));
  CheckDevice(op,
              dlpc->SetDLPC(rws, ueThreshold, ueTargetLp, oeThreshold, oeTargetInt, targetInt,
                            spikeTolInterval, visel, greedy, freeze, peakWidth, maxLp),
              dlpc, _T("SetDLPC"));
}

template <class T, const CLSID* clsid, class Laser>
void CCoMLaserKeskDBase<T, clsid, Laser>::ReadDLPC(
    const MLaserOperation& op, USHORT* rws, BYTE* ueThreshold, USHORT* ueTargetLp,
    BYTE* oeThreshold, BYTE* oeTargetInt, BYTE* targetInt, BYTE* spikeTolInterval,
    VARIANT_BOOL* visel, VARIANT_BOOL* greedy, VARIANT_BOOL* freeze, BYTE* peakWidth,
    USHORT* maxLp) const {
  CComPtr<DICoKeskDstsDLPControl> dlpc =
      m_device.template Query<DICoKeskDstsDLPControl>(op, _T("QueryDLPControl"));
  CheckDevice(op,
              dlpc->GetDLPC(rws, ueThreshold, ueTargetLp, oeThreshold, oeTargetInt, targetInt,
                            spikeTolInterval, visel, greedy, freeze, peakWidth, maxLp),
              dlpc, _T("GetDLPC"));
}

template <class T, const CLSID* clsid, class Laser>
void CCoMLaserKeskDBase<T, clsid, Laser>::ReadDLPCEnabled(const MLaserOperation& op,
                                                          VARIANT_BOOL* enabled) const {
  CComPtr<DICoKeskDstsDLPControl> dlpc =
      m_device.template Query<DICoKeskDstsDLPControl>(op, _T("QueryDLPControl"));
  CheckDevice(op, dlpc->GetDLPCEnabled(enabled), dlpc, _T("GetDLPCEnabled"));
}

template <class T, const CLSID* clsid, class Laser>
template <const IID* events>
void CCoMLaserKeskDBase<T, clsid, Laser>::FireFlag(bool value) {
  VARIANT argument;
  VariantInit(&argument);
  argument.vt = T::kFlagType;
  if (T::kFlagType == VT_BOOL) {
    argument.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
  } else {
    argument.iVal = value ? -1 : 0;
  }
  Fire<events>(argument);
}
