// Activation: class objects of running servers, then the class registration and the server
// libraries it names.
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/com/classfactory.h"
#include "platform/com/classkeys.h"
#include "platform/com/comptr.h"
#include "platform/com/git.h"
#include "platform/com/gitobject.h"
#include "platform/com/objbase.h"
#include "platform/resources/module.h"

namespace {

// One CoRegisterClassObject call. The entry holds a reference on the class object until it is
// revoked; used matters only for single-use registrations.
struct RegisteredClassObject {
  DWORD cookie;
  CLSID clsid;
  CComPtr<IUnknown> object;
  DWORD contexts;
  DWORD flags;
  bool used = false;
};

// The mutex guards every other member and is not recursive, so code that may call back into the
// functions below should run after it is released.
struct ActivationState {
  std::mutex mutex;
  std::vector<RegisteredClassObject> classObjects;
  DWORD nextCookie = 1;
  // Each entry stands for one LoadLibraryW reference, given back by CoFreeUnusedLibraries.
  std::map<std::u16string, HMODULE> libraries;  // loaded by activation, by registered path
};

ActivationState& State() {
  // Allocated and not deleted, so servers that revoke class objects during static destruction
  // still find a live mutex and list.
  static ActivationState* state = new ActivationState();  // used until the process ends
  return *state;
}

// Serves CLSID_StdGlobalInterfaceTable.
class GitClassFactory : public platform::ClassFactoryBase {
 public:
  HRESULT CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (pUnkOuter) return CLASS_E_NOAGGREGATION;
    IUnknown* table = platform::com_detail::ProcessGlobalInterfaceTable();
    return table ? table->QueryInterface(riid, ppv) : E_OUTOFMEMORY;
  }
};

// The factory is made once, on the first request, and the outcome is kept for later calls,
// including a null after a failed creation.
HRESULT BuiltInClassObject(REFIID riid, void** ppv) {
  static IUnknown* factory = [] {
    CComObjectNoLock<GitClassFactory>* object = nullptr;
    if (FAILED(CComObjectNoLock<GitClassFactory>::CreateInstance(&object))) {
      return static_cast<IUnknown*>(nullptr);
    }
    // CreateInstance gives a count of 0; this reference belongs to the static pointer and keeps
    // the factory alive when callers release theirs.
    object->AddRef();
    return object->GetUnknown();
  }();
  return factory ? factory->QueryInterface(riid, ppv) : E_OUTOFMEMORY;
}

// A registered class object that serves `contexts`, or null.
CComPtr<IUnknown> FindRegistered(REFCLSID clsid, DWORD contexts) {
  ActivationState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  for (auto& entry : state.classObjects) {
    // One shared context bit is enough: an entry for contexts 5 serves a request for 1 or for 4.
    if (entry.clsid != clsid || !(entry.contexts & contexts)) continue;
    if (entry.flags & REGCLS_SUSPENDED) continue;
    // With neither flag the registration is single-use: the first match marks it used under the
    // lock, so two threads cannot both get it. It stays used even if the caller's QueryInterface
    // then fails.
    if ((entry.flags & (REGCLS_MULTIPLEUSE | REGCLS_MULTI_SEPARATE)) == 0) {
      if (entry.used) continue;
      entry.used = true;
    }
    // The copy takes its own reference while the lock is held, so a concurrent revoke cannot
    // destroy the object before the caller queries it.
    return entry.object;
  }
  return nullptr;
}

// The library path a server key's default value names: the text, or the part in quotes.
std::u16string ServerPath(const std::u16string& value) {
  if (!value.empty() && value.front() == u'"') {
    // For "ab" -x the closing quote is at index 3, so two characters from index 1 give ab and the
    // arguments are dropped. Without a closing quote, everything after the opening one is taken.
    // Unquoted text is returned whole, arguments included.
    size_t end = value.find(u'"', 1);
    return value.substr(1, end == std::u16string::npos ? std::u16string::npos : end - 1);
  }
  return value;
}

// Loads a path once and then answers from the map. The key is the exact registered text, so two
// spellings of one file make two entries, each with its own load reference. A failed load is not
// remembered and is tried again next time.
HRESULT LoadServer(const std::u16string& path, HMODULE* module) {
  ActivationState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  auto it = state.libraries.find(path);
  if (it != state.libraries.end()) {
    *module = it->second;
    return S_OK;
  }
  HMODULE loaded = LoadLibraryW(path.c_str());
  if (!loaded) return CO_E_DLLNOTFOUND;
  state.libraries.emplace(path, loaded);
  *module = loaded;
  return S_OK;
}

// Asks the server library for its class object; the library's own HRESULT is passed on unchanged.
// The lock taken in LoadServer is already released when DllGetClassObject runs, so that function
// may itself activate or register classes.
HRESULT ClassObjectFromServer(REFCLSID clsid, const std::u16string& value, REFIID riid,
                              void** ppv) {
  std::u16string path = ServerPath(value);
  if (path.empty()) return CO_E_DLLNOTFOUND;
  HMODULE module = nullptr;
  HRESULT hr = LoadServer(path, &module);
  if (FAILED(hr)) return hr;
  auto get = platform::com_detail::Export<LPFNGETCLASSOBJECT>(module, "DllGetClassObject");
  if (!get) return CO_E_ERRORINDLL;
  return get(clsid, riid, ppv);
}

}  // namespace

// Looks in a fixed order: the built-in table, class objects registered in this process,
// InprocServer32, then LocalServer32. The first source found decides the result, so a library that
// fails to load under InprocServer32 is reported and LocalServer32 is not tried.
HRESULT CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, COSERVERINFO* pServerInfo,
                         REFIID riid, LPVOID* ppv) {
  if (!ppv) return E_INVALIDARG;
  *ppv = nullptr;
  if (pServerInfo) return E_INVALIDARG;
  if (!platform::ThreadHasApartment()) return CO_E_NOTINITIALIZED;
  if ((dwClsContext & CLSCTX_ALL) == 0) return E_INVALIDARG;
  // Checked before the registered objects, so a registration of this CLSID cannot replace the
  // built-in table for in-process requests.
  if (rclsid == CLSID_StdGlobalInterfaceTable && (dwClsContext & CLSCTX_INPROC_SERVER)) {
    return BuiltInClassObject(riid, ppv);
  }
  if (CComPtr<IUnknown> registered = FindRegistered(rclsid, dwClsContext)) {
    return registered->QueryInterface(riid, ppv);
  }
  const std::u16string classKey = platform::com_detail::ClassKeyPath(rclsid);
  if (dwClsContext & CLSCTX_INPROC_SERVER) {
    if (auto value = platform::com_detail::ReadClassesText(classKey + u"\\InprocServer32")) {
      return ClassObjectFromServer(rclsid, *value, riid, ppv);
    }
  }
  if (dwClsContext & CLSCTX_LOCAL_SERVER) {
    // A local server is also loaded as a library into this process and asked through
    // DllGetClassObject, just like an in-process one.
    if (auto value = platform::com_detail::ReadClassesText(classKey + u"\\LocalServer32")) {
      return ClassObjectFromServer(rclsid, *value, riid, ppv);
    }
  }
  return REGDB_E_CLASSNOTREG;
}

HRESULT CoCreateInstance(REFCLSID rclsid, LPUNKNOWN pUnkOuter, DWORD dwClsContext, REFIID riid,
                         LPVOID* ppv) {
  if (!ppv) return E_INVALIDARG;
  *ppv = nullptr;
  CComPtr<IClassFactory> factory;
  HRESULT hr = CoGetClassObject(rclsid, dwClsContext, nullptr, IID_IClassFactory,
                                reinterpret_cast<void**>(&factory));
  if (FAILED(hr)) return hr;
  // The factory decides whether an outer object is acceptable. Its own reference is dropped on
  // return, so the new object must not depend on the factory staying alive.
  return factory->CreateInstance(pUnkOuter, riid, ppv);
}

// Adds an entry without looking for an existing one: the same CLSID may be registered repeatedly,
// and FindRegistered takes the earliest that fits. Each call has its own cookie and needs its own
// revoke.
HRESULT CoRegisterClassObject(REFCLSID rclsid, LPUNKNOWN pUnk, DWORD dwClsContext, DWORD flags,
                              LPDWORD lpdwRegister) {
  if (!lpdwRegister) return E_INVALIDARG;
  *lpdwRegister = 0;
  if (!pUnk || (dwClsContext & CLSCTX_ALL) == 0) return E_INVALIDARG;
  if (!platform::ThreadHasApartment()) return CO_E_NOTINITIALIZED;
  DWORD contexts = dwClsContext;
  if ((flags & REGCLS_MULTIPLEUSE) && (contexts & CLSCTX_LOCAL_SERVER)) {
    // Lets the registering process reach its own multiple-use local server through an in-process
    // request: context 4 becomes 5.
    contexts |= CLSCTX_INPROC_SERVER;
  }
  ActivationState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  DWORD cookie = state.nextCookie++;
  state.classObjects.push_back({cookie, rclsid, CComPtr<IUnknown>(pUnk), contexts, flags});
  *lpdwRegister = cookie;
  return S_OK;
}

HRESULT CoRevokeClassObject(DWORD dwRegister) {
  // Declared before the lock so that it is destroyed after it: the last Release may run the
  // object's destructor, which could call back into this file and would deadlock on the held
  // mutex.
  CComPtr<IUnknown> released;
  ActivationState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  for (auto it = state.classObjects.begin(); it != state.classObjects.end(); ++it) {
    if (it->cookie == dwRegister) {
      released = std::move(it->object);
      state.classObjects.erase(it);
      return S_OK;
    }
  }
  return E_INVALIDARG;
}

HRESULT CoResumeClassObjects() {
  ActivationState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  // Clears the flag for all entries, whichever thread registered them; entries that were not
  // suspended are unaffected.
  for (auto& entry : state.classObjects) entry.flags &= ~static_cast<DWORD>(REGCLS_SUSPENDED);
  return S_OK;
}

// Unloads the libraries that report S_OK from DllCanUnloadNow; one without that export stays
// loaded.
void CoFreeUnusedLibraries() {
  std::vector<HMODULE> unload;
  {
    ActivationState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    for (auto it = state.libraries.begin(); it != state.libraries.end();) {
      auto canUnload = platform::com_detail::Export<LPFNCANUNLOADNOW>(it->second, "DllCanUnloadNow");
      if (canUnload && canUnload() == S_OK) {
        unload.push_back(it->second);
        // Erased while still locked, so a later LoadServer loads the library afresh instead of
        // receiving a handle about to be freed.
        it = state.libraries.erase(it);
      } else {
        ++it;
      }
    }
  }
  // Freed outside the lock because unloading runs the library's termination code, which may call
  // CoRevokeClassObject.
  for (HMODULE module : unload) FreeLibrary(module);
}
