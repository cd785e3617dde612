#include "platform/com/module.h"

#include <unistd.h>

#include <algorithm>
#include <utility>

#include "platform/resources/module.h"

namespace {

struct Modules {
  std::mutex lock;
  std::vector<CAtlModule*> list;
};

// Every module of the process; lives to process exit, as a module may go after exit began.
Modules& AllModules() {
  static auto* modules = new Modules;
  return *modules;
}

// On the main thread, gone when it ends (it calls exit, or returns from main): before any static
// object of the process is destroyed, every module lets go of its class objects, so that what
// they hold (a singleton's object, and what that holds) is released while every module's state
// lives. Other threads that make one (their first thread-local of this library) do nothing.
class ExitWatch {
 public:
  ExitWatch() : m_mainThread(gettid() == getpid()) {}
  ~ExitWatch() {
    if (!m_mainThread) return;
    std::vector<CAtlModule*> modules;
    {
      std::lock_guard<std::mutex> lock(AllModules().lock);
      modules = AllModules().list;
    }
    for (CAtlModule* module : modules) module->ReleaseClassObjects();
  }
  bool Watching() const { return m_mainThread; }

 private:
  bool m_mainThread;
};
thread_local ExitWatch t_exitWatch;
// Made on the thread that loads the platform: the main thread at start-up.
[[maybe_unused]] const bool g_exitWatched = t_exitWatch.Watching();

}  // namespace

CAtlModule::CAtlModule(const void* anchor, REGSAM registryView)
    : anchor_(anchor), registryView_(registryView) {
  std::lock_guard<std::mutex> lock(AllModules().lock);
  AllModules().list.push_back(this);
}

CAtlModule::~CAtlModule() {
  {
    std::lock_guard<std::mutex> lock(AllModules().lock);
    std::vector<CAtlModule*>& list = AllModules().list;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
  }
  ReleaseClassObjects();
}

void CAtlModule::ReleaseClassObjects() {
  std::vector<CachedClassObject> released;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    released.swap(classObjects_);
  }
  for (auto& cached : released) cached.object->Release();
}

LONG CAtlModule::Lock() { return locks_.fetch_add(1) + 1; }

LONG CAtlModule::Unlock() {
  LONG count = locks_.fetch_sub(1) - 1;
  if (count == 0) {
    std::function<void()> action;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      action = onLastUnlock_;
    }
    if (action) action();
  }
  return count;
}

void CAtlModule::SetOnLastUnlock(std::function<void()> action) {
  std::lock_guard<std::mutex> lock(mutex_);
  onLastUnlock_ = std::move(action);
}

void CAtlModule::AddObjectEntry(const platform::ObjectMapEntry& entry) {
  std::lock_guard<std::mutex> lock(mutex_);
  entries_.push_back(entry);
}

void CAtlModule::AddRegistrationStep(HRESULT (*step)(BOOL)) {
  std::lock_guard<std::mutex> lock(mutex_);
  steps_.push_back(step);
}

HRESULT CAtlModule::GetClassObject(REFCLSID clsid, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto& cached : classObjects_) {
    if (cached.clsid == clsid) return cached.object->QueryInterface(riid, ppv);
  }
  for (const auto& entry : entries_) {
    if (*entry.clsid != clsid) continue;
    IUnknown* object = nullptr;
    HRESULT hr = entry.createClassObject(IID_IUnknown, reinterpret_cast<void**>(&object));
    if (FAILED(hr)) return hr;
    classObjects_.push_back({clsid, object});
    return object->QueryInterface(riid, ppv);
  }
  return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT CAtlModule::RegisterServer(ServerKind kind) {
  registering_ = kind;
  for (auto step : steps_) {
    HRESULT hr = step(TRUE);
    if (FAILED(hr)) return hr;
  }
  for (const auto& entry : entries_) {
    HRESULT hr = entry.updateRegistry(TRUE);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

HRESULT CAtlModule::UnregisterServer(ServerKind kind) {
  registering_ = kind;
  HRESULT first = S_OK;
  for (const auto& entry : entries_) {
    HRESULT hr = entry.updateRegistry(FALSE);
    if (FAILED(hr) && SUCCEEDED(first)) first = hr;
  }
  for (auto it = steps_.rbegin(); it != steps_.rend(); ++it) {
    HRESULT hr = (*it)(FALSE);
    if (FAILED(hr) && SUCCEEDED(first)) first = hr;
  }
  return first;
}

std::u16string CAtlModule::ModulePath() const {
  HMODULE module = nullptr;
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                              GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          static_cast<LPCWSTR>(anchor_), &module)) {
    return {};
  }
  std::u16string path(1024, u'\0');
  for (;;) {
    DWORD n = GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return {};
    if (n < path.size()) {
      path.resize(n);
      return path;
    }
    path.resize(path.size() * 2);
  }
}
