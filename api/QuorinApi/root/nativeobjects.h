// The live objects of one API class, so that a pointer that IGetPointer hands back is used
// only when it is one of them: an object from outside the API can answer IGetPointer too.
#pragma once

#include <mutex>
#include <set>

#include "api/QuorinApi/pipeline/comerror.h"
#include "api/QuorinApi/pipeline/igetpointer.h"
#include "framework/core/mexception.h"
#include "platform/com/comptr.h"

template <class T>
class NativeObjects {
 public:
  static void Add(T* object) {
    std::lock_guard<std::mutex> lock(Mutex());
    Objects().insert(object);
  }
  static void Remove(T* object) {
    std::lock_guard<std::mutex> lock(Mutex());
    Objects().erase(object);
  }
  static bool Contains(const void* object) {
    std::lock_guard<std::mutex> lock(Mutex());
    return Objects().count(static_cast<T*>(const_cast<void*>(object))) != 0;
  }

 private:
  static std::mutex& Mutex() {
    static std::mutex mutex;
    return mutex;
  }
  static std::set<T*>& Objects() {
    static std::set<T*> objects;
    return objects;
  }
};

// The T behind unknown through IGetPointer, in the traced method of scope: QueryGetPointer or
// GetPointer, each on top of the COM error of the call, when unknown is not one of the API's
// T objects.
template <class T>
T* NativeObjectOf(IUnknown* unknown, const MFlowTraceScope& scope) {
  CComPtr<IGetPointer> access;
  HRESULT hr = unknown->QueryInterface(IID_IGetPointer, reinterpret_cast<void**>(&access.p));
  if (FAILED(hr)) ThrowComError(scope, __LINE__, _T("QueryGetPointer"), hr, unknown);
  void* object = nullptr;
  hr = access->GetPointer(&object);
  if (SUCCEEDED(hr) && (!object || !NativeObjects<T>::Contains(object))) hr = E_NOINTERFACE;
  if (FAILED(hr)) ThrowComError(scope, __LINE__, _T("GetPointer"), hr, unknown);
  return static_cast<T*>(object);
}
