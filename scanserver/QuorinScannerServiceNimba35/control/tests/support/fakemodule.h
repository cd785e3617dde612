// Scanner module doubles for the service's control tests: a module registered as the process's
// class of the line-scanner module's ProgID, which counts acquisition starts and stops, and its
// initialisations and uninitialisations; and a frame-grabber module, which hands out the
// components of its seven component methods (each answers only its own interface, or none
// when it is made bare).
#pragma once

#include <gtest/gtest.h>

#include <atomic>

#include "platform/com/coclass.h"
#include "platform/com/comobject.h"
#include "platform/com/dispatchimpl.h"
#include "platform/testing/stubs.h"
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
  HRESULT GetTriggerSwitch(IUnknown**) override { return stubs::Unexpected(__func__); }
  HRESULT Uninitialize() override {
    ++g_uninitialised;
    return S_OK;
  }
  // Not used by the scanner control.
  HRESULT get_CaptureStore(IUnknown**) override { return stubs::Unexpected(__func__); }
  HRESULT get_CaptureImageStore(IUnknown**) override { return stubs::Unexpected(__func__); }
  HRESULT GetCalibration(IUnknown**) override { return stubs::Unexpected(__func__); }
  HRESULT GetLaser(IUnknown**) override { return stubs::Unexpected(__func__); }
  HRESULT GetPowerSwitch(IUnknown**) override { return stubs::Unexpected(__func__); }
  HRESULT IsReflectionFilterEnabled(VARIANT_BOOL*) override { return stubs::Unexpected(__func__); }
  HRESULT SetProcessingSettingsHack(VARIANT_BOOL, int) override {
    return stubs::Unexpected(__func__);
  }
};

inline constexpr CLSID kFakeFrameGrabberModuleClsid = {
    0x5C1D7E21, 0x41AA, 0x4C3B, {0x9E, 0x11, 0x2A, 0x4F, 0x60, 0x7B, 0x13, 0x02}};

// The frame-grabber module's component methods, in their order.
enum Component { kSink, kFrameGrabber, kFrameCounter, kLaser, kPowerSwitch, kVideoSwitch,
                 kCalibration, kComponents };
// The component whose object answers no interface but IUnknown (kComponents: none).
inline std::atomic<int> g_bareComponent{kComponents};
// The objects handed out, by component (set by the module as it hands them out).
inline IUnknown* g_handedOut[kComponents] = {};

// A call of a component's method, which no test makes.
inline HRESULT Unexpected() {
  ADD_FAILURE() << "a component's method was called";
  return E_NOTIMPL;
}

// The components, each answering its own interface; a bare one answers only IUnknown.
template <class T, class I>
class ComponentBase : public CComObjectRootEx<CComMultiThreadModel>, public IDispatchImpl<T, I> {
 public:
  BEGIN_COM_MAP(ComponentBase)
    COM_INTERFACE_ENTRY(I)
    COM_INTERFACE_ENTRY2(IDispatch, I)
  END_COM_MAP()
  BEGIN_DISPATCH_MAP(T, I)
  END_DISPATCH_MAP()
};

class FakeSink : public ComponentBase<FakeSink, DIAcquisitionSink> {
 public:
  HRESULT OnReadyToAcquire() override { return Unexpected(); }
  HRESULT OnAcquisitionStarted() override { return Unexpected(); }
};

class FakeGrabber : public ComponentBase<FakeGrabber, DIFrameGrabber> {
 public:
  HRESULT GetFrameLimits(LONG*, LONG*, LONG*, LONG*) override { return Unexpected(); }
  HRESULT GetFrameRate(LONG*) override { return Unexpected(); }
  HRESULT GetFrame(LONG, VARIANT*) override { return Unexpected(); }
  HRESULT WaitForNewFrame() override { return Unexpected(); }
  HRESULT GetFrameBufferSize(LONG*) override { return Unexpected(); }
  HRESULT StartAcquisition() override { return Unexpected(); }
  HRESULT StopAcquisition() override { return Unexpected(); }
  HRESULT IsContinuousAcquisitionRunning(VARIANT_BOOL*) override { return Unexpected(); }
  HRESULT RegisterAcquisitionObject(DIAcquisitionSink*) override { return Unexpected(); }
};

class FakeSwitch : public ComponentBase<FakeSwitch, DISwitch> {
 public:
  HRESULT put_Switch(VARIANT_BOOL) override { return Unexpected(); }
  HRESULT get_Switch(VARIANT_BOOL*) override { return Unexpected(); }
  HRESULT ToggleSwitch(VARIANT_BOOL*) override { return Unexpected(); }
  HRESULT IsSwitchBlocked(VARIANT_BOOL*) override { return Unexpected(); }
};

class FakeLaser : public ComponentBase<FakeLaser, DILaser> {
 public:
  HRESULT put_Intensity(LONG) override { return Unexpected(); }
  HRESULT get_Intensity(LONG*) override { return Unexpected(); }
  HRESULT put_HighLimit(LONG) override { return Unexpected(); }
  HRESULT get_HighLimit(LONG*) override { return Unexpected(); }
  HRESULT put_LowLimit(LONG) override { return Unexpected(); }
  HRESULT get_LowLimit(LONG*) override { return Unexpected(); }
  HRESULT IncreaseIntensity(LONG) override { return Unexpected(); }
  HRESULT DecreaseIntensity(LONG) override { return Unexpected(); }
};

// Answers IUnknown only.
class FakeBare : public CComObjectRootEx<CComMultiThreadModel>, public IUnknown {
 public:
  BEGIN_COM_MAP(FakeBare)
    COM_INTERFACE_ENTRY(IUnknown)
  END_COM_MAP()
};

class FakeFrameGrabberModule : public FakeScannerModule, public DIScannerModuleROZE {
 public:
  BEGIN_COM_MAP(FakeFrameGrabberModule)
    COM_INTERFACE_ENTRY(DIScannerModule)
    COM_INTERFACE_ENTRY(DIScannerModuleROZE)
    COM_INTERFACE_ENTRY2(IDispatch, DIScannerModule)
  END_COM_MAP()

  // IDispatch of both interfaces: not used.
  HRESULT GetTypeInfoCount(UINT*) override { return stubs::Unexpected(__func__); }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return stubs::Unexpected(__func__); }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
    return stubs::Unexpected(__func__);
  }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return stubs::Unexpected(__func__);
  }

  // The frame counter and the calibration are always bare.
  HRESULT GetAcquisitionSink(IUnknown** sink) override { return Make<FakeSink>(kSink, sink); }
  HRESULT GetFrameGrabber(IUnknown** grabber) override {
    return Make<FakeGrabber>(kFrameGrabber, grabber);
  }
  HRESULT GetFrameCounter(IUnknown** counter) override {
    return Make<FakeBare>(kFrameCounter, counter);
  }
  HRESULT GetLaser(IUnknown** laser) override { return Make<FakeLaser>(kLaser, laser); }
  HRESULT GetPowerSwitch(IUnknown** powerSwitch) override {
    return Make<FakeSwitch>(kPowerSwitch, powerSwitch);
  }
  HRESULT GetVideoSwitch(IUnknown** videoSwitch) override {
    return Make<FakeSwitch>(kVideoSwitch, videoSwitch);
  }
  HRESULT GetFOVCalibration(IUnknown** calibration) override {
    return Make<FakeBare>(kCalibration, calibration);
  }

 private:
  // A new component of class C (a bare one for g_bareComponent), recorded in g_handedOut.
  template <class C>
  static HRESULT Make(Component which, IUnknown** out) {
    *out = nullptr;
    HRESULT hr = S_OK;
    if (g_bareComponent == which) {
      CComObject<FakeBare>* bare = nullptr;
      hr = CComObject<FakeBare>::CreateInstance(&bare);
      if (bare) *out = bare->GetUnknown();
    } else {
      CComObject<C>* made = nullptr;
      hr = CComObject<C>::CreateInstance(&made);
      if (made) *out = made->GetUnknown();
    }
    if (*out) (*out)->AddRef();
    g_handedOut[which] = *out;
    return hr;
  }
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
  DWORD m_frameGrabberCookie = 0;
};

// Writes a configuration file whose profile names these classes.
void WriteConfiguration(const CLSID& scannerModule, const CLSID& captureStore,
                        const CLSID& captureImageStore);

}  // namespace fakemodule
