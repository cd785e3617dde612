// The module: the lock count of one binary (each shared library and executable has its own)
// and the object map of the classes it serves.
//
// Every live object made by CComObject<T> and every IClassFactory::LockServer(TRUE) holds a
// lock; DllCanUnloadNow answers S_OK when the count is zero. `platform::ThisModule()` is the
// module of the binary that calls it (the function and its object are hidden from other
// binaries, so each shared library keeps its own).
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/com/unknown.h"
#include "platform/registry/registry.h"

namespace platform {

// Where a module's classes are registered to be served from (the %MODULETYPE% key).
enum class ServerKind { InprocServer, LocalServer };

struct ObjectMapEntry {
  const CLSID* clsid;
  // Makes a new class object for the class, answering riid.
  HRESULT (*createClassObject)(REFIID riid, void** ppv);
  // Writes (TRUE) or removes (FALSE) the class's registry entries.
  HRESULT (*updateRegistry)(BOOL bRegister);
};

}  // namespace platform

class CAtlModule {
 public:
  using ServerKind = platform::ServerKind;

  // `anchor` is any address inside the module's binary; it names the module's file.
  // `registryView` (KEY_WOW64_64KEY or KEY_WOW64_32KEY) is where its classes are registered.
  CAtlModule(const void* anchor, REGSAM registryView);
  CAtlModule(const CAtlModule&) = delete;
  CAtlModule& operator=(const CAtlModule&) = delete;
  // Releases the class objects.
  ~CAtlModule();

  LONG Lock();
  LONG Unlock();
  LONG GetLockCount() const { return locks_.load(); }
  // Runs `action` each time the count falls to zero (an executable server ends its loop).
  void SetOnLastUnlock(std::function<void()> action);

  // Adds a class to the object map (OBJECT_ENTRY_AUTO does this at load time).
  void AddObjectEntry(const platform::ObjectMapEntry& entry);
  // Adds a module-wide registration step (an AppID script, say): run before the classes
  // when registering, after them when unregistering.
  void AddRegistrationStep(HRESULT (*step)(BOOL bRegister));

  // The class object for clsid, kept for the module's lifetime so that a singleton factory
  // stays one. CLASS_E_CLASSNOTAVAILABLE for a class not in the map.
  HRESULT GetClassObject(REFCLSID clsid, REFIID riid, void** ppv);
  // Releases the class objects kept so far (a later GetClassObject makes a new one). Every
  // module does so when the process's main thread ends, before static objects are destroyed.
  void ReleaseClassObjects();
  // Runs every registration step and class script; stops at the first failure and returns it.
  HRESULT RegisterServer(ServerKind kind);
  // Removes every class's entries and then the module steps; returns the first failure.
  HRESULT UnregisterServer(ServerKind kind);
  // S_OK when no object and no lock is alive, else S_FALSE.
  HRESULT DllCanUnloadNow() const { return GetLockCount() == 0 ? S_OK : S_FALSE; }

  // The full path of the module's file (an executable's own path for a program).
  std::u16string ModulePath() const;
  // The server kind being registered, for the %MODULETYPE% replacement.
  ServerKind RegisteringKind() const { return registering_; }
  REGSAM RegistryView() const { return registryView_; }
  const std::vector<platform::ObjectMapEntry>& ObjectMap() const { return entries_; }

 private:
  struct CachedClassObject {
    CLSID clsid;
    IUnknown* object;
  };

  const void* anchor_;
  REGSAM registryView_;
  std::atomic<LONG> locks_{0};
  std::mutex mutex_;
  std::function<void()> onLastUnlock_;
  std::vector<platform::ObjectMapEntry> entries_;
  std::vector<HRESULT (*)(BOOL)> steps_;
  std::vector<CachedClassObject> classObjects_;
  ServerKind registering_ = ServerKind::InprocServer;
};

namespace platform {

#define QUORIN_MODULE_LOCAL __attribute__((visibility("hidden")))

// The module of the calling binary, registering in the registry view its code is built for.
QUORIN_MODULE_LOCAL inline CAtlModule& ThisModule() {
  static CAtlModule module(reinterpret_cast<const void*>(&ThisModule),
                           QUORIN_DEFAULT_REGISTRY_VIEW);
  return module;
}

}  // namespace platform
