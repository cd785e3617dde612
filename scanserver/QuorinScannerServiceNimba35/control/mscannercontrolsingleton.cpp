#include "scanserver/QuorinScannerServiceNimba35/control/mscannercontrolsingleton.h"

#include <chrono>
#include <thread>

#include "framework/core/flowlog.h"
#include "framework/core/merror.h"
#include "framework/core/merrorcom.h"
#include "framework/core/mexception.h"
#include "platform/com/objbase.h"
#include "platform/sync/wait.h"
#include "scanserver/QuorinScannerServiceNimba35/capture/ccomcapturestore.h"

namespace {

const TCHAR kClass[] = _T("MScannerControlSingleton");
constexpr DWORD kWatchdogPeriodMs = 1000;
constexpr LONG kWatchdogThreshold = 5;
const char16_t kScannerModuleProgId[] = u"Quorin.KeskDscanner.ScannerModuleKeskD.3";

MScannerControlSingleton* g_instance = nullptr;
LONG g_instanceCount = 0;
std::function<void()> g_shutdownHandler;

[[noreturn]] void Raise(const TCHAR* method, const TCHAR* error) {
  throw MException(MError(kClass, method, error));
}

[[noreturn]] void RaiseCall(const TCHAR* method, const TCHAR* error, HRESULT hr, IUnknown* callee) {
  MException chain{MErrorCom(hr, callee)};
  chain.Add(MError(kClass, method, error));
  throw chain;
}

void Check(HRESULT hr, const TCHAR* method, const TCHAR* error, IUnknown* callee) {
  if (FAILED(hr)) RaiseCall(method, error, hr, callee);
}

}  // namespace

std::recursive_mutex& MScannerControlSingleton::GetLock() {
  static std::recursive_mutex lock;
  return lock;
}

MScannerControlSingleton* MScannerControlSingleton::AcquireInstance() {
  std::lock_guard<std::recursive_mutex> lock(GetLock());
  if (!g_instance) g_instance = new MScannerControlSingleton();
  ++g_instanceCount;
  return g_instance;
}

void MScannerControlSingleton::ReleaseInstance() {
  std::lock_guard<std::recursive_mutex> lock(GetLock());
  if (g_instanceCount <= 0) Raise(_T("ReleaseInstance"), _T("MismatchedRelease"));
  if (--g_instanceCount > 0) return;
  MScannerControlSingleton* instance = g_instance;
  g_instance = nullptr;
  instance->Cleanup();
  delete instance;
}

void MScannerControlSingleton::Release(ILifetick* lifetick) {
  std::lock_guard<std::recursive_mutex> lock(GetLock());
  if (this != g_instance) Raise(_T("Release"), _T("BadInstance"));
  if (lifetick) m_watchdog->RemoveServer(lifetick);
  ReleaseInstance();
}

MScannerControlSingleton::MScannerControlSingleton()
    : m_watchdog(std::make_unique<MServerShutdownWatchdog>(
          kWatchdogPeriodMs, kWatchdogThreshold,
          [this](HANDLE abort) { return OnLastServerDisappeared(abort); }, nullptr)) {
  m_watchdog->Start();
}

MScannerControlSingleton::~MScannerControlSingleton() { m_watchdog->Stop(); }

void MScannerControlSingleton::Initialise(ILifetick* lifetick) {
  if (lifetick) m_watchdog->AddServer(lifetick);
  std::lock_guard<std::recursive_mutex> lock(GetLock());
  if (m_initialised) return;
  try {
    CreateContainedObjects();
    m_initialised = true;
  } catch (const MException& chain) {
    Cleanup();
    MException raised(chain);
    raised.Add(MError(kClass, _T("Initialise"), _T("")));
    throw raised;
  }
}

void MScannerControlSingleton::Cleanup() {
  std::lock_guard<std::recursive_mutex> lock(GetLock());
  if (m_scannerModule) m_scannerModule->Uninitialize();
  m_captureStore.Release();
  m_scannerModule.Release();
  m_initialised = false;
}

bool MScannerControlSingleton::IsInitialised() {
  std::lock_guard<std::recursive_mutex> lock(GetLock());
  return this == g_instance && m_initialised;
}

void MScannerControlSingleton::CreateContainedObjects() {
  const TCHAR* method = _T("CreateContainedObjects");
  Check(CCoMCaptureStore::CreateInstance(&m_captureStore), method, _T("CreateCaptureStore"), nullptr);
  CLSID clsid;
  HRESULT hr = CLSIDFromProgID(kScannerModuleProgId, &clsid);
  if (SUCCEEDED(hr)) {
    hr = CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_DIScannerModule,
                          reinterpret_cast<void**>(&m_scannerModule));
  }
  Check(hr, method, _T("CreateScannerModule"), nullptr);
  CComPtr<IUnknown> store;
  m_captureStore->QueryInterface(IID_DICaptureStoreD, reinterpret_cast<void**>(&store));
  Check(m_scannerModule->put_CaptureStore(store), method, _T("PutCaptureStore"), m_scannerModule);
  const LONGLONG flowLogger = static_cast<LONGLONG>(reinterpret_cast<std::uintptr_t>(
      MFlowLogger::GetInstance()));
  Check(m_scannerModule->Initialize(flowLogger), method, _T("Initialize"), m_scannerModule);
}

void MScannerControlSingleton::CheckInitialised(const TCHAR* method) {
  if (!m_initialised) Raise(method, _T("NotInitialised"));
}

void MScannerControlSingleton::RefReady() {
  std::lock_guard<std::recursive_mutex> lock(GetLock());
  CheckInitialised(_T("RefReady"));
  if (m_readyCount == 0) {
    Check(m_scannerModule->StartAcquisition(), _T("RefReady"), _T("StartAcquisition"),
          m_scannerModule);
  }
  ++m_readyCount;
}

void MScannerControlSingleton::ReleaseReady() {
  std::lock_guard<std::recursive_mutex> lock(GetLock());
  CheckInitialised(_T("ReleaseReady"));
  if (m_readyCount <= 0) return;
  if (--m_readyCount == 0) {
    Check(m_scannerModule->StopAcquisition(), _T("ReleaseReady"), _T("StopAcquisition"),
          m_scannerModule);
  }
}

LONG MScannerControlSingleton::RefReady2() {
  std::lock_guard<std::recursive_mutex> lock(GetLock());
  CheckInitialised(_T("RefReady2"));
  if (m_starts.empty() || m_starts.back() == 0) {
    if (m_starts.size() >= 0x7FFFFFFF) Raise(_T("RefReady2"), _T("Overflow"));
    Check(m_scannerModule->StartAcquisition(), _T("RefReady2"), _T("StartAcquisition"),
          m_scannerModule);
    m_starts.push_back(0);
  }
  ++m_starts.back();
  return static_cast<LONG>(m_starts.size() - 1);
}

void MScannerControlSingleton::ReleaseReady2(LONG start) {
  std::lock_guard<std::recursive_mutex> lock(GetLock());
  CheckInitialised(_T("ReleaseReady2"));
  if (start < 0 || static_cast<size_t>(start) >= m_starts.size()) {
    Raise(_T("ReleaseReady2"), _T("NoSuchCaptureID"));
  }
  if (m_starts[start] == 0) Raise(_T("ReleaseReady2"), _T("MismatchedRelease"));
  if (--m_starts[start] == 0 && static_cast<size_t>(start) == m_starts.size() - 1) {
    Check(m_scannerModule->StopAcquisition(), _T("ReleaseReady2"), _T("StopAcquisition"),
          m_scannerModule);
  }
}

LONG MScannerControlSingleton::GetReadyCount() {
  std::lock_guard<std::recursive_mutex> lock(GetLock());
  return m_readyCount;
}

LONG MScannerControlSingleton::GetNumStartHolders() {
  std::lock_guard<std::recursive_mutex> lock(GetLock());
  LONG holders = 0;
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

CComPtr<IUnknown> MScannerControlSingleton::GetTriggerSwitch() {
  CheckInitialised(_T("GetTriggerSwitch"));
  CComPtr<IUnknown> triggerSwitch;
  Check(m_scannerModule->GetTriggerSwitch(&triggerSwitch), _T("GetTriggerSwitch"),
        _T("GetTriggerSwitch"), m_scannerModule);
  return triggerSwitch;
}

CComPtr<IUnknown> MScannerControlSingleton::KeskDComponent(
    const TCHAR* method, const TCHAR* error, HRESULT (DICoMScannerModuleKeskD::*getter)(IUnknown**)) {
  CheckInitialised(method);
  CComPtr<DICoMScannerModuleKeskD> keskD;
  Check(m_scannerModule->QueryInterface(IID_DICoMScannerModuleKeskD, reinterpret_cast<void**>(&keskD)),
        method, _T("QueryScannerModules"), nullptr);
  CComPtr<IUnknown> component;
  Check((keskD.p->*getter)(&component), method, error, keskD);
  return component;
}

CComPtr<DIFrameCounter> MScannerControlSingleton::GetFrameCounter() {
  CComPtr<IUnknown> component = KeskDComponent(_T("GetFrameCounter"), _T("GetFrameCounterKeskD"),
                                               &DICoMScannerModuleKeskD::GetFrameCounter);
  CComPtr<DIFrameCounter> counter;
  Check(component ? component->QueryInterface(IID_DIFrameCounter, reinterpret_cast<void**>(&counter))
                  : E_NOINTERFACE,
        _T("GetFrameCounter"), _T("QueryFrameCounter"), nullptr);
  return counter;
}

CComPtr<IUnknown> MScannerControlSingleton::GetLaser() {
  return KeskDComponent(_T("GetLaser"), _T("GetLaserKeskD"), &DICoMScannerModuleKeskD::GetLaser);
}

CComPtr<IUnknown> MScannerControlSingleton::GetPowerSwitch() {
  return KeskDComponent(_T("GetPowerSwitch"), _T("GetPowerSwitchKeskD"),
                        &DICoMScannerModuleKeskD::GetPowerSwitch);
}

CComPtr<IUnknown> MScannerControlSingleton::GetFOVCalibration() {
  return KeskDComponent(_T("GetFOVCalibration"), _T("GetCalibrationKeskD"),
                        &DICoMScannerModuleKeskD::GetFOVCalibration);
}

LONG MScannerControlSingleton::OnLastServerDisappeared(HANDLE abortEvent) {
  for (;;) {
    if (WaitForSingleObject(abortEvent, 0) == WAIT_OBJECT_0) break;
    std::unique_lock<std::recursive_mutex> lock(GetLock(), std::try_to_lock);
    if (!lock.owns_lock()) {
      WaitForSingleObject(abortEvent, 100);
      continue;
    }
    if (g_instance == this && m_initialised) Cleanup();
    break;
  }
  if (g_shutdownHandler) g_shutdownHandler();
  return 0;
}

void MScannerControlSingleton::SetShutdownHandler(std::function<void()> handler) {
  std::lock_guard<std::recursive_mutex> lock(GetLock());
  g_shutdownHandler = std::move(handler);
}
