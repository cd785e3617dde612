// The COM boundary of the driver's small objects (switches, lasers): a raised chain gets the
// entry (class, method, "") and becomes the thread's error information for the method's
// interface; the method returns failure (E_FAIL unless given).
#pragma once

#include "framework/core/mdiagnosticsatl.h"
#include "framework/core/merror.h"
#include "framework/core/mexception.h"

template <class F>
HRESULT AtComBoundary(const CLSID& clsid, const TCHAR* className, const TCHAR* method, const IID& iid, F body,
                      HRESULT failure = E_FAIL) {
  try {
    body();
    return S_OK;
  } catch (const MException& chain) {
    MException reported(chain);
    reported.Append(MError(className, method, _T("")));
    MDiagnosticsAtl::MExceptionAsErrorinfo(clsid, reported, iid, E_FAIL);
    return failure;
  }
}
