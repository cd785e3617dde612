// CCoMLaserKeskD2: the laser of a scanner head with up to three laser channels. It keeps no
// laser state: intensities (0 to 63, laser power in units of 64), the capture channel mode,
// per-channel exposure (integration lines) and the DLPC are written to and read from the
// sensor device object at once, each channel write framed by selecting the channels to write
// and then all three again. Channel masks: bit 0 channel 0, bit 1 channel 1, bit 2 channel 2;
// writes take any mask from 1 to 7, reads and the single-channel mode only 1, 2 or 4. What it
// sets is recorded in the scanner module's scanner state. Free-threaded, no lock of its own:
// each multi-step channel sequence holds the sensor's command sequence, so that no other
// thread's commands to the sensor come between its steps; events are fired on the calling
// thread.
#pragma once

#include "platform/com/aggobject.h"
#include "platform/com/errorinfo.h"
#include "platform/com/registrar.h"
#include "scanserver/KeskDscanner/objects/ccomlaserkeskdbase.h"

extern const platform::ClassRegistration kLaserKeskD2Registration;

class CCoMLaserKeskD2
    : public CCoMLaserKeskDBase<CCoMLaserKeskD2, &CLSID_CoMLaserKeskD2, DILaser2>,
      public ISupportErrorInfoImpl<&IID_DICoMLaserKeskD2, &IID_DILaser, &IID_DILaser2,
                                   &IID_DILaser3, &IID_DICoMLaserKeskD, &IID_DIExposuretime>,
      public IConnectionPointImpl<CCoMLaserKeskD2, &DIID__DLaser2Events> {
 public:
  static const TCHAR* const kClassName;
  // Flags travel as 16-bit integers holding -1 or 0.
  static constexpr VARTYPE kFlagType = VT_I2;

  BEGIN_COM_MAP(CCoMLaserKeskD2)
    COM_INTERFACE_ENTRY_IID(IID_DICoMLaserKeskD2, DILaser2)
    COM_INTERFACE_ENTRY_IID(IID_DILaser, DILaser2)
    COM_INTERFACE_ENTRY(DILaser2)
    COM_INTERFACE_ENTRY(DILaser3)
    COM_INTERFACE_ENTRY(IConnectionPointContainer)
    COM_INTERFACE_ENTRY2(IDispatch, DILaser2)
    COM_INTERFACE_ENTRY(DICoMLaserKeskD)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    COM_INTERFACE_ENTRY(ILaserActivation)
  END_COM_MAP()
  DECLARE_REGISTRY_CLASS(kLaserKeskD2Registration)
  DECLARE_AGGREGATABLE(CCoMLaserKeskD2)

  BEGIN_CONNECTION_POINT_MAP(CCoMLaserKeskD2)
    CONNECTION_POINT_ENTRY(DIID__DLaserEvents)
    CONNECTION_POINT_ENTRY(DIID__DLaserControlEvents)
    CONNECTION_POINT_ENTRY(DIID__DLaser2Events)
    CONNECTION_POINT_ENTRY(DIID__DLaser3Events)
  END_CONNECTION_POINT_MAP()

  using CCoMLaserKeskDBase::_GetDispatchEntries;
  static const platform::DispatchEntry<CCoMLaserKeskD2>* _GetDispatchEntries(DILaser2*) {
    static const platform::DispatchEntry<CCoMLaserKeskD2> entries[] = {
        DISP_PROPPUT(1, u"Intensity", put_Intensity)
        DISP_PROPGET(1, u"Intensity", get_Intensity)
        DISP_PROPPUT(2, u"HighLimit", put_HighLimit)
        DISP_PROPGET(2, u"HighLimit", get_HighLimit)
        DISP_PROPPUT(3, u"LowLimit", put_LowLimit)
        DISP_PROPGET(3, u"LowLimit", get_LowLimit)
        DISP_METHOD(4, u"IncreaseIntensity", IncreaseIntensity)
        DISP_METHOD(5, u"DecreaseIntensity", DecreaseIntensity)
        DISP_METHOD(6, u"SetIntensityChannel", SetIntensityChannel)
        DISP_METHOD(7, u"GetIntensityChannel", GetIntensityChannel)
        DISP_METHOD(8, u"IncreaseIntensityChannel", IncreaseIntensityChannel)
        DISP_METHOD(9, u"DecreaseIntensityChannel", DecreaseIntensityChannel)
        DISP_METHOD(10, u"EnableAllChannelMode", EnableAllChannelMode)
        DISP_METHOD(11, u"EnableSingleChannelMode", EnableSingleChannelMode)
        DISP_METHOD(12, u"GetChannelMode", GetChannelMode)
        DISP_METHOD(13, u"GetExposureTime", GetExposureTime)
        DISP_METHOD(14, u"SetExposureTime", SetExposureTime)
        END_DISPATCH_MAP()

  // DILaser2. An intensity outside 0 to 63 or an exposure outside 0 to 65535 is refused
  // ("ArgumentOutOfRange") before anything is sent; a bad mask is "InvalidChannelMask" with
  // the parameter "channelMask". SetIntensityChannel and SetExposureTime fire nothing.
  HRESULT SetIntensityChannel(LONG channelMask, LONG intensity) override;
  // -1, S_OK, when the channel's laser power cannot be read.
  HRESULT GetIntensityChannel(LONG channelMask, LONG* intensity) override;
  // Reads the lowest channel of the mask, adds amount (clamped to 0 to 63) and writes the
  // masked channels as put_Intensity does, firing OnChangeIntensity.
  HRESULT IncreaseIntensityChannel(LONG channelMask, LONG amount) override;
  HRESULT DecreaseIntensityChannel(LONG channelMask, LONG amount) override;
  // Capture sequence 6 (mode 7) or the mask's channel; OnChangeChannelMode with the mode.
  HRESULT EnableAllChannelMode() override;
  HRESULT EnableSingleChannelMode(LONG channelMask) override;
  // The mode of the sensor's capture sequence ("UnknownChannelMode" for another sequence).
  HRESULT GetChannelMode(LONG* channelMask) override;
  HRESULT GetExposureTime(LONG channelMask, LONG* exposure) override;
  HRESULT SetExposureTime(LONG channelMask, LONG exposure) override;

  // DILaser3: as the single-channel laser's, but every failure but "NotInitialised" is
  // E_NOTIMPL. OnDLPCEnabled after a switching.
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

 private:
  template <class F>
  HRESULT AtDLPCBoundary(const TCHAR* method, F body);
  void FireChannelMode(LONG mode);
};
