/*
 * Simulates a scanner with its COM objects for the scanner connection's tests. FakeScanner builds
 * one module and one sensor and registers the classes a client can create; from the control a
 * client gets the module, and from there the sensor and the calibration. Scripted calls first go
 * through FakeScanner::Call, which logs them and returns the result a test set, and a failure
 * returns before any state changes. The state lives in FakeScanner, not in the COM objects, under
 * a mutex that Call takes itself, so methods lock it only after Call has returned.
 */
#include "api/QuorinApi/device/tests/support/fakescanner.h"

#include <string>

#include "framework/filers/mfilertagged.h"
#include "framework/filers/mtaggedxmlfiler.h"
#include "framework/scandata/mdeviceinfokeskd.h"
#include "framework/scandata/mdevicemeasurementsettings.h"
#include "platform/com/comobject.h"
#include "platform/com/cpimpl.h"
#include "platform/testing/stubs.h"
#include "scanserver/interfaces/testing/refusingcalibration.h"
#include "scanserver/interfaces/testing/refusingsensor.h"

namespace devicetest {
namespace {

// The control and the lifetick responder get CLSIDs of the fake's own, which the constructor
// registers together with their ProgIDs. The capture run is registered under CLSID_CoMCaptureRun
// instead.
constexpr CLSID kFakeScannerControlClsid = {
    0x1E6B8A31, 0x57C2, 0x4F0D, {0x9A, 0x40, 0x3B, 0x21, 0xC8, 0x7E, 0x55, 0x01}};
constexpr CLSID kFakeLifetickClsid = {
    0x1E6B8A31, 0x57C2, 0x4F0D, {0x9A, 0x40, 0x3B, 0x21, 0xC8, 0x7E, 0x55, 0x02}};

// The digits and the minus sign are ASCII, so widening them one by one is exact: -5 becomes u"-5".
std::u16string Number(long long value) {
  const std::string text = std::to_string(value);
  return std::u16string(text.begin(), text.end());
}

// A null BSTR stands for an empty string in COM, while std::u16string must not be built from a
// null pointer.
std::u16string Text(BSTR text) { return text ? std::u16string(text) : std::u16string(); }

// A new object; the concrete class answers AddRef, Release and QueryInterface unambiguously.
template <class T>
CComPtr<CComObjectNoLock<T>> Make() {
  // The object starts with a count of zero and the CComPtr adds the first reference, so the
  // returned pointer is its only owner.
  CComObjectNoLock<T>* object = nullptr;
  CComObjectNoLock<T>::CreateInstance(&object);
  return CComPtr<CComObjectNoLock<T>>(object);
}

// The IDispatch members for the fakes with dispatch interfaces. The fakes are meant to be called
// through their interface methods, so a late-bound call ends in stubs::Unexpected under the name
// of the member.
#define FAKE_DISPATCH                                                                  \
  HRESULT GetTypeInfoCount(UINT*) override { return stubs::Unexpected(__func__); }       \
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override {                                \
    return stubs::Unexpected(__func__);                                                  \
  }                                                                                      \
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {               \
    return stubs::Unexpected(__func__);                                                  \
  }                                                                                      \
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*)   \
      override {                                                                         \
    return stubs::Unexpected(__func__);                                                  \
  }

// An object of the fake that records its calls with its scanner.
class FakeObject : public CComObjectRootEx<CComMultiThreadModel> {
 public:
  // A plain pointer that owns nothing, so the FakeScanner must outlive calls to the object. It has
  // to be set right after Make, because the methods use it without a check.
  FakeScanner* scanner = nullptr;
};

// A laser profile that consists of its name alone. Create and FinalRelease keep liveProfiles in
// step with the existing objects, so a leaked reference shows as a count that doesn't return to
// its old value.
class FakeLaserProfile : public FakeObject, public DICoMDynamicSettingsProfileKeskD {
 public:
  BEGIN_COM_MAP(FakeLaserProfile)
    COM_INTERFACE_ENTRY(DICoMDynamicSettingsProfileKeskD)
    COM_INTERFACE_ENTRY(IDispatch)
  END_COM_MAP()
  FAKE_DISPATCH

  static CComPtr<IUnknown> Create(FakeScanner* owner, const std::u16string& profileName) {
    auto profile = Make<FakeLaserProfile>();
    // Needed before the last reference can go, because FinalRelease reaches the mutex through this
    // pointer.
    profile->scanner = owner;
    profile->name = profileName;
    std::lock_guard lock(owner->mutex);
    ++owner->liveProfiles;
    return CComPtr<IUnknown>(profile->GetUnknown());
  }
  // Runs when the last reference is released and takes the scanner's mutex, so a profile's last
  // reference should not be dropped while that mutex is held.
  void FinalRelease() {
    std::lock_guard lock(scanner->mutex);
    --scanner->liveProfiles;
  }

  HRESULT get_ProfileName(BSTR* profileName) override {
    if (HRESULT hr = scanner->Call(u"GetProfileName", name); FAILED(hr)) return hr;
    *profileName = SysAllocString(name.c_str());
    return S_OK;
  }
  // Reading the name of another fake profile is itself a logged call: copying from "Dark" logs
  // "GetProfileName Dark" and then "CopyFrom Dark". A null source, or one whose name can't be
  // read, counts as an empty name, and a successful copy then empties this one.
  HRESULT CopyFrom(IUnknown* source) override {
    CComQIPtr<DICoMDynamicSettingsProfileKeskD> other(source);
    CComBSTR otherName;
    if (other) other->get_ProfileName(&otherName);
    if (HRESULT hr = scanner->Call(u"CopyFrom", Text(otherName)); FAILED(hr)) return hr;
    name = Text(otherName);
    return S_OK;
  }
  // Not used by the scanner connections.
  HRESULT put_ProfileName(BSTR) override { return stubs::Unexpected(__func__); }
  HRESULT get_laserPower(DOUBLE*) override { return stubs::Unexpected(__func__); }
  HRESULT put_laserPower(DOUBLE) override { return stubs::Unexpected(__func__); }
  HRESULT get_ExposureTime(DOUBLE*) override { return stubs::Unexpected(__func__); }
  HRESULT put_ExposureTime(DOUBLE) override { return stubs::Unexpected(__func__); }
  HRESULT get_DlpcEnabled(VARIANT_BOOL*) override { return stubs::Unexpected(__func__); }
  HRESULT put_DlpcEnabled(VARIANT_BOOL) override { return stubs::Unexpected(__func__); }

  std::u16string name;
};

// StartupConfig decides whether QueryInterface finds IStartupConfigKeskD. With false its map entry
// carries IID_IUnknown, which is answered before the entries are searched, so a client asking for
// the startup interface gets E_NOINTERFACE although the class implements it.
template <bool StartupConfig>
class FakeFovCalibration : public FakeObject,
                           public RefusingCalibration,
                           public IStartupConfigKeskD {
 public:
  // A request for IID_DICoMFOVCalibration gets the DIQuorinScanner3 pointer, and IDispatch is
  // taken from the same base to keep the conversion unambiguous.
  BEGIN_COM_MAP(FakeFovCalibration)
    COM_INTERFACE_ENTRY_IID(IID_DICoMFOVCalibration, DIQuorinScanner3)
    COM_INTERFACE_ENTRY(DIQuorinScanner3)
    COM_INTERFACE_ENTRY_IID(StartupConfig ? IID_IStartupConfigKeskD : IID_IUnknown,
                            IStartupConfigKeskD)
    COM_INTERFACE_ENTRY2(IDispatch, DIQuorinScanner3)
  END_COM_MAP()
  FAKE_DISPATCH

  HRESULT ConfigKeskD(IUnknown*) override { return stubs::Unexpected(__func__); }
  // The connection reads no fields of view: the calls are recorded and refused.
  HRESULT GetNumberOfChannels(LONG*) override {
    // The result of Call is dropped here, so a failure set with Fail doesn't change the answer.
    scanner->Call(u"GetNumberOfChannels");
    return E_NOTIMPL;
  }
  HRESULT GetPixelFOVLimitsChannel(LONG, double*, double*, double*, double*, double*, double*,
                                   double*, double*) override {
    scanner->Call(u"GetPixelFOVLimitsChannel");
    return E_NOTIMPL;
  }

  HRESULT get_ScannerType(LONG* type) override {
    if (HRESULT hr = scanner->Call(u"GetScannerType"); FAILED(hr)) return hr;
    *type = scanner->scannerType;
    return S_OK;
  }
  // Hands out the XML document together with the name of the class that can read it. Both strings
  // are new and belong to the caller; on a scripted failure neither pointer is written.
  HRESULT GetStartupConfig(BSTR* configuration, BSTR* configurationClass) override {
    if (HRESULT hr = scanner->Call(u"GetStartupConfig"); FAILED(hr)) return hr;
    std::lock_guard lock(scanner->mutex);
    *configuration = SysAllocString(scanner->startupConfig.c_str());
    *configurationClass = SysAllocString(u"MDeviceInfoKeskD");
    return S_OK;
  }
};

class FakeSwitch : public FakeObject, public DISwitch {
 public:
  BEGIN_COM_MAP(FakeSwitch)
    COM_INTERFACE_ENTRY(DISwitch)
    COM_INTERFACE_ENTRY(IDispatch)
  END_COM_MAP()
  FAKE_DISPATCH

  HRESULT put_Switch(VARIANT_BOOL on) override {
    // The argument is logged as 1 for any nonzero value, so VARIANT_TRUE, which is -1, gives
    // "Switch 1".
    if (HRESULT hr = scanner->Call(u"Switch", on ? u"1" : u"0"); FAILED(hr)) return hr;
    std::lock_guard lock(scanner->mutex);
    // Reached only when the call succeeded: a scripted failure of "Switch" leaves triggerOn as it
    // was.
    scanner->triggerOn = on != VARIANT_FALSE;
    return S_OK;
  }
  HRESULT get_Switch(VARIANT_BOOL*) override { return stubs::Unexpected(__func__); }
  HRESULT ToggleSwitch(VARIANT_BOOL*) override { return stubs::Unexpected(__func__); }
  HRESULT IsSwitchBlocked(VARIANT_BOOL*) override { return stubs::Unexpected(__func__); }
};

// Each client creates a capture run of its own, but readyClients is counted in the shared scanner,
// so the number covers all runs together.
class FakeCaptureRun : public FakeObject, public DICaptureRunD {
 public:
  BEGIN_COM_MAP(FakeCaptureRun)
    COM_INTERFACE_ENTRY(DICaptureRunD)
    COM_INTERFACE_ENTRY(IDispatch)
  END_COM_MAP()
  FAKE_DISPATCH

  HRESULT GetCapturedData(IUnknown**) override { return scanner->Call(u"GetCapturedData"); }
  HRESULT ReadyScanner() override {
    if (HRESULT hr = scanner->Call(u"ReadyScanner"); FAILED(hr)) return hr;
    std::lock_guard lock(scanner->mutex);
    ++scanner->readyClients;
    return S_OK;
  }
  // Takes back one successful ReadyScanner. The count is not checked against zero, so it returns
  // to its start only when the calls are paired; a scripted failure leaves the client counted as
  // ready.
  HRESULT FinishScanner() override {
    if (HRESULT hr = scanner->Call(u"FinishScanner"); FAILED(hr)) return hr;
    std::lock_guard lock(scanner->mutex);
    --scanner->readyClients;
    return S_OK;
  }
  // Like Start, Stop and IsRunning, this logs the call and returns the scripted result without
  // writing to the out parameter.
  HRESULT IsReady(VARIANT_BOOL*) override { return scanner->Call(u"IsReady"); }
  HRESULT Start(IUnknown**) override { return scanner->Call(u"Start"); }
  HRESULT Stop(IUnknown*) override { return scanner->Call(u"Stop"); }
  HRESULT IsRunning(VARIANT_BOOL*) override { return scanner->Call(u"IsRunning"); }
};

// Answers IID_Lifetick with its IUnknown and does nothing else. FakeScannerControl::Initialise
// asks for exactly this interface; no scanner is attached, so nothing is logged.
class FakeLifetick : public CComObjectRootEx<CComMultiThreadModel>, public IUnknown {
 public:
  BEGIN_COM_MAP(FakeLifetick)
    COM_INTERFACE_ENTRY_IID(IID_Lifetick, IUnknown)
  END_COM_MAP()
};

}  // namespace

// One object carries all the sensor's interfaces, so a client reaches each of them by
// QueryInterface from the pointer GetScanner returns.
class FakeSensor : public FakeObject,
                   public RefusingKeskDControl,
                   public DICoInfoProvider,
                   public RefusingLaserPower,
                   public RefusingTriggering,
                   public RefusingCapture,
                   public DICoKeskDLaserProfiles {
 public:
  BEGIN_COM_MAP(FakeSensor)
    COM_INTERFACE_ENTRY(DICoKeskDControl)
    COM_INTERFACE_ENTRY(DICoInfoProvider)
    COM_INTERFACE_ENTRY(DICoKeskDstsLaserPower)
    COM_INTERFACE_ENTRY(DICoKeskDstsTriggering)
    COM_INTERFACE_ENTRY(DICoKeskDstsCapture)
    COM_INTERFACE_ENTRY(DICoKeskDLaserProfiles)
    COM_INTERFACE_ENTRY2(IDispatch, DICoKeskDControl)
  END_COM_MAP()
  FAKE_DISPATCH

  HRESULT Connect(BSTR connectionSettings) override {
    // The settings become part of the log entry, so a test can check what was sent. A refused
    // Connect leaves sensorConnected unchanged, and IsConnected reports accordingly.
    if (HRESULT hr = scanner->Call(u"Connect", Text(connectionSettings)); FAILED(hr)) return hr;
    std::lock_guard lock(scanner->mutex);
    scanner->sensorConnected = true;
    return S_OK;
  }
  HRESULT Disconnect() override {
    if (HRESULT hr = scanner->Call(u"Disconnect"); FAILED(hr)) return hr;
    std::lock_guard lock(scanner->mutex);
    scanner->sensorConnected = false;
    return S_OK;
  }
  HRESULT IsConnected(VARIANT_BOOL* connected) override {
    if (HRESULT hr = scanner->Call(u"IsConnected"); FAILED(hr)) return hr;
    std::lock_guard lock(scanner->mutex);
    *connected = scanner->sensorConnected ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  // Only the class name of the settings is logged, not their content.
  HRESULT ApplySettings(BSTR, BSTR settingsClass) override {
    return scanner->Call(u"ApplySettings", Text(settingsClass));
  }
  // The connection never asks for the key list: the call is recorded and refused.
  HRESULT EnumInfoKeys(BSTR*) override {
    scanner->Call(u"EnumInfoKeys");
    return E_NOTIMPL;
  }
  // The key "sensorType" is answered from its own field before the map is searched, so an entry of
  // that name in info would have no effect. Other keys come from info, and an unknown one gives
  // E_INVALIDARG. VariantCopy clears its target first, so the caller must pass an initialised
  // VARIANT.
  HRESULT GetInfo(BSTR key, VARIANT* value) override {
    if (HRESULT hr = scanner->Call(u"GetInfo", Text(key)); FAILED(hr)) return hr;
    std::lock_guard lock(scanner->mutex);
    if (Text(key) == u"sensorType") return VariantCopy(value, &scanner->sensorType);
    const auto it = scanner->info.find(Text(key));
    if (it == scanner->info.end()) return E_INVALIDARG;
    return VariantCopy(value, &it->second);
  }
  HRESULT GetLaserPower(USHORT*) override { return stubs::Unexpected(__func__); }
  HRESULT SetLaserPower(USHORT) override { return stubs::Unexpected(__func__); }
  // Works like the trigger switch: logs "LaserOn 1" or "LaserOn 0" and changes laserOn only on
  // success.
  HRESULT LaserOn(VARIANT_BOOL on) override {
    if (HRESULT hr = scanner->Call(u"LaserOn", on ? u"1" : u"0"); FAILED(hr)) return hr;
    std::lock_guard lock(scanner->mutex);
    scanner->laserOn = on != VARIANT_FALSE;
    return S_OK;
  }
  HRESULT SetTriggerSkipPulseCount(USHORT count) override {
    return scanner->Call(u"SetTriggerSkipPulseCount", Number(count));
  }
  HRESULT GetLaserEnabled(VARIANT_BOOL*) override { return stubs::Unexpected(__func__); }
  HRESULT SetTriggering(VARIANT_BOOL) override { return stubs::Unexpected(__func__); }
  HRESULT GetTriggering(VARIANT_BOOL*) override { return stubs::Unexpected(__func__); }
  HRESULT GetFrameRate(DOUBLE* framesPerSecond) override {
    if (HRESULT hr = scanner->Call(u"GetFrameRate"); FAILED(hr)) return hr;
    std::lock_guard lock(scanner->mutex);
    *framesPerSecond = scanner->frameRate;
    return S_OK;
  }
  HRESULT SetIntegrationLines(USHORT) override { return stubs::Unexpected(__func__); }
  HRESULT GetIntegrationLines(USHORT*) override { return stubs::Unexpected(__func__); }
  // The first argument is ignored, so the same list of profiles is counted whatever the caller
  // passes; GetProfile treats it likewise.
  HRESULT GetNumProfiles(BSTR, USHORT* count) override {
    if (HRESULT hr = scanner->Call(u"GetNumProfiles"); FAILED(hr)) return hr;
    std::lock_guard lock(scanner->mutex);
    *count = static_cast<USHORT>(scanner->profiles.size());
    return S_OK;
  }
  HRESULT GetProfile(BSTR, USHORT index, IUnknown** profile) override {
    if (HRESULT hr = scanner->Call(u"GetProfile", Number(index)); FAILED(hr)) return hr;
    std::u16string name;
    {
      // The name is copied inside this scope and the lock released at its end, because
      // FakeLaserProfile::Create takes the same mutex.
      std::lock_guard lock(scanner->mutex);
      // Valid indexes run from 0 to size - 1. With two profiles, index 2 is logged as "GetProfile
      // 2" and then refused.
      if (index >= scanner->profiles.size()) return E_INVALIDARG;
      name = scanner->profiles[index];
    }
    // QueryInterface gives the caller a reference of its own before the temporary pointer drops
    // the first one, so the profile survives this line.
    return FakeLaserProfile::Create(scanner, name).QueryInterface(profile);
  }
  // The new profile has an empty name. CopyFrom is how it gets another, since put_ProfileName
  // counts as unexpected.
  HRESULT CreateLaserProfile(IUnknown** profile) override {
    if (HRESULT hr = scanner->Call(u"CreateLaserProfile"); FAILED(hr)) return hr;
    return FakeLaserProfile::Create(scanner, u"").QueryInterface(profile);
  }
  // The name is read through the profile's own interface, so "GetProfileName" precedes
  // "ApplyLaserProfile" in the log when a fake profile is passed. An object that is no profile is
  // applied under an empty name.
  HRESULT ApplyLaserProfile(IUnknown* profile) override {
    CComQIPtr<DICoMDynamicSettingsProfileKeskD> applied(profile);
    CComBSTR name;
    if (applied) applied->get_ProfileName(&name);
    if (HRESULT hr = scanner->Call(u"ApplyLaserProfile", Text(name)); FAILED(hr)) return hr;
    std::lock_guard lock(scanner->mutex);
    scanner->appliedProfile = Text(name);
    return S_OK;
  }
};

// Gives access to the sensor and the calibration, and is also the source of the asynchronous error
// events: FireSpontaneousError sends them to the sinks connected here.
class FakeScannerModule : public FakeObject,
                          public DICoMScannerModuleKeskD,
                          public DIScannerModule,
                          public IConnectionPointContainerImpl<FakeScannerModule>,
                          public IConnectionPointImpl<FakeScannerModule,
                                                      &DIID__DIAsynchronousErrorSource> {
 public:
  BEGIN_COM_MAP(FakeScannerModule)
    COM_INTERFACE_ENTRY(DICoMScannerModuleKeskD)
    COM_INTERFACE_ENTRY(DIScannerModule)
    COM_INTERFACE_ENTRY(IConnectionPointContainer)
    COM_INTERFACE_ENTRY2(IDispatch, DICoMScannerModuleKeskD)
  END_COM_MAP()
  BEGIN_CONNECTION_POINT_MAP(FakeScannerModule)
    CONNECTION_POINT_ENTRY(DIID__DIAsynchronousErrorSource)
  END_CONNECTION_POINT_MAP()
  FAKE_DISPATCH

  HRESULT GetScanner(IUnknown** sensor) override {
    if (HRESULT hr = scanner->Call(u"GetScanner"); FAILED(hr)) return hr;
    // Returns the same sensor at each call with a new reference, so separate clients see one
    // connection state.
    return scanner->Sensor()->GetUnknown()->QueryInterface(IID_IUnknown,
                                                          reinterpret_cast<void**>(sensor));
  }
  HRESULT GetLaser(IUnknown**) override { return stubs::Unexpected(__func__); }
  HRESULT GetPowerSwitch(IUnknown**) override { return stubs::Unexpected(__func__); }
  HRESULT GetFrameCounter(IUnknown**) override { return stubs::Unexpected(__func__); }
  HRESULT GetProfiles(DICoMSettingsProfile**) override { return stubs::Unexpected(__func__); }
  // Creates a new calibration object for each call. The flag answersStartupConfig is read at that
  // moment, so changing it affects later calls but not calibrations already handed out.
  HRESULT GetFOVCalibration(IUnknown** calibration) override {
    if (HRESULT hr = scanner->Call(u"GetFOVCalibration"); FAILED(hr)) return hr;
    bool startup = false;
    {
      std::lock_guard lock(scanner->mutex);
      startup = scanner->answersStartupConfig;
    }
    if (startup) {
      auto made = Make<FakeFovCalibration<true>>();
      made->scanner = scanner;
      return made.QueryInterface(calibration);
    }
    auto made = Make<FakeFovCalibration<false>>();
    made->scanner = scanner;
    return made.QueryInterface(calibration);
  }
  HRESULT SetReflectionFilterEnabled(VARIANT_BOOL enabled) override {
    return scanner->Call(u"SetReflectionFilterEnabled", enabled ? u"1" : u"0");
  }
  HRESULT SetImageClipping(enumImageClipping clipping) override {
    return scanner->Call(u"SetImageClipping", Number(clipping));
  }
  // The settings text is left out of the log; a test sees only that the call was made.
  HRESULT SetProcessingSettings(BSTR) override { return scanner->Call(u"SetProcessingSettings"); }
  // The service's acquisition members, which the connection does not call.
  HRESULT StartAcquisition() override { return stubs::Unexpected(__func__); }
  HRESULT StopAcquisition() override { return stubs::Unexpected(__func__); }
  HRESULT put_CaptureStore(IUnknown*) override { return stubs::Unexpected(__func__); }
  HRESULT put_CaptureImageStore(IUnknown*) override { return stubs::Unexpected(__func__); }
  HRESULT Initialize(LONGLONG) override { return stubs::Unexpected(__func__); }
  HRESULT GetTriggerSwitch(IUnknown**) override { return stubs::Unexpected(__func__); }
  HRESULT Uninitialize() override { return stubs::Unexpected(__func__); }
  HRESULT get_CaptureStore(IUnknown**) override { return stubs::Unexpected(__func__); }
  HRESULT get_CaptureImageStore(IUnknown**) override { return stubs::Unexpected(__func__); }
  HRESULT GetCalibration(IUnknown**) override { return stubs::Unexpected(__func__); }
  HRESULT IsReflectionFilterEnabled(VARIANT_BOOL*) override { return stubs::Unexpected(__func__); }
  HRESULT SetProcessingSettingsHack(VARIANT_BOOL, int) override {
    return stubs::Unexpected(__func__);
  }

  // The control hands this switch out too, so all clients work on one object. FakeScanner sets it
  // when it is built and releases it when it is destroyed.
  CComPtr<DISwitch> triggerSwitch;
};

namespace {

// The object a client creates first. It keeps no state of its own, so several controls of one
// FakeScanner lead to the same module.
class FakeScannerControl : public FakeObject, public DIScannerControlD, public DIScannerService {
 public:
  BEGIN_COM_MAP(FakeScannerControl)
    COM_INTERFACE_ENTRY(DIScannerControlD)
    COM_INTERFACE_ENTRY(DIScannerService)
    COM_INTERFACE_ENTRY2(IDispatch, DIScannerControlD)
  END_COM_MAP()
  FAKE_DISPATCH

  HRESULT GetScannerModule(IUnknown** module) override {
    if (HRESULT hr = scanner->Call(u"GetScannerModule"); FAILED(hr)) return hr;
    *module = nullptr;
    std::lock_guard lock(scanner->mutex);
    // A scanner without a module reports success with a null pointer, so a client has to check the
    // pointer as well as the HRESULT. A scripted failure returns earlier and leaves the pointer
    // unwritten.
    if (!scanner->scannerModule) return S_OK;
    return scanner->Module()->GetUnknown()->QueryInterface(IID_IUnknown,
                                                          reinterpret_cast<void**>(module));
  }
  HRESULT GetTriggerSwitch(IUnknown** triggerSwitch) override {
    if (HRESULT hr = scanner->Call(u"GetTriggerSwitch"); FAILED(hr)) return hr;
    // Goes straight to the module's switch without looking at scannerModule, so the switch is
    // available even when the module is reported as absent.
    return scanner->Module()->triggerSwitch.QueryInterface(triggerSwitch);
  }
  // The responder is checked before Call. A null one, or one that doesn't answer IID_Lifetick,
  // gives E_NOINTERFACE with no log entry, so a logged "Initialise" proves that a usable responder
  // was passed.
  HRESULT Initialise(IUnknown* responder) override {
    CComPtr<IUnknown> lifetick;
    if (!responder || FAILED(responder->QueryInterface(IID_Lifetick,
                                                       reinterpret_cast<void**>(&lifetick)))) {
      return E_NOINTERFACE;
    }
    return scanner->Call(u"Initialise");
  }
};

// Makes a factory that ties each new object to its scanner before the client sees it; T must have
// the scanner field of FakeObject. QueryInterface adds the client's reference, and if it fails the
// object is freed with the local pointer.
template <class T>
Maker MakerOf(FakeScanner* owner) {
  return [owner](REFIID riid, void** object) {
    auto made = Make<T>();
    made->scanner = owner;
    return made->QueryInterface(riid, object);
  };
}

}  // namespace

// The module, the switch and the sensor are built and linked first, because an object created
// through a registered class relies on them at once.
FakeScanner::FakeScanner() {
  auto module = Make<FakeScannerModule>();
  module->scanner = this;
  auto triggerSwitch = Make<FakeSwitch>();
  triggerSwitch->scanner = this;
  module->triggerSwitch = triggerSwitch;
  auto sensor = Make<FakeSensor>();
  sensor->scanner = this;
  m_module = module;
  m_sensor = sensor;
  m_held[0] = module->GetUnknown();
  m_held[1] = sensor->GetUnknown();
  // From here on clients can create objects. The control and the capture run are offered as local
  // servers and the responder in-process, so a client must ask for the matching context.
  m_classes[0] = std::make_unique<ClassRegistration>(
      kFakeScannerControlClsid, MakerOf<FakeScannerControl>(this), kScannerControlProgId,
      CLSCTX_LOCAL_SERVER);
  m_classes[1] = std::make_unique<ClassRegistration>(
      CLSID_CoMCaptureRun, MakerOf<FakeCaptureRun>(this), kCaptureRunProgId, CLSCTX_LOCAL_SERVER);
  m_classes[2] = std::make_unique<ClassRegistration>(
      kFakeLifetickClsid,
      [](REFIID riid, void** object) { return Make<FakeLifetick>()->QueryInterface(riid, object); },
      kLifetickResponderProgId, CLSCTX_INPROC_SERVER);

  // The startup document is written from a default MDeviceInfoKeskD by its own Write, so its
  // format follows that class. The text is complete only after Write, when GetDocument fetches it.
  MOutFilerTaggedXml writer(_T("MFilerTaggedXml"));
  MFilerTagged filer(nullptr, &writer);
  MDeviceInfoKeskD().Write(filer, _T("MDeviceInfoKeskD"));
  MString document;
  writer.GetDocument(&document);
  startupConfig = static_cast<const TCHAR*>(document);
  // The values GetInfo returns by default: a string for product_hw_ver and ULONGs for the rest.
  // The buildver entries pack two numbers, one in the upper and one in the lower 16 bits: (3u <<
  // 16) | 5000u is 196608 + 5000 = 201608.
  info = {{u"serialNo", CComVariant(ULONG{4711})},
          {u"product_hw_ver", CComVariant(u"HW-3")},
          {u"manifDate", CComVariant(ULONG{20230415})},
          {u"fpga_id", CComVariant(ULONG{99})},
          {u"fpga_buildver", CComVariant(ULONG{(2u << 16) | 5u})},
          {u"fpga_bilddate", CComVariant(ULONG{20220102})},
          {u"driver_buildver", CComVariant(ULONG{(1u << 16) | 7u})},
          {u"driver_builddate", CComVariant(ULONG{20210304})},
          {u"server_buildver", CComVariant(ULONG{(3u << 16) | 5000u})},
          {u"server_builddate", CComVariant(ULONG{20200506})}};
}

FakeScanner::~FakeScanner() {
  // The registrations go first, so that no new object can be created with a pointer to a scanner
  // that is being destroyed.
  for (auto& registration : m_classes) registration.reset();
  // The module gives up its switch here, even if a client still holds the module.
  m_module->triggerSwitch.Release();
}

// The key is the bare call name without its argument, so Fail(u"Connect", hr) hits Connect with
// any settings. It stays in force until replaced; setting S_OK makes the call succeed again.
void FakeScanner::Fail(const std::u16string& call, HRESULT hr) {
  std::lock_guard lock(mutex);
  m_failures[call] = hr;
}

// The call is logged before its result is looked up, so failed calls appear too.
// Call(u"GetProfile", u"2") logs "GetProfile 2" but looks for a failure under "GetProfile".
HRESULT FakeScanner::Call(const std::u16string& call, const std::u16string& argument) {
  std::lock_guard lock(mutex);
  m_calls.push_back(argument.empty() ? call : call + u" " + argument);
  const auto it = m_failures.find(call);
  return it == m_failures.end() ? S_OK : it->second;
}

std::vector<std::u16string> FakeScanner::Calls() {
  std::lock_guard lock(mutex);
  return m_calls;
}

// Clears the log alone; scripted failures and the scanner's state stay.
void FakeScanner::ClearCalls() {
  std::lock_guard lock(mutex);
  m_calls.clear();
}

// Searching backwards from position 0 finds a match only at the start of an entry. The prefix
// "GetProfile" therefore also counts "GetProfileName Dark", whereas "GetProfile " with a trailing
// space does not.
size_t FakeScanner::CountCalls(const std::u16string& prefix) {
  std::lock_guard lock(mutex);
  size_t count = 0;
  for (const std::u16string& call : m_calls) count += call.rfind(prefix, 0) == 0;
  return count;
}

// The variant takes its own copy of the text, so the caller keeps and frees document.
HRESULT FakeScanner::FireSpontaneousError(BSTR document) {
  CComVariant argument(document);
  return m_module->FireDispatch(DISPID_OnSpontaneousError, {argument});
}

// Counts the sinks connected to the module's error events, so a test can see whether a client has
// unsubscribed.
size_t FakeScanner::Subscribers() { return m_module->Sinks().size(); }

// Writes default facet settings the way the constructor writes the startup document, as valid
// input for a test that needs no particular values.
MString MeasurementSettingsDocument() {
  MOutFilerTaggedXml writer(_T("MFilerTaggedXml"));
  MFilerTagged filer(nullptr, &writer);
  MScanningMeasurementFacetSettings().Write(filer, _T("ScanningMeasurementFacetSettings"));
  MString document;
  writer.GetDocument(&document);
  return document;
}

}  // namespace devicetest
