/*
 * Puts the COM error of a cycle beneath the facet's own error, outside the retrieval template.
 */
#include "api/QuorinApi/facets/retrievepatchcycle.h"

#include "framework/core/merrorcom.h"
#include "framework/core/tracing.h"

void ThrowGetPatchNumberFailed(const TCHAR* className, HRESULT hr, IUnknown* cycle) {
  MException chain;
  chain.Add(MErrorCom(hr, cycle));
  ThrowCascadedError(chain, className, _T("RetrieveCycle"), _T("GetPatchNumber"));
}
