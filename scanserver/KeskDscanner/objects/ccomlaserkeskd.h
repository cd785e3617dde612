// CCoMLaserKeskD: the laser of a single-channel scanner head. It keeps no laser state: the
// intensity (0 to 63, laser power in units of 64), the DLPC and the rolling shutter width are
// written to and read from the sensor device object at once; the intensity and the rolling
// shutter width it sets are recorded in the scanner module's scanner state. Free-threaded, no
// lock of its own; events are fired on the calling thread.
//
// The scanner module creates it by the ProgID "Quorin.KeskDscanner.LaserKeskD.3", while the
// class key names "Quorin.KeskDscanner.MLaser.3" as its ProgID (and CurVer).
#pragma once

#include "platform/com/aggobject.h"
#include "platform/com/errorinfo.h"
#include "platform/com/registrar.h"
#include "scanserver/KeskDscanner/objects/ccomlaserkeskdbase.h"

class CCoMLaserKeskD
    : public CCoMLaserKeskDBase<CCoMLaserKeskD, &CLSID_CoMLaserKeskD, DILaser>,
      public IDispatchImpl<CCoMLaserKeskD, DIExposuretime>,
      public ISupportErrorInfoImpl<&IID_DILaser, &IID_DICoMLaserKeskD, &IID_DILaser3,
                                   &IID_DIExposuretime> {
 public:
  static const TCHAR* const kClassName;
  static constexpr VARTYPE kFlagType = VT_BOOL;

  BEGIN_COM_MAP(CCoMLaserKeskD)
    COM_INTERFACE_ENTRY(DILaser)
    COM_INTERFACE_ENTRY(DICoMLaserKeskD)
    COM_INTERFACE_ENTRY2(IDispatch, DICoMLaserKeskD)
    COM_INTERFACE_ENTRY(DILaser3)
    COM_INTERFACE_ENTRY(DIExposuretime)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    COM_INTERFACE_ENTRY(IConnectionPointContainer)
    COM_INTERFACE_ENTRY(ILaserActivation)
  END_COM_MAP()
  DECLARE_AGGREGATABLE(CCoMLaserKeskD)
  static HRESULT UpdateRegistry(BOOL bRegister);

  BEGIN_CONNECTION_POINT_MAP(CCoMLaserKeskD)
    CONNECTION_POINT_ENTRY(DIID__DLaserEvents)
    CONNECTION_POINT_ENTRY(DIID__DLaserControlEvents)
    CONNECTION_POINT_ENTRY(DIID__DLaser3Events)
  END_CONNECTION_POINT_MAP()

  using CCoMLaserKeskDBase::_GetDispatchEntries;
  static const platform::DispatchEntry<CCoMLaserKeskD>* _GetDispatchEntries(DILaser*) {
    static const platform::DispatchEntry<CCoMLaserKeskD> entries[] = {
        DISP_PROPPUT(1, u"Intensity", put_Intensity)
        DISP_PROPGET(1, u"Intensity", get_Intensity)
        DISP_PROPPUT(2, u"HighLimit", put_HighLimit)
        DISP_PROPGET(2, u"HighLimit", get_HighLimit)
        DISP_PROPPUT(3, u"LowLimit", put_LowLimit)
        DISP_PROPGET(3, u"LowLimit", get_LowLimit)
        DISP_METHOD(4, u"IncreaseIntensity", IncreaseIntensity)
        DISP_METHOD(5, u"DecreaseIntensity", DecreaseIntensity)
        END_DISPATCH_MAP()
  static const platform::DispatchEntry<CCoMLaserKeskD>* _GetDispatchEntries(DIExposuretime*) {
    static const platform::DispatchEntry<CCoMLaserKeskD> entries[] = {
        DISP_METHOD(1, u"GetRollingShutterWidth", GetRollingShutterWidth)
        DISP_METHOD(2, u"SetRollingShutterWidth", SetRollingShutterWidth)
        END_DISPATCH_MAP()

  // DILaser3: the sensor's DLPC switch (OnDLPCEnabled after a switching) and parameters.
  // SetDLPC, GetDLPC and IsDLPCEnabled answer E_NOTIMPL for every failure.
  HRESULT EnableDLPC() override;
  HRESULT DisableDLPC() override;
  HRESULT SetDLPC(USHORT rws, BYTE ueThreshold, USHORT ueTargetLp, BYTE oeThreshold,
                  BYTE oeTargetInt, BYTE targetInt, BYTE spikeTolInterval, VARIANT_BOOL visel,
                  VARIANT_BOOL greedy, VARIANT_BOOL freeze, BYTE peakWidth, USHORT maxLp) override;
  HRESULT GetDLPC(USHORT* rws, BYTE* ueThreshold, USHORT* ueTargetLp, BYTE* oeThreshold,
                  BYTE* oeTargetInt, BYTE* targetInt, BYTE* spikeTolInterval, VARIANT_BOOL* visel,
                  VARIANT_BOOL* greedy, VARIANT_BOOL* freeze, BYTE* peakWidth,
                  USHORT* maxLp) override;
  HRESULT IsDLPCEnabled(VARIANT_BOOL* enabled) override;

  // DIExposuretime: the sensor's integration lines. A width outside 0 to 65535 is refused
  // ("ArgumentOutOfRange"); a width set is recorded in the scanner state for channel 0.
  HRESULT GetRollingShutterWidth(LONG* width) override;
  HRESULT SetRollingShutterWidth(LONG width) override;
};
