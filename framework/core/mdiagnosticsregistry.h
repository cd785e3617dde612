// MDiagnosticsRegistry: the module's handle through which traced code registers the names the
// flow log prints for its ids. Keys are static texts: the id is the key's address.
#pragma once

#include "framework/core/flowlog.h"
#include "platform/chars/tchar.h"

class MDiagnosticsRegistry {
 public:
  MDiagnosticsRegistry();
  // The module's handle, allocated on first call; null when it cannot be.
  static MDiagnosticsRegistry* GetInstance();

  void RegisterClassName(const TCHAR* classKey, const TCHAR* className);
  void RegisterMethodName(const TCHAR* className, const TCHAR* methodKey, const TCHAR* methodName);
  void RegisterObjectName(const void* object, const TCHAR* name);
  // Names the calling thread.
  void RegisterThreadName(const TCHAR* name);
  void RegisterStateName(const TCHAR* classKey, int state, const TCHAR* name);
  void RegisterErrorName(const TCHAR* errorKey, const TCHAR* errorName);

 private:
  MDiagnosticsRegistryImplementation* m_implementation;
};
