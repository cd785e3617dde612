// A scanner module double for the service's control tests, registered as the process's
// class of the line-scanner module's ProgID; it counts acquisition starts and stops, and its
// initialisations and uninitialisations.
#pragma once

#include <atomic>

#include "platform/com/coclass.h"
#include "platform/com/comobject.h"
#include "platform/com/dispatchimpl.h"
#include "scanserver/interfaces/scannerservice.h"

namespace fakemodule {

inline constexpr CLSID kFakeModuleClsid = {
    0x5C1D7E20, 0x41AA, 0x4C3B, {0x9E, 0x11, 0x2A, 0x4F, 0x60, 0x7B, 0x13, 0x01}};

inline std::atomic<int> g_starts{0};
inline std::atomic<int> g_stops{0};
inline std::atomic<int> g_initialised{0};
inline std::atomic<int> g_uninitialised{0};

class FakeScannerModule : public CComObjectRootEx<CComMultiThreadModel>,
                          public CComCoClass<FakeScannerModule, &kFakeModuleClsid>,
                          public IDispatchImpl<FakeScannerModule, DIScannerModule> {
 public:
  BEGIN_COM_MAP(FakeScannerModule)
    COM_INTERFACE_ENTRY(DIScannerModule)
    COM_INTERFACE_ENTRY2(IDispatch, DIScannerModule)
  END_COM_MAP()
  BEGIN_DISPATCH_MAP(FakeScannerModule, DIScannerModule)
  END_DISPATCH_MAP()

  HRESULT SetReflectionFilterEnabled(VARIANT_BOOL) override { return S_OK; }
  HRESULT SetImageClipping(enumImageClipping) override { return S_OK; }
  HRESULT SetProcessingSettings(BSTR) override { return S_OK; }
  HRESULT StartAcquisition() override {
    ++g_starts;
    return S_OK;
  }
  HRESULT StopAcquisition() override {
    ++g_stops;
    return S_OK;
  }
  HRESULT put_CaptureStore(IUnknown* store) override { return store ? S_OK : E_POINTER; }
  HRESULT put_CaptureImageStore(IUnknown*) override { return S_OK; }
  HRESULT Initialize(LONGLONG) override {
    ++g_initialised;
    return S_OK;
  }
  HRESULT GetTriggerSwitch(IUnknown**) override { return E_NOTIMPL; }
  HRESULT Uninitialize() override {
    ++g_uninitialised;
    return S_OK;
  }
  // Not used by the scanner control.
  HRESULT get_CaptureStore(IUnknown**) override { return E_NOTIMPL; }
  HRESULT get_CaptureImageStore(IUnknown**) override { return E_NOTIMPL; }
  HRESULT GetCalibration(IUnknown**) override { return E_NOTIMPL; }
  HRESULT GetLaser(IUnknown**) override { return E_NOTIMPL; }
  HRESULT GetPowerSwitch(IUnknown**) override { return E_NOTIMPL; }
  HRESULT IsReflectionFilterEnabled(VARIANT_BOOL*) override { return E_NOTIMPL; }
  HRESULT SetProcessingSettingsHack(VARIANT_BOOL, int) override { return E_NOTIMPL; }
};

// Registers the module class for this process: the class object when withClass, and the
// ProgID when withProgId (without it, no module class is allowed). Both are removed on
// destruction. Each registration starts without a configuration file, in an existing
// configuration folder.
class Registration {
 public:
  explicit Registration(bool withProgId, bool withClass = true);
  ~Registration();

 private:
  DWORD m_cookie = 0;
};

}  // namespace fakemodule
