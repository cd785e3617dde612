/*
 * Owns the scanner module, its two capture stores and the watchdog over clients, and counts who
 * still needs them. AcquireInstance builds the instance for the first holder and ReleaseInstance
 * destroys it with the last. In between, Initialise loads the profile and creates the components;
 * the component getters raise NotInitialised until that has succeeded. RefReady and RefReady2 keep
 * separate counts but share m_holds, which decides when acquisition starts and stops. One
 * recursive lock covers the instance, its initialisation and the counts, and the watchdog's
 * callbacks stop trying for it once they are told to abort.
 */
#include "scanserver/QuorinScannerServiceNimba35/control/mscannercontrolsingleton.h"

#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

#include "framework/core/flowlog.h"
#include "framework/core/merror.h"
#include "framework/core/merrorcom.h"
#include "framework/core/mexception.h"
#include "framework/core/mlogger.h"
#include "framework/core/tracing.h"
#include "framework/filers/mfilertagged.h"
#include "framework/filers/mregistryfiler.h"
#include "framework/filers/mtaggedasciifiler.h"
#include "framework/filers/mtaggedasciifilerseq.h"
#include "platform/com/objbase.h"
#include "platform/files/path.h"
#include "platform/sync/wait.h"
#include "scanserver/QuorinScannerServiceNimba35/capture/ccomcaptureimagestore.h"
#include "scanserver/QuorinScannerServiceNimba35/capture/ccomcapturestore.h"
#include "scanserver/QuorinScannerServiceNimba35/capture/servicelog.h"
#include "scanserver/QuorinScannerServiceNimba35/capture/storeremoval.h"

FLOW_CLASS(MScannerControlSingleton);

namespace {

const TCHAR kSingletonClass[] = _T("MScannerControlSingleton");
constexpr DWORD kWatchdogPeriodMs = 1000;
constexpr LONG kWatchdogThreshold = 5;
const char16_t kScannerModuleProgId[] = u"Quorin.KeskDscanner.ScannerModuleKeskD.3";
const TCHAR kProfileGroup[] = _T("Scanner Profile");

MString DefaultConfigurationFileName() {
  return MString(_T("C:\\Program Files\\Quorin\\")) + kScannerServiceKey +
         _T("\\Configuration\\ScannerService.cfg");
}

// The line-scanner module's class, when its ProgID is registered.
bool ScannerModuleClass(CLSID* clsid) {
  return SUCCEEDED(CLSIDFromProgID(kScannerModuleProgId, clsid));
}

[[noreturn]] void RaiseFile(const TCHAR* method, const TCHAR* error, const MString& fileName) {
  MError raised(kSingletonClass, method, error);
  raised.AddParameter(_T("fileName"), fileName);
  throw MException(raised);
}

// Both are read and changed under GetLock(). The count is the number of AcquireInstance calls not
// yet released, and g_instance is set while it is above zero.
MScannerControlSingleton* g_instance = nullptr;
LONG g_instanceCount = 0;
MScannerControlSingleton::ServiceModuleHooks g_hooks;
// Guards the shutdown hook for the watchdog's callback, which must not wait for the singleton
// lock: the lock's holder may be stopping the watchdog.
std::mutex g_shutdownHookLock;

[[noreturn]] void Raise(const TCHAR* method, const TCHAR* error) {
  throw MException(MError(kSingletonClass, method, error));
}

// The COM failure becomes the first entry of the chain and the singleton's error is added after
// it, so the report keeps the HRESULT as well as the step that failed.
[[noreturn]] void RaiseCall(const TCHAR* method, const TCHAR* error, HRESULT hr, IUnknown* callee) {
  MException chain{MErrorCom(hr, callee)};
  chain.Add(MError(kSingletonClass, method, error));
  throw chain;
}

void Check(HRESULT hr, const TCHAR* method, const TCHAR* error, IUnknown* callee) {
  if (FAILED(hr)) RaiseCall(method, error, hr, callee);
}

// The singleton lock, for a callback of the watchdog: it must not wait for the lock, whose
// holder may be stopping the watchdog, so it tries every 100 ms until abortEvent is set; not
// owned after an abort.
std::unique_lock<std::recursive_mutex> LockUnlessAborted(HANDLE abortEvent) {
  for (;;) {
    // The abort is tested before the lock, so it wins even when the lock happens to be free.
    if (WaitForSingleObject(abortEvent, 0) == WAIT_OBJECT_0) return {};
    std::unique_lock<std::recursive_mutex> lock(MScannerControlSingleton::GetLock(),
                                                std::try_to_lock);
    if (lock.owns_lock()) return lock;
    // Serves as the pause between tries and wakes early on an abort. The result is not looked at
    // because the loop tests the event again, which needs an event that stays signalled after a
    // wait.
    WaitForSingleObject(abortEvent, 100);
  }
}

// The module's component queried for I; error when there is none or it does not answer I.
template <class I>
CComPtr<I> Queried(IUnknown* component, const TCHAR* method, const TCHAR* error) {
  // A null component counts as E_NOINTERFACE, so a getter that succeeds without giving an object
  // ends in the same error as one whose object lacks I.
  CComPtr<I> queried;
  Check(component ? component->QueryInterface(QuorinInterfaceId<I>::iid,
                                              reinterpret_cast<void**>(&queried))
                  : E_NOINTERFACE,
        method, error, nullptr);
  return queried;
}

}  // namespace

std::recursive_mutex& MScannerControlSingleton::GetLock() {
  // A function-local static outlives the instance, so ReleaseInstance can delete the instance
  // while holding the lock. It is recursive because Release calls ReleaseInstance, which calls
  // Cleanup, and all three take it.
  static std::recursive_mutex lock;
  return lock;
}

MScannerControlSingleton* MScannerControlSingleton::AcquireInstance() {
  std::lock_guard<std::recursive_mutex> lock(GetLock());
  if (!g_instance) g_instance = new MScannerControlSingleton();
  // Counted only after construction has succeeded, so a constructor that throws leaves no count
  // behind.
  ++g_instanceCount;
  return g_instance;
}

void MScannerControlSingleton::ReleaseInstance() {
  std::lock_guard<std::recursive_mutex> lock(GetLock());
  if (g_instanceCount <= 0) Raise(_T("ReleaseInstance"), _T("MismatchedRelease"));
  // With two holders the first release takes the count from 2 to 1 and returns here; the second
  // takes it to 0 and destroys the instance.
  if (--g_instanceCount > 0) return;
  MScannerControlSingleton* instance = g_instance;
  // Cleared before the teardown, so IsInitialised and the watchdog's callback no longer take this
  // object for the current one, and the next AcquireInstance builds a new one.
  g_instance = nullptr;
  instance->Cleanup();
  delete instance;
}

void MScannerControlSingleton::Release(ILifetick* lifetick) {
  std::lock_guard<std::recursive_mutex> lock(GetLock());
  if (this != g_instance) Raise(_T("Release"), _T("BadInstance"));
  // Must come before ReleaseInstance, which may delete this object together with m_watchdog. No
  // member may be touched after that call.
  if (lifetick) m_watchdog->RemoveServer(lifetick);
  ReleaseInstance();
}

MScannerControlSingleton::MScannerControlSingleton()
    : m_watchdog(std::make_unique<MServerShutdownWatchdog>(
          kWatchdogPeriodMs, kWatchdogThreshold,
          [this](HANDLE abort) { return OnLastServerDisappeared(abort); },
          [this](ILifetick* lifetick, HANDLE abort) { OnClientGone(lifetick, abort); },
          g_hooks.crashHandler)) {
  // Started in the constructor body, when the members already exist, because the callbacks use
  // them through this.
  m_watchdog->Start();
}

// Stopped while the members are still alive. ReleaseInstance holds the singleton lock at this
// point, which is why the callbacks poll for that lock instead of blocking on it.
MScannerControlSingleton::~MScannerControlSingleton() { m_watchdog->Stop(); }

void MScannerControlSingleton::Initialise(ILifetick* lifetick) {
  // Comes before the early return below, so every client that brings a lifetick is registered
  // although the scanner is set up only once.
  if (lifetick) m_watchdog->AddServer(lifetick);
  std::lock_guard<std::recursive_mutex> lock(GetLock());
  if (m_initialised) return;
  try {
    if (g_hooks.initialise) g_hooks.initialise();
    // These class identifiers must be in place before LoadConfiguration, which passes the current
    // profile to the read and writes it out when the file cannot be opened. The module's
    // identifier is set only if its ProgID is registered.
    m_profile.SetCaptureStore(MGuid(CLSID_CoMCaptureStore));
    m_profile.SetCaptureImageStore(MGuid(CLSID_CoMCaptureImageStore));
    CLSID module;
    if (ScannerModuleClass(&module)) m_profile.SetScannerModule(MGuid(module));
    LoadConfiguration();
    CreateContainedObjects();
    m_initialised = true;
  } catch (const MException& chain) {
    // Takes down whatever was created before the failure. m_initialised stays false, so a later
    // Initialise goes through all the steps again.
    Cleanup();
    MException raised(chain);
    raised.Add(MError(kSingletonClass, _T("Initialise"), _T("")));
    throw raised;
  }
}

// Releases the components and runs the uninitialise hook. It copes with a partial setup, since a
// module that was never created is skipped. It is reached from a failed Initialise, from the last
// release and from the watchdog.
void MScannerControlSingleton::Cleanup() {
  std::lock_guard<std::recursive_mutex> lock(GetLock());
  // The module was given both stores by CreateContainedObjects, so it is shut down before the
  // references to them are released.
  if (m_scannerModule) m_scannerModule->Uninitialize();
  m_captureStore.Release();
  m_captureImageStore.Release();
  m_scannerModule.Release();
  m_initialised = false;
  // From here on nothing depends on whether the scanner was initialised: the hook runs at each
  // Cleanup, so it can run twice for one instance, once from the watchdog and again at the last
  // release.
  if (!g_hooks.uninitialise) return;
  FLOW_METHOD(MScannerControlSingleton, "Cleanup");
  // An error of the hook is dropped here. If it got out, it would replace the error that
  // Initialise is about to report and would keep ReleaseInstance from deleting the instance.
  try {
    g_hooks.uninitialise();
  } catch (const MException&) {
    FLOW_DISMISSED();
  }
}

bool MScannerControlSingleton::IsInitialised() {
  std::lock_guard<std::recursive_mutex> lock(GetLock());
  return this == g_instance && m_initialised;
}

MString MScannerControlSingleton::GetConfigurationFileName() {
  MLoggerScope scope(&GetServiceLogger(), _T("MScannerControlSingleton::GetConfigurationFileName()"),
                     _T(__FILE__), __LINE__);
  IInFilerTaggedRegistry registry(MString(kScannerServiceKey) + _T("\\") + kConfigurationSubKey);
  registry.SetRootKey(1);
  MString fileName;
  const MString fallback = DefaultConfigurationFileName();
  // The fallback is passed to the read and also returned when the read reports failure, so the
  // caller gets a file name either way; the failure is only logged as a warning.
  if (!registry.ReadString(kConfigurationFileValue, &fileName, fallback)) {
    MLogRecord record(MLogWarning);
    record.SetFile(_T(__FILE__));
    record.SetLine(__LINE__);
    record.SetLocation(_T("MScannerControlSingleton::GetConfigurationFileName()"));
    record.SetMessage(MString(_T("The registry value \"")) + kConfigurationFileValue +
                      _T("\" could not be read."));
    record.SetAction(_T("The default file name ") + fallback + _T(" is assumed."));
    GetServiceLogger().Log(record);
    return fallback;
  }
  return fileName;
}

void MScannerControlSingleton::LoadConfiguration() {
  MLoggerScope scope(&GetServiceLogger(), _T("MScannerControlSingleton::LoadConfiguration()"),
                     _T(__FILE__), __LINE__);
  const MString fileName = GetConfigurationFileName();
  const std::string path =
      platform::MapPath(std::basic_string_view<TCHAR>(fileName, fileName.GetLength()));
  // Opened only to find out whether it can be read, and closed at once; the reader below is given
  // the file by name.
  if (std::FILE* file = std::fopen(path.c_str(), "r")) {
    std::fclose(file);
    IInFilerTaggedAsciiSeq reader(fileName);
    MFilerTagged filer(&reader, nullptr);
    // Kept so that a failed read, which may already have changed some values, can be undone before
    // the error is raised.
    const MScannerProfile current = m_profile;
    if (!m_profile.Read(filer, kProfileGroup, current)) {
      m_profile = current;
      RaiseFile(_T("LoadConfiguration"), _T("Read"), fileName);
    }
    return;
  }
  LogServiceError(_T(__FILE__), __LINE__, _T("MScannerControlSingleton::LoadConfiguration()"),
                  _T("The file ") + fileName + _T(" could not be opened."));
  // Writes the profile as it stands, so the next start finds a file with the class identifiers set
  // in Initialise.
  SaveConfiguration();
}

void MScannerControlSingleton::SaveConfiguration() {
  const MString fileName = GetConfigurationFileName();
  // The result is kept outside the block so that the filer and the writer are destroyed before a
  // failure is raised.
  bool written = false;
  {
    IOutFilerTaggedAscii writer(fileName);
    MFilerTagged filer(nullptr, &writer);
    written = m_profile.Write(filer, kProfileGroup);
  }
  if (!written) RaiseFile(_T("SaveConfiguration"), _T("Write"), fileName);
}

// The stores are created below through their C++ classes, whatever the profile names. A profile
// with another identifier for either is therefore refused with that identifier in the error,
// instead of being silently ignored. The scanner module has no entry because its class does come
// from the profile.
void MScannerControlSingleton::CheckAllowedClasses() {
  const struct {
    const MGuid& id;
    bool allowed;
  } classes[] = {
      {m_profile.GetCaptureStore(), m_profile.GetCaptureStore() == MGuid(CLSID_CoMCaptureStore)},
      {m_profile.GetCaptureImageStore(),
       m_profile.GetCaptureImageStore() == MGuid(CLSID_CoMCaptureImageStore)}};
  for (const auto& entry : classes) {
    if (entry.allowed) continue;
    MError raised(kSingletonClass, _T("CreateContainedObjects"), _T("ClassNotAllowed"));
    raised.AddParameter(_T("clsid"), entry.id.ToString());
    throw MException(raised);
  }
}

// Creates the stores, then the module, hands the stores to the module and initialises it last. A
// failing step raises and leaves the earlier objects in the members, where the Cleanup in
// Initialise releases them.
void MScannerControlSingleton::CreateContainedObjects() {
  const TCHAR* method = _T("CreateContainedObjects");
  CheckAllowedClasses();
  Check(CCoMCaptureStore::CreateInstance(&m_captureStore), method, _T("CreateCaptureStore"), nullptr);
  Check(CCoMCaptureImageStore::CreateInstance(&m_captureImageStore), method,
        _T("CreateCaptureImageStore"), nullptr);
  HRESULT hr = CoCreateInstance(m_profile.GetScannerModule().GetGuid(), nullptr, CLSCTX_ALL,
                                IID_DIScannerModule, reinterpret_cast<void**>(&m_scannerModule));
  // Built by hand instead of through Check, because the error also carries the class identifier
  // that could not be created.
  if (FAILED(hr)) {
    MException chain{MErrorCom(hr, nullptr)};
    MError raised(kSingletonClass, method, _T("CreateScannerModule"));
    raised.AddParameter(_T("clsid"), m_profile.GetScannerModule().ToString());
    chain.Add(raised);
    throw chain;
  }
  // Both stores go to the module through the same interface, DICaptureStoreD, and before the
  // module's Initialize call.
  CComPtr<IUnknown> store;
  m_captureStore->QueryInterface(IID_DICaptureStoreD, reinterpret_cast<void**>(&store));
  Check(m_scannerModule->put_CaptureStore(store), method, _T("PutCaptureStore"), m_scannerModule);
  CComPtr<IUnknown> imageStore;
  m_captureImageStore->QueryInterface(IID_DICaptureStoreD, reinterpret_cast<void**>(&imageStore));
  Check(m_scannerModule->put_CaptureImageStore(imageStore), method, _T("PutCaptureImageStore"),
        m_scannerModule);
  // The pointer goes through an unsigned type first, so a 32-bit address is widened with zeros:
  // 0x80001000 stays 0x80001000 and does not turn negative.
  const LONGLONG flowLogger = static_cast<LONGLONG>(reinterpret_cast<std::uintptr_t>(
      MFlowLogger::GetInstance()));
  Check(m_scannerModule->Initialize(flowLogger), method, _T("Initialize"), m_scannerModule);
}

void MScannerControlSingleton::CheckInitialised(const TCHAR* method) {
  if (!m_initialised) Raise(method, _T("NotInitialised"));
}

// The first hold starts acquisition. The count goes up only after a successful start, so a failed
// one leaves m_holds at 0 and the next caller tries again. Callers hold the lock.
void MScannerControlSingleton::AddHold(const TCHAR* method) {
  if (m_holds == 0) {
    Check(m_scannerModule->StartAcquisition(), method, _T("StartAcquisition"), m_scannerModule);
  }
  ++m_holds;
}

void MScannerControlSingleton::DropHold(const TCHAR* method) {
  // The count has already dropped when StopAcquisition fails: the caller sees the error, but its
  // hold is gone. With one RefReady and one RefReady2 open, m_holds goes from 2 to 1 without a
  // stop and from 1 to 0 with one.
  if (--m_holds == 0) {
    Check(m_scannerModule->StopAcquisition(), method, _T("StopAcquisition"), m_scannerModule);
  }
}

void MScannerControlSingleton::RefReady() {
  std::lock_guard<std::recursive_mutex> lock(GetLock());
  CheckInitialised(_T("RefReady"));
  // Taken before the ready count is raised, so a failed start leaves both counts unchanged.
  AddHold(_T("RefReady"));
  ++m_readyCount;
}

void MScannerControlSingleton::ReleaseReady() {
  std::lock_guard<std::recursive_mutex> lock(GetLock());
  CheckInitialised(_T("ReleaseReady"));
  // A surplus release is ignored without an error, unlike in ReleaseReady2. Without this test it
  // would drop a hold that belongs to a RefReady2 caller.
  if (m_readyCount <= 0) return;
  --m_readyCount;
  DropHold(_T("ReleaseReady"));
}

// Returns the index of the start the caller has joined, to be given back to ReleaseReady2. The
// last entry of m_starts is shared while it has holders; once it is 0, the next call opens a new
// entry. Two calls on an empty list give [2] and both return 0; after two releases the list is
// [0], and the next call makes it [0, 1] and returns 1.
LONG MScannerControlSingleton::RefReady2() {
  std::lock_guard<std::recursive_mutex> lock(GetLock());
  CheckInitialised(_T("RefReady2"));
  const bool newStart = m_starts.empty() || m_starts.back() == 0;
  // Keeps the index within a LONG: the last entry that can be added has index 0x7FFFFFFE.
  if (newStart && m_starts.size() >= 0x7FFFFFFF) Raise(_T("RefReady2"), _T("Overflow"));
  // Comes before m_starts is changed, so a failed StartAcquisition leaves no entry without a hold.
  AddHold(_T("RefReady2"));
  if (newStart) m_starts.push_back(0);
  ++m_starts.back();
  return static_cast<LONG>(m_starts.size() - 1);
}

void MScannerControlSingleton::ReleaseReady2(LONG start) {
  std::lock_guard<std::recursive_mutex> lock(GetLock());
  CheckInitialised(_T("ReleaseReady2"));
  if (start < 0 || static_cast<size_t>(start) >= m_starts.size()) {
    Raise(_T("ReleaseReady2"), _T("NoSuchCaptureID"));
  }
  // An entry at 0 is finished and is never joined again, because RefReady2 only counts up the last
  // entry and opens a new one when that is 0. Entries are not erased here, so the indexes already
  // handed out stay valid.
  if (m_starts[start] == 0) Raise(_T("ReleaseReady2"), _T("MismatchedRelease"));
  --m_starts[start];
  DropHold(_T("ReleaseReady2"));
}

LONG MScannerControlSingleton::GetReadyCount() {
  std::lock_guard<std::recursive_mutex> lock(GetLock());
  return m_readyCount;
}

LONG MScannerControlSingleton::GetNumStartHolders() {
  std::lock_guard<std::recursive_mutex> lock(GetLock());
  LONG holders = 0;
  // Finished starts add 0, so [0, 2] gives 2.
  for (LONG n : m_starts) holders += n;
  return holders;
}

CComPtr<IUnknown> MScannerControlSingleton::GetScannerModule() {
  CheckInitialised(_T("GetScannerModule"));
  CComPtr<IUnknown> module;
  m_scannerModule->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&module));
  return module;
}

CComPtr<DICoMCaptureStore> MScannerControlSingleton::GetCaptureStore() {
  CheckInitialised(_T("GetCaptureStore"));
  return m_captureStore;
}

CComPtr<DICoMCaptureImageStore> MScannerControlSingleton::GetCaptureImageStore() {
  CheckInitialised(_T("GetCaptureImageStore"));
  return m_captureImageStore;
}

CComPtr<IUnknown> MScannerControlSingleton::GetTriggerSwitch() {
  CheckInitialised(_T("GetTriggerSwitch"));
  CComPtr<IUnknown> triggerSwitch;
  Check(m_scannerModule->GetTriggerSwitch(&triggerSwitch), _T("GetTriggerSwitch"),
        _T("GetTriggerSwitch"), m_scannerModule);
  return triggerSwitch;
}

// Returns null only when the module answers E_NOINTERFACE, which callers take as a module of the
// other kind. Any other failure is raised, so a broken call is not mistaken for a missing
// interface.
CComPtr<DIScannerModuleROZE> MScannerControlSingleton::QueryFrameGrabberModule(
    const TCHAR* method) {
  CComPtr<DIScannerModuleROZE> module;
  const HRESULT hr = m_scannerModule->QueryInterface(IID_DIScannerModuleROZE,
                                                     reinterpret_cast<void**>(&module));
  if (hr != E_NOINTERFACE) Check(hr, method, _T("QueryScannerModuleROZE"), nullptr);
  return module;
}

// The getter is passed as a member pointer and yields an IUnknown, which is then queried for I.
// The two steps have separate error names, so a report shows which of them failed.
template <class I>
CComPtr<I> MScannerControlSingleton::FrameGrabberComponent(
    DIScannerModuleROZE* module, const TCHAR* method,
    HRESULT (DIScannerModuleROZE::*getter)(IUnknown**), const TCHAR* error,
    const TCHAR* queryError) {
  CComPtr<IUnknown> component;
  Check((module->*getter)(&component), method, error, module);
  return Queried<I>(component, method, queryError);
}

// Fetches a component that both kinds of module offer. DIScannerModuleROZE is tried first and
// DICoMScannerModuleKeskD only when that interface is absent; a module with neither raises
// QueryScannerModules. Each kind has its own getter and error name in getters, while queryError is
// shared.
template <class I>
CComPtr<I> MScannerControlSingleton::Component(const TCHAR* method,
                                               const ComponentGetters& getters) {
  CheckInitialised(method);
  if (CComPtr<DIScannerModuleROZE> frameGrabber = QueryFrameGrabberModule(method)) {
    return FrameGrabberComponent<I>(frameGrabber, method, getters.roze, getters.rozeError,
                                    getters.queryError);
  }
  CComPtr<DICoMScannerModuleKeskD> keskD;
  Check(m_scannerModule->QueryInterface(IID_DICoMScannerModuleKeskD,
                                        reinterpret_cast<void**>(&keskD)),
        method, _T("QueryScannerModules"), nullptr);
  CComPtr<IUnknown> component;
  Check((keskD.p->*getters.keskD)(&component), method, getters.keskDError, keskD);
  return Queried<I>(component, method, getters.queryError);
}

CComPtr<DIFrameCounter> MScannerControlSingleton::GetFrameCounter() {
  return Component<DIFrameCounter>(
      _T("GetFrameCounter"),
      {&DIScannerModuleROZE::GetFrameCounter, _T("GetFrameCounterROZE"),
       &DICoMScannerModuleKeskD::GetFrameCounter, _T("GetFrameCounterKeskD"),
       _T("QueryFrameCounter")});
}

CComPtr<DILaser> MScannerControlSingleton::GetLaser() {
  return Component<DILaser>(_T("GetLaser"),
                            {&DIScannerModuleROZE::GetLaser, _T("GetLaserROZE"),
                             &DICoMScannerModuleKeskD::GetLaser, _T("GetLaserKeskD"),
                             _T("QueryLaser")});
}

CComPtr<DISwitch> MScannerControlSingleton::GetPowerSwitch() {
  // The query's error has the laser's name.
  return Component<DISwitch>(_T("GetPowerSwitch"),
                             {&DIScannerModuleROZE::GetPowerSwitch, _T("GetPowerSwitchROZE"),
                              &DICoMScannerModuleKeskD::GetPowerSwitch, _T("GetPowerSwitchKeskD"),
                              _T("QueryLaser")});
}

CComPtr<DICoMFOVCalibration> MScannerControlSingleton::GetFOVCalibration() {
  return Component<DICoMFOVCalibration>(
      _T("GetFOVCalibration"),
      {&DIScannerModuleROZE::GetFOVCalibration, _T("GetCalibrationROZE"),
       &DICoMScannerModuleKeskD::GetFOVCalibration, _T("GetCalibrationKeskD"),
       _T("QueryCalibration")});
}

CComPtr<DIFrameGrabber> MScannerControlSingleton::GetFrameGrabber() {
  const TCHAR* method = _T("GetFrameGrabber");
  CheckInitialised(method);
  CComPtr<DIScannerModuleROZE> module = QueryFrameGrabberModule(method);
  // A module without this interface has no frame grabber to give, which is not an error: the COM
  // method then returns S_OK with a null pointer.
  if (!module) return nullptr;
  return FrameGrabberComponent<DIFrameGrabber>(module, method,
                                               &DIScannerModuleROZE::GetFrameGrabber,
                                               _T("GetFrameGrabber"), _T("QueryFrameGrabber"));
}

CComPtr<DISwitch> MScannerControlSingleton::GetVideoSwitch() {
  const TCHAR* method = _T("GetVideoSwitch");
  CheckInitialised(method);
  CComPtr<DIScannerModuleROZE> module = QueryFrameGrabberModule(method);
  // Unlike in GetFrameGrabber, a module without the interface is an error here.
  if (!module) Raise(method, _T("QueryScannerModuleROZE"));
  return FrameGrabberComponent<DISwitch>(module, method, &DIScannerModuleROZE::GetVideoSwitch,
                                         _T("GetVideoSwitch"), _T("QueryVideoSwitch"));
}

CComPtr<DIAcquisitionSink> MScannerControlSingleton::GetAcquisitionSink() {
  const TCHAR* method = _T("GetAcquisitionSink");
  CheckInitialised(method);
  CComPtr<DIScannerModuleROZE> module = QueryFrameGrabberModule(method);
  if (!module) Raise(method, _T("QueryScannerModuleROZE"));
  return FrameGrabberComponent<DIAcquisitionSink>(module, method,
                                                  &DIScannerModuleROZE::GetAcquisitionSink,
                                                  _T("GetAcquisitionSink"),
                                                  _T("QueryAcquisitionSink"));
}

LONG MScannerControlSingleton::GetImageListCount() {
  CheckInitialised(_T("GetImageListCount"));
  Raise(_T("GetImageListCount"), _T("NotImplemented"));
}

// Shuts the scanner down and then calls the shutdown hook. An abort while waiting for the lock
// skips the cleanup but not the hook.
LONG MScannerControlSingleton::OnLastServerDisappeared(HANDLE abortEvent) {
  {
    std::unique_lock<std::recursive_mutex> lock = LockUnlessAborted(abortEvent);
    // Cleanup is left out when this is no longer the current instance or nothing is initialised.
    if (lock.owns_lock() && g_instance == this && m_initialised) Cleanup();
  }
  std::function<void()> shutdown;
  {
    // The hook is copied under its own lock and called after that lock is released, so it does not
    // run while the lock is held.
    std::lock_guard<std::mutex> lock(g_shutdownHookLock);
    shutdown = g_hooks.shutdown;
  }
  if (shutdown) shutdown();
  return 0;
}

void MScannerControlSingleton::OnClientGone(ILifetick* lifetick, HANDLE abortEvent) {
  // The references taken here keep the stores alive after the singleton lock is released, even if
  // Cleanup drops the members in the meantime.
  CComPtr<ICaptureStoreRemoval> stores[2];
  {
    std::unique_lock<std::recursive_mutex> lock = LockUnlessAborted(abortEvent);
    // After an abort, or with no initialised scanner, the runs of the lost client are left alone.
    if (!lock.owns_lock() || !m_initialised) return;
    IUnknown* owned[2] = {m_captureStore, m_captureImageStore};
    for (int i = 0; i < 2; ++i) {
      if (owned[i]) {
        owned[i]->QueryInterface(IID_ICaptureStoreRemoval, reinterpret_cast<void**>(&stores[i]));
      }
    }
  }
  // The stores call the runs, which call back into this object.
  for (CComPtr<ICaptureStoreRemoval>& store : stores) {
    if (store) store->DropRunsOf(lifetick);
  }
}

void MScannerControlSingleton::SetServiceModuleHooks(ServiceModuleHooks hooks) {
  // Both locks are needed: the initialise, uninitialise and crash hooks are read under the
  // singleton lock, the shutdown hook under its own. The singleton lock is taken first; code that
  // holds the hook lock must not wait for it.
  std::lock_guard<std::recursive_mutex> lock(GetLock());
  std::lock_guard<std::mutex> hookLock(g_shutdownHookLock);
  g_hooks = std::move(hooks);
}
