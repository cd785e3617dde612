// CCoMEmulatorLaser: the laser of a frame-grabber scanner without the hardware: it keeps an
// intensity (stepped by one between 0 and 64, set to any value) and the DLPC flag and values,
// and announces intensity changes and the DLPC switch through the laser's events.
#pragma once

#include <atomic>
#include <mutex>

#include "platform/com/coclass.h"
#include "platform/com/comobject.h"
#include "platform/com/cpimpl.h"
#include "platform/com/dispatchimpl.h"
#include "platform/com/registrar.h"
#include "scanserver/interfaces/frameemulator.h"
#include "scanserver/interfaces/keskdscanner.h"

inline constexpr platform::ClassRegistration kEmulatorLaserClass = {
    &CLSID_CoMEmulatorLaser, kEmulatorLaserProgId, u"Quorin.FrameEmulator.EmulatorLaser",
    u"CoMEmulatorLaser Class", u"Free", nullptr, &LIBID_FRAMEEMULATORLib, true};

class CCoMEmulatorLaser : public CComObjectRootEx<CComMultiThreadModel>,
                          public CComCoClass<CCoMEmulatorLaser, &CLSID_CoMEmulatorLaser>,
                          public IDispatchImpl<CCoMEmulatorLaser, ICoMEmulatorLaser>,
                          public IDispatchImpl<CCoMEmulatorLaser, DILaser>,
                          public IDispatchImpl<CCoMEmulatorLaser, DILaser3>,
                          public IConnectionPointContainerImpl<CCoMEmulatorLaser>,
                          public IConnectionPointImpl<CCoMEmulatorLaser, &DIID__DLaserEvents>,
                          public IConnectionPointImpl<CCoMEmulatorLaser, &DIID__DLaser3Events>,
                          public ISupportErrorInfo {
 public:
  static constexpr LONG kHighLimit = 64;
  static constexpr LONG kLowLimit = 0;

  DECLARE_REGISTRY_CLASS(kEmulatorLaserClass)

  BEGIN_COM_MAP(CCoMEmulatorLaser)
    COM_INTERFACE_ENTRY(ICoMEmulatorLaser)
    COM_INTERFACE_ENTRY(DILaser)
    COM_INTERFACE_ENTRY(DILaser3)
    COM_INTERFACE_ENTRY2(IDispatch, ICoMEmulatorLaser)
    COM_INTERFACE_ENTRY(IConnectionPointContainer)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
  END_COM_MAP()

  BEGIN_CONNECTION_POINT_MAP(CCoMEmulatorLaser)
    CONNECTION_POINT_ENTRY(DIID__DLaserEvents)
    CONNECTION_POINT_ENTRY(DIID__DLaser3Events)
  END_CONNECTION_POINT_MAP()

  BEGIN_DISPATCH_MAP(CCoMEmulatorLaser, ICoMEmulatorLaser)
  END_DISPATCH_MAP()
  // The laser's duals: their callers use their vtables.
  static const platform::DispatchEntry<CCoMEmulatorLaser>* _GetDispatchEntries(DILaser*) {
    return _GetDispatchEntries(static_cast<ICoMEmulatorLaser*>(nullptr));
  }
  static const platform::DispatchEntry<CCoMEmulatorLaser>* _GetDispatchEntries(DILaser3*) {
    return _GetDispatchEntries(static_cast<ICoMEmulatorLaser*>(nullptr));
  }

  // DILaser
  HRESULT put_Intensity(LONG intensity) override;
  HRESULT get_Intensity(LONG* intensity) override;
  HRESULT put_HighLimit(LONG) override { return S_OK; }
  HRESULT get_HighLimit(LONG* limit) override;
  HRESULT put_LowLimit(LONG) override { return S_OK; }
  HRESULT get_LowLimit(LONG* limit) override;
  // One step up (below the high limit), whatever the amount; fires the intensity either way.
  HRESULT IncreaseIntensity(LONG amount) override;
  // One step down (above the low limit); fires the intensity either way.
  HRESULT DecreaseIntensity(LONG amount) override;

  // DILaser3
  HRESULT EnableDLPC() override;
  HRESULT DisableDLPC() override;
  HRESULT SetDLPC(USHORT rws, BYTE ueThreshold, USHORT ueTargetLp, BYTE oeThreshold,
                  BYTE oeTargetInt, BYTE targetInt, BYTE spikeTolInterval, VARIANT_BOOL visel,
                  VARIANT_BOOL greedy, VARIANT_BOOL freeze, BYTE peakWidth,
                  USHORT maxLp) override;
  HRESULT GetDLPC(USHORT* rws, BYTE* ueThreshold, USHORT* ueTargetLp, BYTE* oeThreshold,
                  BYTE* oeTargetInt, BYTE* targetInt, BYTE* spikeTolInterval,
                  VARIANT_BOOL* visel, VARIANT_BOOL* greedy, VARIANT_BOOL* freeze,
                  BYTE* peakWidth, USHORT* maxLp) override;
  HRESULT IsDLPCEnabled(VARIANT_BOOL* enabled) override;

  // S_OK for ICoMEmulatorLaser, S_FALSE for the others.
  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;

 private:
  struct Dlpc {
    USHORT rws = 0;
    BYTE ueThreshold = 0;
    USHORT ueTargetLp = 0;
    BYTE oeThreshold = 0;
    BYTE oeTargetInt = 0;
    BYTE targetInt = 0;
    BYTE spikeTolInterval = 0;
    VARIANT_BOOL visel = VARIANT_FALSE;
    VARIANT_BOOL greedy = VARIANT_FALSE;
    VARIANT_BOOL freeze = VARIANT_FALSE;
    BYTE peakWidth = 0;
    USHORT maxLp = 0;
  };

  void FireIntensity(LONG intensity);
  void SwitchDLPC(bool enabled);

  std::atomic<LONG> m_intensity{0};
  std::mutex m_dlpcLock;
  bool m_dlpcEnabled = false;
  Dlpc m_dlpc;
};
