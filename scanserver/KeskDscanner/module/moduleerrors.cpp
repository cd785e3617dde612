/*
 * Turns failures into traced MException chains and, at the COM boundary, into error information.
 * The HRESULT given to Raise decides whether a chain starts there or continues from a failed call.
 */
#include "scanserver/KeskDscanner/module/moduleerrors.h"

#include "framework/core/flowlog.h"
#include "framework/core/mdiagnosticsatl.h"
#include "framework/core/mdiagnosticsregistry.h"
#include "framework/core/merrorcom.h"
#include "scanserver/interfaces/keskdscanner.h"

namespace scannermodule {
namespace {

void Trace(unsigned kind, const TCHAR* method, const TCHAR* error) {
  if (MDiagnosticsRegistry* registry = MDiagnosticsRegistry::GetInstance()) {
    registry->RegisterErrorName(error, error);
  }
  LogFlowEvent(kind, FlowNameId(error), 0, kModuleClass, method, nullptr);
}

}  // namespace

void Raise(const TCHAR* method, const TCHAR* error, HRESULT hr, IUnknown* callee) {
  // The default S_OK lands here: no COM call failed, so this error is the root.
  if (SUCCEEDED(hr)) {
    Trace(RootError, method, error);
    ThrowError(kModuleClass, method, error);
  }
  Trace(CascadeError, method, error);
  // Without a callee there is no object to ask for error information, so the HRESULT stands alone.
  const MException cause(callee != nullptr ? MErrorCom(hr, callee) : MErrorCom(hr));
  ThrowCascadedError(cause, kModuleClass, method, error);
}

void RaiseOver(const MException& cause, const TCHAR* method, const TCHAR* error) {
  Trace(CascadeError, method, error);
  ThrowCascadedError(cause, kModuleClass, method, error);
}

void SetErrorInfo(const MException& chain, const TCHAR* method, const IID& iid) {
  MException reported(chain);
  // Appended to a copy, as the caller's chain is const.
  reported.Append(MError(kModuleClass, method, _T("")));
  MDiagnosticsAtl::MExceptionAsErrorinfo(CLSID_CoMScannerModuleKeskD, reported, iid, E_FAIL);
}

}  // namespace scannermodule
