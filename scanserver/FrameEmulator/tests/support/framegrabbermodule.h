// The frame-grabber scanner module as it stands beside the emulator in the scanner service's
// process: configured for emulation, it creates the emulator's four classes by ProgID and
// hands them out as its components, with a field-of-view calibration whose frame rate is
// kCalibrationFrameRate. The registration puts the emulator's classes and this module (under
// the line-scanner module's ProgID, which the scanner control creates) into this process.
#pragma once

#include <vector>

#include "platform/com/comobject.h"
#include "platform/com/comptr.h"
#include "platform/com/dispatchimpl.h"
#include "platform/testing/stubs.h"
#include "scanserver/interfaces/frameemulator.h"
#include "scanserver/interfaces/keskdscanner.h"
#include "scanserver/interfaces/scannerservice.h"
#include "scanserver/interfaces/testing/refusingcalibration.h"

namespace emulatortest {

inline constexpr LONG kCalibrationFrameRate = 37;
inline constexpr CLSID kStandInModuleClsid = {
    0x7A4C0E51, 0x2B9D, 0x4E63, {0x8F, 0x10, 0x3C, 0x5A, 0x71, 0x9B, 0x20, 0x41}};

class StandInCalibration : public CComObjectRootEx<CComMultiThreadModel>,
                           public RefusingCalibration {
 public:
  BEGIN_COM_MAP(StandInCalibration)
    COM_INTERFACE_ENTRY(DICoMFOVCalibration)
    COM_INTERFACE_ENTRY(DIQuorinScanner2)
  END_COM_MAP()
  HRESULT GetTypeInfoCount(UINT*) override { return stubs::Unexpected(__func__); }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return stubs::Unexpected(__func__); }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
    return stubs::Unexpected(__func__);
  }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return stubs::Unexpected(__func__);
  }
  HRESULT get_FrameRate(LONG* rate) override {
    *rate = kCalibrationFrameRate;
    return S_OK;
  }
};

class FrameGrabberModule : public CComObjectRootEx<CComMultiThreadModel>,
                           public IDispatchImpl<FrameGrabberModule, DIScannerModule>,
                           public IDispatchImpl<FrameGrabberModule, DIScannerModuleROZE> {
 public:
  BEGIN_COM_MAP(FrameGrabberModule)
    COM_INTERFACE_ENTRY(DIScannerModule)
    COM_INTERFACE_ENTRY(DIScannerModuleROZE)
    COM_INTERFACE_ENTRY2(IDispatch, DIScannerModule)
  END_COM_MAP()
  BEGIN_DISPATCH_MAP(FrameGrabberModule, DIScannerModule)
  END_DISPATCH_MAP()
  static const platform::DispatchEntry<FrameGrabberModule>* _GetDispatchEntries(
      DIScannerModuleROZE*) {
    return _GetDispatchEntries(static_cast<DIScannerModule*>(nullptr));
  }

  // Creates the emulator's objects by ProgID.
  HRESULT Initialize(LONGLONG) override;
  HRESULT Uninitialize() override;
  HRESULT put_CaptureStore(IUnknown*) override { return S_OK; }
  HRESULT put_CaptureImageStore(IUnknown*) override { return S_OK; }
  HRESULT StartAcquisition() override;
  HRESULT StopAcquisition() override;
  HRESULT SetReflectionFilterEnabled(VARIANT_BOOL) override { return S_OK; }
  HRESULT SetImageClipping(enumImageClipping) override { return S_OK; }
  HRESULT SetProcessingSettings(BSTR) override { return S_OK; }
  HRESULT GetTriggerSwitch(IUnknown**) override { return stubs::Unexpected(__func__); }
  HRESULT get_CaptureStore(IUnknown**) override { return stubs::Unexpected(__func__); }
  HRESULT get_CaptureImageStore(IUnknown**) override { return stubs::Unexpected(__func__); }
  HRESULT GetCalibration(IUnknown** calibration) override { return GetFOVCalibration(calibration); }
  HRESULT GetLaser(IUnknown** laser) override { return HandOut(m_laser, laser); }
  HRESULT GetPowerSwitch(IUnknown** powerSwitch) override {
    return HandOut(m_powerSwitch, powerSwitch);
  }
  HRESULT IsReflectionFilterEnabled(VARIANT_BOOL*) override { return stubs::Unexpected(__func__); }
  HRESULT SetProcessingSettingsHack(VARIANT_BOOL, int) override {
    return stubs::Unexpected(__func__);
  }

  HRESULT GetAcquisitionSink(IUnknown** sink) override;
  HRESULT GetFrameGrabber(IUnknown** grabber) override { return HandOut(m_frameGrabber, grabber); }
  HRESULT GetFrameCounter(IUnknown**) override { return stubs::Unexpected(__func__); }
  HRESULT GetVideoSwitch(IUnknown** videoSwitch) override {
    return HandOut(m_videoSwitch, videoSwitch);
  }
  HRESULT GetFOVCalibration(IUnknown** calibration) override;

 private:
  static HRESULT HandOut(IUnknown* component, IUnknown** out);

  CComPtr<IUnknown> m_frameGrabber;
  CComPtr<IUnknown> m_laser;
  CComPtr<IUnknown> m_powerSwitch;
  CComPtr<IUnknown> m_videoSwitch;
};

// While it lives, the creating thread is in the multithreaded apartment and this process serves the emulator's four classes by ProgID and the stand-in
// module under the line-scanner module's ProgID.
class Registration {
 public:
  Registration();
  ~Registration();
  Registration(const Registration&) = delete;
  Registration& operator=(const Registration&) = delete;

 private:
  std::vector<DWORD> m_cookies;
};

// A new object of the emulator's class by ProgID, as the frame-grabber module creates it.
CComPtr<IUnknown> CreateByProgId(const char16_t* progId);

}  // namespace emulatortest
