/*
 * Fetches two things from the API through COM: the exception chain behind a failed call and the
 * locale of its settings. ToException reports its own failures as a returned chain, while
 * GetLocaleFromAPI logs and throws them, naming the step that failed.
 */
#include "framework/controls/mquorinapierrorhelper.h"

#include "framework/core/exceptionchain.h"
#include "framework/core/merrorcom.h"
#include "framework/core/tracing.h"
#include "platform/com/comptr.h"
#include "platform/oleaut/ccombstr.h"

FLOW_CLASS(MQuorinApiErrorHelper);
FLOW_CLASS(MLocalisationHelperApi);

namespace {

MException HelperError(const TCHAR* error) {
  return MException(MError(_T("MQuorinApiErrorHelper"), _T("ToException"), error));
}

[[noreturn]] void RaiseLocaleError(const MFlowTraceScope& scope, const TCHAR* error, int line) {
  FlowLogError(RootError, error, line, scope);
  ThrowError(_T("MLocalisationHelperApi"), _T("GetLocaleFromAPI"), error);
}

}  // namespace

MException MQuorinApiErrorHelper::ToException(HRESULT hr, IQuorinApiError* apiError) {
  FLOW_STATIC_METHOD(MQuorinApiErrorHelper, "ToException");
  // Only E_FAIL is taken to come with an error object; another code becomes a COM error of its own
  // and apiError is not looked at.
  if (hr != E_FAIL) return MException(MErrorCom(hr));
  if (!apiError) return HelperError(_T("ProtocolViolation"));
  CComBSTR document;
  if (FAILED(apiError->GetException(&document))) return HelperError(_T("GetException"));
  MException chain;
  // A document that reads but holds no error is refused too, so the caller does not get an empty
  // chain.
  if (!ReadExceptionChain(MString::FromBSTR(document), chain) || chain.GetCount() == 0) {
    return HelperError(_T("ReadException"));
  }
  return chain;
}

MString MLocalisationHelperApi::GetLocaleFromAPI(IUnknown* api) {
  FLOW_STATIC_METHOD(MLocalisationHelperApi, "GetLocaleFromAPI");
  // RaiseLocaleError does not return, so the steps below can rely on the pointers checked before
  // them.
  if (!api) RaiseLocaleError(flowScope_, _T("NoApiPointer"), __LINE__);
  CComPtr<IQuorinApi> quorinApi;
  if (FAILED(api->QueryInterface(IID_IQuorinApi, reinterpret_cast<void**>(&quorinApi.p))) ||
      !quorinApi) {
    RaiseLocaleError(flowScope_, _T("QueryInterface"), __LINE__);
  }
  CComPtr<IQuorinApiSettings> settings;
  if (FAILED(quorinApi->CreateApiSettings(&settings)) || !settings) {
    RaiseLocaleError(flowScope_, _T("CreateApiSettings"), __LINE__);
  }
  CComBSTR locale;
  if (FAILED(settings->get_Locale(&locale))) RaiseLocaleError(flowScope_, _T("get_Locale"), __LINE__);
  return MString::FromBSTR(locale);
}
