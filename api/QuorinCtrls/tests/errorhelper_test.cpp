// The controls' API helpers: a failed API call's result and error object turned into an
// exception chain, and the client's locale read from the API.
#include <gtest/gtest.h>

#include "api/QuorinCtrls/mquorinapierrorhelper.h"
#include "api/interfaces/quorinapi.h"
#include "framework/core/exceptionchain.h"
#include "framework/core/merrorcom.h"
#include "platform/com/comobject.h"
#include "platform/com/comptr.h"
#include "platform/com/objbase.h"
#include "platform/oleaut/ccombstr.h"
#include "platform/resources/module.h"

namespace {

// An error object that answers GetException with a fixed document, or fails.
class FixedError : public CComObjectRootEx<CComMultiThreadModel>, public IQuorinApiError {
 public:
  BEGIN_COM_MAP(FixedError)
    COM_INTERFACE_ENTRY(IQuorinApiError)
  END_COM_MAP()
  HRESULT GetErrorMessage(BSTR*) override { return E_NOTIMPL; }
  HRESULT GetDetails(BSTR*, BSTR*) override { return E_NOTIMPL; }
  HRESULT GetException(BSTR* document) override {
    // Fails before document is touched, so the caller's BSTR stays as it was.
    if (m_fails) return E_OUTOFMEMORY;
    *document = SysAllocString(static_cast<const TCHAR*>(m_document));
    return S_OK;
  }
  MString m_document;
  bool m_fails = false;
};

// CreateInstance hands out an object with a reference count of zero; the returned CComPtr takes
// the first reference and from then on keeps the object alive.
CComPtr<IQuorinApiError> Error(const MString& document, bool fails = false) {
  CComObject<FixedError>* made = nullptr;
  CComObject<FixedError>::CreateInstance(&made);
  made->m_document = document;
  made->m_fails = fails;
  return CComPtr<IQuorinApiError>(made);
}

MString NameAt(const MException& chain, int position) {
  const MError* error = chain.GetError(position);
  return error ? error->GetName() : MString(_T("<none>"));
}

TEST(ApiErrorHelper, TakesTheApisChainForEFailWithAnErrorObject) {
  MException sent;
  sent.Append(MError(_T("MProfile"), _T("SetXmlInfo"), _T("InvalidDocument")));
  sent.Append(MError(_T("CCoMProfile"), _T("SetXmlInfo"), _T("Failed")));
  MString document;
  // The sent chain travels as text: it is written into document, FixedError hands that out from
  // GetException, and ToException has to rebuild both errors in the order they were appended.
  ASSERT_TRUE(WriteExceptionChain(sent, document));
  const MException got = MQuorinApiErrorHelper::ToException(E_FAIL, Error(document));
  ASSERT_EQ(got.GetCount(), 2);
  EXPECT_EQ(NameAt(got, 0), NameAt(sent, 0)) << "the API's root cause first";
  EXPECT_EQ(NameAt(got, 1), NameAt(sent, 1));
}

// With E_FAIL the error object decides the outcome: none at all, one whose document is no
// exception chain, and one whose GetException fails each give a different error name.
TEST(ApiErrorHelper, SaysWhatWentWrongOtherwise) {
  const MException protocol = MQuorinApiErrorHelper::ToException(E_FAIL, nullptr);
  const MException unread = MQuorinApiErrorHelper::ToException(E_FAIL, Error(_T("<Not/>")));
  const MException unanswered = MQuorinApiErrorHelper::ToException(E_FAIL, Error(_T(""), true));
  // The error object carries the same unreadable document as the one for unread, yet a result
  // other than E_FAIL has to give a single error made from the HRESULT alone.
  const MException com = MQuorinApiErrorHelper::ToException(E_INVALIDARG, Error(_T("<Not/>")));
  // Expected names come from an MError built with the same three parts, so the test does not
  // depend on how GetName puts them together.
  const auto name = [](const TCHAR* error) {
    return MError(_T("MQuorinApiErrorHelper"), _T("ToException"), error).GetName();
  };
  EXPECT_EQ(NameAt(protocol, 0), name(_T("ProtocolViolation")));
  EXPECT_EQ(NameAt(unread, 0), name(_T("ReadException")));
  EXPECT_EQ(NameAt(unanswered, 0), name(_T("GetException")));
  ASSERT_EQ(com.GetCount(), 1);
  const auto* error = dynamic_cast<const MErrorCom*>(com.GetError(0));
  ASSERT_NE(error, nullptr) << "an MErrorCom for any result but E_FAIL";
  // E_INVALIDARG is 0x80070057; the parameter holds its eight hexadecimal digits followed by "h".
  EXPECT_EQ(error->GetParameters().at(_T("hresult")), _T("80070057h"));
}

TEST(LocalisationHelperApi, ReadsTheApisLocaleAndRaisesWithoutAnApi) {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  HMODULE library = LoadLibraryA(QUORIN_API_LIBRARY);
  ASSERT_NE(library, nullptr);
  using Export = HRESULT (*)();
  ASSERT_EQ(reinterpret_cast<Export>(reinterpret_cast<void (*)()>(
                GetProcAddress(library, "DllRegisterServer")))(),
            S_OK);
  CLSID clsid{};
  CComPtr<IUnknown> api;
  ASSERT_EQ(CLSIDFromProgID(u"QuorinApi.QuorinApi", &clsid), S_OK);
  ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                             reinterpret_cast<void**>(&api.p)),
            S_OK);
  EXPECT_EQ(MLocalisationHelperApi::GetLocaleFromAPI(api), MString())
      << "an API without a locale in its settings";

  const auto raised = [](IUnknown* object) {
    try {
      MLocalisationHelperApi::GetLocaleFromAPI(object);
    } catch (const MException& chain) {
      return NameAt(chain, 0);
    }
    return MString(_T("nothing raised"));
  };
  const auto name = [](const TCHAR* error) {
    return MError(_T("MLocalisationHelperApi"), _T("GetLocaleFromAPI"), error).GetName();
  };
  EXPECT_EQ(raised(nullptr), name(_T("NoApiPointer")));
  // FixedError's interface map lists just IQuorinApiError, so a query for another API interface is
  // refused. The temporary CComPtr lives until the whole expression ends and so outlasts the call.
  EXPECT_EQ(raised(Error(_T(""))), name(_T("QueryInterface")));
  // Released by hand because the CComPtr's destructor would run at the end of the scope, after
  // CoUninitialize.
  api.Release();
  CoUninitialize();
}

}  // namespace
