// A failed API call as the controls see it: the API's own chain when it gave one, one error
// saying what went wrong otherwise; and the client's locale read from the API.
#include <gtest/gtest.h>

#include "framework/controls/mquorinapierrorhelper.h"
#include "framework/controls/testing/quorinapistub.h"
#include "framework/core/exceptionchain.h"
#include "framework/core/merrorcom.h"
#include "platform/com/comobject.h"
#include "platform/com/comptr.h"
#include "platform/oleaut/ccombstr.h"
#include "platform/testing/stubs.h"

namespace {

// The error object of a failed API call; document is what GetException gives, or it fails.
class FakeApiError : public CComObjectRootEx<CComMultiThreadModel>, public IQuorinApiError {
 public:
  BEGIN_COM_MAP(FakeApiError)
    COM_INTERFACE_ENTRY(IQuorinApiError)
  END_COM_MAP()
  HRESULT GetErrorMessage(BSTR*) override { return stubs::Unexpected(__func__); }
  HRESULT GetDetails(BSTR*, BSTR*) override { return stubs::Unexpected(__func__); }
  HRESULT GetException(BSTR* xml) override {
    if (fails) return E_UNEXPECTED;
    *xml = document.AllocSysString();
    return S_OK;
  }
  MString document;
  bool fails = false;
};

// Settings double with one live property: the locale. The path accessors and the locale setter end
// in stubs::Unexpected, because reading a locale has no business there.
class FakeSettings : public CComObjectRootEx<CComMultiThreadModel>, public IQuorinApiSettings {
 public:
  BEGIN_COM_MAP(FakeSettings)
    COM_INTERFACE_ENTRY(IQuorinApiSettings)
  END_COM_MAP()
  HRESULT get_Locale(BSTR* locale) override {
    *locale = nullptr;
    // An empty name hands out a null BSTR, which COM treats as an empty string, so the second
    // locale check covers a null result as well.
    if (!localeName.IsEmpty()) *locale = localeName.AllocSysString();
    return S_OK;
  }
  HRESULT put_Locale(BSTR) override { return stubs::Unexpected(__func__); }
  HRESULT get_PersistencePath(BSTR*) override { return stubs::Unexpected(__func__); }
  HRESULT put_PersistencePath(BSTR) override { return stubs::Unexpected(__func__); }
  MString localeName;
};

class FakeApi : public CComObjectRootEx<CComMultiThreadModel>,
                public controls_test::CQuorinApiMethods {
 public:
  BEGIN_COM_MAP(FakeApi)
    COM_INTERFACE_ENTRY(IQuorinApi)
  END_COM_MAP()
  HRESULT CreateApiSettings(IQuorinApiSettings** settings) override {
    CComObject<FakeSettings>* made = nullptr;
    // CreateInstance leaves the new object with a reference count of zero.
    CComObject<FakeSettings>::CreateInstance(&made);
    made->localeName = localeName;
    // This first reference belongs to the caller, who releases it; without it the caller's release
    // would have no reference to give back.
    made->AddRef();
    *settings = made;
    return S_OK;
  }
  MString localeName;
};

// Creates a COM object and returns the pointer that owns its first reference. The raw pointer in
// *object owns nothing, so a test must keep the returned CComPtr for as long as it uses the raw
// one.
template <class T>
CComPtr<T> Made(CComObject<T>** object) {
  CComObject<T>::CreateInstance(object);
  return CComPtr<T>(*object);
}

// Joins the names from index 0 upwards, so one string checks the count, the order and the identity
// of the errors: two errors give "first < second", an empty chain gives "".
MString Names(const MException& chain) {
  MString names;
  for (int i = 0; i < chain.GetCount(); ++i) {
    if (i) names += _T(" < ");
    names += chain.GetError(i)->GetName();
  }
  return names;
}

TEST(ApiErrorHelperTest, TheApiChainTravelsOnAndOtherFailuresSayWhatWentWrong) {
  CComObject<FakeApiError>* error = nullptr;
  CComPtr<FakeApiError> held = Made(&error);
  MException api(MError(_T("MProfile"), _T("SetXmlInfo"), _T("BadDocument")));
  api.Append(MError(_T("CProfile"), _T("SetXmlInfo"), _T("Failed")));
  // The document comes from the chain writer itself, so the next check is a round trip. ASSERT
  // stops here because without a document that check would mean nothing.
  ASSERT_TRUE(WriteExceptionChain(api, error->document));

  EXPECT_EQ(Names(MQuorinApiErrorHelper::ToException(E_FAIL, error)),
            MString(_T("MProfile.SetXmlInfo:BadDocument < CProfile.SetXmlInfo:Failed")));

  // The error object still holds a readable chain here, yet E_INVALIDARG must give one error with
  // the HRESULT: the chain is taken up for E_FAIL but not for this code.
  const MException other = MQuorinApiErrorHelper::ToException(E_INVALIDARG, error);
  // ASSERT, since the next line reads element 0 and casts it without a type check.
  ASSERT_EQ(other.GetCount(), 1);
  EXPECT_EQ(static_cast<const MErrorCom*>(other.GetError(0))->GetHResult(), E_INVALIDARG);

  struct Case {
    const char* what;
    bool withError, fails;
    const TCHAR* document;
    const TCHAR* name;
  };
  // The part after the colon names the step that failed: no object at all, GetException failing,
  // or a document that cannot be read as a chain. The last two differ in that one is well-formed
  // with a foreign root and the other never closes its root.
  const Case cases[] = {
      {"no error object", false, false, _T(""), _T("MQuorinApiErrorHelper.ToException:ProtocolViolation")},
      {"no document", true, true, _T(""), _T("MQuorinApiErrorHelper.ToException:GetException")},
      {"not a chain", true, false, _T("<Other><Exception/></Other>"),
       _T("MQuorinApiErrorHelper.ToException:ReadException")},
      {"not XML", true, false, _T("<ExceptionChain>"), _T("MQuorinApiErrorHelper.ToException:ReadException")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // One error object serves all rounds, so both fields are set each time; otherwise the failure
    // of "no document" would carry over into the rows after it.
    error->fails = c.fails;
    error->document = c.document;
    EXPECT_EQ(Names(MQuorinApiErrorHelper::ToException(E_FAIL, c.withError ? error : nullptr)),
              MString(c.name));
  }
}

TEST(ApiErrorHelperTest, TheLocaleComesFromTheApiSettings) {
  CComObject<FakeApi>* api = nullptr;
  CComPtr<FakeApi> held = Made(&api);
  api->localeName = _T("de-DE");
  EXPECT_EQ(MLocalisationHelperApi::GetLocaleFromAPI(api), MString(_T("de-DE")));
  api->localeName = MString();
  EXPECT_EQ(MLocalisationHelperApi::GetLocaleFromAPI(api).GetLength(), 0);

  // Returns the names in the raised chain, or an empty string when nothing was thrown, so a
  // missing exception shows as a failed comparison.
  auto raised = [](IUnknown* object) {
    try {
      MLocalisationHelperApi::GetLocaleFromAPI(object);
    } catch (const MException& chain) {
      return Names(chain);
    }
    return MString();
  };
  EXPECT_EQ(raised(nullptr), MString(_T("MLocalisationHelperApi.GetLocaleFromAPI:NoApiPointer")));
  // A live COM object whose map has no IQuorinApi entry gets past the null check and is refused at
  // the interface query.
  CComObject<FakeApiError>* notApi = nullptr;
  CComPtr<FakeApiError> other = Made(&notApi);
  EXPECT_EQ(raised(notApi), MString(_T("MLocalisationHelperApi.GetLocaleFromAPI:QueryInterface")));
}

}  // namespace
