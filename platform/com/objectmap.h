// The object map and the exports of a COM module.
//
// In one source file of the module, per creatable class:
//   OBJECT_ENTRY_AUTO(CLSID_Thing, CThing)
// and once per shared library:
//   QUORIN_DLL_EXPORTS(InprocServer)   // or LocalServer for a server executable's library
// which defines DllGetClassObject, DllCanUnloadNow, DllRegisterServer and DllUnregisterServer
// over platform::ThisModule(). The class needs CComCoClass (or _ClassFactoryClass and
// _CreatorClass of its own) and an UpdateRegistry (coclass.h).
#pragma once

#include "platform/com/module.h"

namespace platform {

// Adds an entry to the calling module's object map when constructed (at load time).
struct QUORIN_MODULE_LOCAL ObjectEntryRegistrar {
  explicit ObjectEntryRegistrar(const ObjectMapEntry& entry) { ThisModule().AddObjectEntry(entry); }
};

}  // namespace platform

#define QUORIN_OBJECT_ENTRY_CONCAT_(a, b) a##b
#define QUORIN_OBJECT_ENTRY_NAME_(line) QUORIN_OBJECT_ENTRY_CONCAT_(quorinObjectEntry_, line)

#define OBJECT_ENTRY_AUTO(clsid, class_)                                                  \
  namespace {                                                                             \
  const ::platform::ObjectEntryRegistrar QUORIN_OBJECT_ENTRY_NAME_(__LINE__)(             \
      ::platform::ObjectMapEntry{                                                         \
          &(clsid),                                                                       \
          [](REFIID riid, void** ppv) -> HRESULT {                                        \
            return class_::_ClassFactoryClass::Create(&::platform::ThisModule(),          \
                                                      &class_::_CreatorClass::CreateInstance, \
                                                      riid, ppv);                         \
          },                                                                              \
          &class_::UpdateRegistry});                                                      \
  }

#define QUORIN_DLL_EXPORT extern "C" __attribute__((visibility("default")))

#define QUORIN_DLL_EXPORTS(kind)                                                          \
  QUORIN_DLL_EXPORT HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) { \
    return ::platform::ThisModule().GetClassObject(rclsid, riid, ppv);                    \
  }                                                                                       \
  QUORIN_DLL_EXPORT HRESULT DllCanUnloadNow() {                                           \
    return ::platform::ThisModule().DllCanUnloadNow();                                    \
  }                                                                                       \
  QUORIN_DLL_EXPORT HRESULT DllRegisterServer() {                                         \
    return ::platform::ThisModule().RegisterServer(::platform::ServerKind::kind);         \
  }                                                                                       \
  QUORIN_DLL_EXPORT HRESULT DllUnregisterServer() {                                       \
    return ::platform::ThisModule().UnregisterServer(::platform::ServerKind::kind);       \
  }
