// A stand-in scanner service for the calibration object's reload: the scanner control class
// under its ProgID, which hands out a scanner module that records the dispids invoked on its
// DIScannerModule and whose GetScanner gives the sensor object the test sets; and a current
// scanner module that counts ConfigureScanner.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "platform/com/coclass.h"
#include "platform/com/objbase.h"
#include "platform/com/registrar.h"
#include "platform/testing/stubs.h"
#include "scanserver/interfaces/keskdscanner.h"
#include "scanserver/KeskDscanner/support/keskdinprocess.h"
#include "scanserver/interfaces/scannerservice.h"

namespace objtest {

// One instance serves the whole process, handed out by every FakeControl through Module(). Its
// invoked list and its sensor therefore carry over from one test to the next unless a test resets
// them.
class FakeModule : public CComObjectRootEx<CComMultiThreadModel>,
                   public stubs::NoTypeInfo<DICoMScannerModuleKeskD> {
 public:
  // Its DIScannerModule is the same dispatch pointer: only invocations by dispid reach it.
  BEGIN_COM_MAP(FakeModule)
    COM_INTERFACE_ENTRY(DICoMScannerModuleKeskD)
    COM_INTERFACE_ENTRY_IID(IID_DIScannerModule, DICoMScannerModuleKeskD)
  END_COM_MAP()

  HRESULT Invoke(DISPID dispid, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                 UINT*) override {
    invoked.push_back(dispid);
    return S_OK;
  }
  // Follows the COM rule for returned pointers: the caller gets a reference of its own to release.
  // With no sensor set it stores null and answers E_FAIL.
  HRESULT GetScanner(IUnknown** scanner) override {
    *scanner = sensor;
    if (sensor) sensor->AddRef();
    return sensor ? S_OK : E_FAIL;
  }
  HRESULT GetFOVCalibration(IUnknown**) override { return stubs::Unexpected(__func__); }
  HRESULT GetLaser(IUnknown**) override { return stubs::Unexpected(__func__); }
  HRESULT GetPowerSwitch(IUnknown**) override { return stubs::Unexpected(__func__); }
  HRESULT GetFrameCounter(IUnknown**) override { return stubs::Unexpected(__func__); }
  HRESULT GetProfiles(DICoMSettingsProfile**) override { return stubs::Unexpected(__func__); }

  std::vector<DISPID> invoked;
  // Borrowed, with no reference held here. The test must keep the object alive while this points
  // at it, and clear it before letting the object go.
  IUnknown* sensor = nullptr;
};

class FakeControl : public CComObjectRootEx<CComMultiThreadModel>,
                    public stubs::NoTypeInfo<DIScannerControlD> {
 public:
  BEGIN_COM_MAP(FakeControl)
    COM_INTERFACE_ENTRY(DIScannerControlD)
  END_COM_MAP()
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return stubs::Unexpected(__func__);
  }
  // QueryInterface adds the caller's reference, so the shared module is returned like a freshly
  // made object.
  HRESULT GetScannerModule(IUnknown** module) override {
    return Module()->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(module));
  }
  HRESULT GetTriggerSwitch(IUnknown**) override { return stubs::Unexpected(__func__); }

  static FakeModule* Module() {
    // The function-local static is made on first use, once even when several threads ask together.
    static CComObjectNoLock<FakeModule>* module = [] {
      CComObjectNoLock<FakeModule>* made = nullptr;
      CComObjectNoLock<FakeModule>::CreateInstance(&made);
      // CreateInstance leaves the count at zero. This reference is never given back, so callers'
      // releases cannot destroy the shared module.
      made->AddRef();
      return made;
    }();
    return module;
  }
};

class ControlFactory : public CComObjectRootEx<CComMultiThreadModel>, public IClassFactory {
 public:
  BEGIN_COM_MAP(ControlFactory)
    COM_INTERFACE_ENTRY(IClassFactory)
  END_COM_MAP()
  HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object) override {
    if (outer) return CLASS_E_NOAGGREGATION;
    // Each activation makes a new control, but all of them lead to the same module, which is how a
    // test sees what the driver did through its own control.
    return CComCreator<CComObject<FakeControl>>::CreateInstance(nullptr, riid, object);
  }
  HRESULT LockServer(BOOL) override { return S_OK; }
};

// Serves the scanner control ProgID while it lives.
class ScannerService {
 public:
  ScannerService() {
    CComObjectNoLock<ControlFactory>* factory = nullptr;
    CComObjectNoLock<ControlFactory>::CreateInstance(&factory);
    // The new factory has no references yet. This one keeps it alive through the registration;
    // afterwards the class table's own reference does, until the cookie is revoked.
    CComPtr<IUnknown> held(factory->GetUnknown());
    CoRegisterClassObject(kClsid, held, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER,
                          REGCLS_MULTIPLEUSE, &m_cookie);
    // Ties the ProgID to kClsid, so that a lookup by name ends at the factory registered above.
    platform::ClassRegistration entry{&kClsid, kScannerControlProgId, nullptr, u"Test class",
                                      u"free"};
    platform::RegisterClassEntries(entry, platform::ThisModule(),
                                   platform::ServerKind::InprocServer);
  }
  ~ScannerService() { CoRevokeClassObject(m_cookie); }
  // A copy would share the cookie and revoke the same registration twice.
  ScannerService(const ScannerService&) = delete;
  ScannerService& operator=(const ScannerService&) = delete;

 private:
  static constexpr CLSID kClsid = {
      0x3C1D51E2, 0x6B0A, 0x4F7D, {0x9E, 0x21, 0x5A, 0x70, 0x13, 0x8C, 0x44, 0x9B}};
  DWORD m_cookie = 0;
};

// Installed as the process's current scanner module while it lives; records what the sensor
// device object hands it, and gives it the calibration object the test sets.
class CurrentModule : public IScannerModuleKeskD {
 public:
  CurrentModule() { CurrentScannerModule::Register(this); }
  // Waits until no CurrentScannerModule use of this object is left. Destroying it on a thread that
  // still holds such a use would never return.
  ~CurrentModule() { CurrentScannerModule::Unregister(this); }
  void ConfigureScanner() override { ++configured; }
  void PostConnectInitialize(ULONG serialNumber) override {
    postConnectSerial = static_cast<LONG>(serialNumber);
  }
  HRESULT GetFOVCalibration(IUnknown** result) override {
    *result = calibration;
    if (calibration) calibration->AddRef();
    return calibration ? S_OK : E_FAIL;
  }
  void SetLaserIntensityState(LONG intensity, LONG channelMask) override {
    Record("SetLaserIntensityState(" + std::to_string(intensity) + "," + std::to_string(channelMask) + ")");
  }
  void SetExposureTimeState(USHORT lines, LONG channelMask) override {
    exposureLines = lines;
    Record("SetExposureTimeState(" + std::to_string(lines) + "," + std::to_string(channelMask) + ")");
  }
  void SetDLPCEnabledState(bool enabled) override { dlpcEnabled = enabled; }
  // The call is recorded before the mask is judged, so refused masks show up too: 3 adds
  // "SetChannelModeState(3)" and returns false, while 7 returns true.
  bool SetChannelModeState(LONG channelMask) override {
    Record("SetChannelModeState(" + std::to_string(channelMask) + ")");
    return channelMask == 1 || channelMask == 2 || channelMask == 4 || channelMask == 7;
  }
  void SetProcessingSettings(bool filter, int recovery) override {
    Record("SetProcessingSettings(" + std::to_string(filter ? 1 : 0) + "," + std::to_string(recovery) + ")");
  }
  void SignalReloadHardwareSettings() override { ++reloads; }
  LONG GetActiveLaserScannerType() const override { return laserScannerType; }

  // The calls of the state recorders and of SetProcessingSettings, in order.
  std::vector<std::string> Calls() {
    // Returns a copy made under the lock, so a test can walk it while other threads go on
    // recording.
    std::lock_guard lock(m_mutex);
    return m_calls;
  }
  std::atomic<int> configured{0};
  // Starts at -1, as exposureLines does, to tell "not called yet" from a value of 0. These members
  // are atomic because tests may read them while another thread calls in.
  std::atomic<LONG> postConnectSerial{-1};
  std::atomic<int> exposureLines{-1};
  std::atomic<bool> dlpcEnabled{false};
  std::atomic<int> reloads{0};
  LONG laserScannerType = -1;
  // Borrowed like FakeModule::sensor: whoever sets it keeps the object alive.
  IUnknown* calibration = nullptr;

 private:
  void Record(const std::string& call) {
    std::lock_guard lock(m_mutex);
    m_calls.push_back(call);
  }
  std::mutex m_mutex;
  std::vector<std::string> m_calls;
};

}  // namespace objtest
