// The API's COM objects below the root: the error object's message, details and chain
// document, the settings object's properties, profiles and the profile store through their
// interfaces, and the refusal of look-alike objects that answer IGetPointer.
#include <gtest/gtest.h>

#include <fstream>

#include "api/QuorinApi/device/tests/support/classinfo.h"
#include "api/QuorinApi/root/ccomprofile.h"
#include "api/QuorinApi/root/ccomprofilestore.h"
#include "api/QuorinApi/root/ccomquorinapidiagnostics.h"
#include "api/QuorinApi/root/ccomquorinapierror.h"
#include "api/QuorinApi/root/ccomquorinapisettings.h"
#include "api/QuorinApi/root/tests/support/roottest.h"
#include "framework/core/tests/support/testtext.h"
#include "platform/com/comptr.h"
#include "platform/oleaut/ccombstr.h"
#include "platform/testing/stubs.h"

namespace {

using roottest::Text;
using testtext::T;

// CreateInstance hands out an object with no references; the QueryInterface takes the first one,
// and made owns it because it is written straight into p.
template <class T, class I>
CComPtr<I> Make(const IID& iid) {
  CComObject<T>* object = nullptr;
  EXPECT_EQ(CComObject<T>::CreateInstance(&object), S_OK);
  CComPtr<I> made;
  EXPECT_EQ(object->QueryInterface(iid, reinterpret_cast<void**>(&made.p)), S_OK);
  return made;
}

// An outside object that answers IGetPointer with a pointer of its own.
class LookAlike : public CComObjectRootEx<CComMultiThreadModel>, public IProfile, public IGetPointer {
 public:
  BEGIN_COM_MAP(LookAlike)
    COM_INTERFACE_ENTRY(IProfile)
    COM_INTERFACE_ENTRY(IGetPointer)
  END_COM_MAP()
  HRESULT GetProfileObjectCLSID(ProfileObject, GUID*, IQuorinApiError**) override {
    // The interface methods of the look-alike report a call as unexpected: the API has to turn the
    // object away before it uses any of them.
    return stubs::Unexpected(__func__);
  }
  HRESULT GetXmlInfo(ProfileSettingsType, BSTR*, IQuorinApiError**) override {
    return stubs::Unexpected(__func__);
  }
  HRESULT SetXmlInfo(ProfileSettingsType, BSTR, IQuorinApiError**) override {
    return stubs::Unexpected(__func__);
  }
  HRESULT Clone(IProfile**, IQuorinApiError**) override { return stubs::Unexpected(__func__); }
  HRESULT IsEqualTo(IProfile*, LONG*) override { return stubs::Unexpected(__func__); }
  HRESULT AssignFrom(IProfile*) override { return stubs::Unexpected(__func__); }
  // Success with a non-null pointer gets past the first checks in NativeObjectOf, so the lookup
  // among the live objects is what has to refuse it.
  HRESULT GetPointer(void** object) override {
    *object = m_bytes;
    return S_OK;
  }
  // Real memory inside the object, so the pointer handed out is valid but is not that of an API
  // profile.
  char m_bytes[64] = {};
};

class ComObjectsTest : public testing::Test {
 protected:
  void SetUp() override { roottest::MessageOf(MException()); }
};

// The chain starts with the root error and gets the outer one on top. The message comes from the
// root, while the details run from the outermost error down to the root, with empty parentheses
// where an error has no parameters.
TEST_F(ComObjectsTest, ErrorObjectGivesMessageDetailsAndDocument) {
  MError root(_T("MProfileStore"), _T("LoadProfile"), _T("CouldNotOpenProfile"));
  root.AddParameter(_T("profile"), T("p1"));
  MException chain(root);
  chain.Add(MError(_T("Outer"), _T("Call"), _T("Failed")));
  CComPtr<IQuorinApiError> error;
  // Assigning to p adds no reference, so the smart pointer takes over the one that comes with the
  // new object and releases it at the end.
  error.p = CCoMQuorinApiError::CreateFromException(chain);
  ASSERT_TRUE(error);
  CComBSTR message, details, document;
  ASSERT_EQ(error->GetErrorMessage(&message), S_OK);
  EXPECT_EQ(Text(message), "Could not open the profile p1.");
  // A second string takes this result, since message still holds the first text and its
  // allocation.
  CComBSTR message2;
  ASSERT_EQ(error->GetDetails(&message2, &details), S_OK);
  EXPECT_EQ(Text(details),
            "Outer.Call:Failed ()\nMProfileStore.LoadProfile:CouldNotOpenProfile ($profile=\"p1\")");
  ASSERT_EQ(error->GetException(&document), S_OK);
  EXPECT_NE(Text(document).find("<ExceptionChain>"), std::string::npos);
  EXPECT_NE(Text(document).find("CouldNotOpenProfile"), std::string::npos);
  EXPECT_EQ(error->GetErrorMessage(nullptr), E_POINTER);
  EXPECT_EQ(error->GetDetails(&message, nullptr), E_POINTER);
}

// No message is registered for X.Y:Z, so the client gets the general text instead of the bare
// error name.
TEST_F(ComObjectsTest, UnregisteredChainReadsAsInternalError) {
  CComPtr<IQuorinApiError> error;
  error.p = CCoMQuorinApiError::CreateFromException(MException(MError(_T("X"), _T("Y"), _T("Z"))));
  CComBSTR message;
  ASSERT_EQ(error->GetErrorMessage(&message), S_OK);
  EXPECT_EQ(Text(message), "An internal error occurred.");
}

TEST_F(ComObjectsTest, SettingsObjectProperties) {
  CComPtr<IQuorinApiSettings> settings =
      Make<CCoMQuorinApiSettings, IQuorinApiSettings>(IID_IQuorinApiSettings);
  CComBSTR path;
  ASSERT_EQ(settings->get_PersistencePath(&path), S_OK);
  // The settings start with "." as the given path and ".\" as the full one, so this shows that the
  // property returns the full form.
  EXPECT_EQ(Text(path), ".\\");
  EXPECT_EQ(settings->put_Locale(nullptr), E_INVALIDARG);
  EXPECT_EQ(settings->get_Locale(nullptr), E_POINTER);
  ASSERT_EQ(settings->put_Locale(CComBSTR(u"de-DE")), S_OK);
  CComBSTR locale;
  ASSERT_EQ(settings->get_Locale(&locale), S_OK);
  EXPECT_EQ(Text(locale), "de-DE");
  // A null argument gives E_INVALIDARG, but a path that the settings themselves refuse gives
  // E_FAIL.
  EXPECT_EQ(settings->put_PersistencePath(CComBSTR(u"\\\\server\\share")), E_FAIL);
  CComQIPtr<IQuorinApiDiagnosticSettings> diagnostics(settings);
  ASSERT_TRUE(diagnostics);
  CComBSTR document;
  ASSERT_EQ(diagnostics->get_LoggingSettings(&document), S_OK);
  // The document just written must be accepted unchanged, which ties the order and versions used
  // by the writer to those the reader asks for.
  EXPECT_EQ(diagnostics->put_LoggingSettings(document), S_OK);
  // The root alone is not enough: reading stops at the missing FlowLogging group.
  EXPECT_EQ(diagnostics->put_LoggingSettings(CComBSTR(u"<LoggingSettings/>")), E_FAIL);
  EXPECT_EQ(diagnostics->put_LoggingSettings(nullptr), E_INVALIDARG);
}

TEST_F(ComObjectsTest, ProfileObject) {
  CComPtr<IProfile> profile = CCoMProfile::Create(MProfile());
  GUID guid{};
  ASSERT_EQ(profile->GetProfileObjectCLSID(LocaliserClass, &guid, nullptr), S_OK);
  CComPtr<IQuorinApiError> error;
  // The cast forces through a value that names no profile object. The call fails and also fills
  // the error object, which the calls passing nullptr go without.
  EXPECT_EQ(profile->GetProfileObjectCLSID(static_cast<ProfileObject>(257), &guid, &error), E_FAIL);
  ASSERT_TRUE(error);
  CComBSTR text;
  ASSERT_EQ(profile->GetXmlInfo(ScannerMeasurementSettings, &text, nullptr), S_OK);
  // A settings text that was never set comes back as a null string together with S_OK, so clients
  // must not take null for a failure.
  EXPECT_EQ(text.m_str, nullptr);
  ASSERT_EQ(profile->SetXmlInfo(ScannerMeasurementSettings, CComBSTR(u"<a/>"), nullptr), S_OK);
  CComPtr<IProfile> clone;
  ASSERT_EQ(profile->Clone(&clone, nullptr), S_OK);
  LONG equal = 0;
  ASSERT_EQ(profile->IsEqualTo(clone, &equal), S_OK);
  EXPECT_EQ(equal, 1);
  // The two texts differ in letter case alone, <a/> against <A/>, and that is enough to make the
  // profiles unequal.
  ASSERT_EQ(clone->SetXmlInfo(ScannerMeasurementSettings, CComBSTR(u"<A/>"), nullptr), S_OK);
  ASSERT_EQ(profile->IsEqualTo(clone, &equal), S_OK);
  EXPECT_EQ(equal, 0);
  // Comparing with no profile is a valid question with the answer 0, not an error.
  ASSERT_EQ(profile->IsEqualTo(nullptr, &equal), S_OK);
  EXPECT_EQ(equal, 0);
  // Assignment copies the clone's content into the profile, so the comparison that gave 0 before
  // gives 1 again.
  ASSERT_EQ(profile->AssignFrom(clone), S_OK);
  ASSERT_EQ(profile->IsEqualTo(clone, &equal), S_OK);
  EXPECT_EQ(equal, 1);
}

TEST_F(ComObjectsTest, LookAlikeProfilesAreRefused) {
  CComPtr<IProfile> profile = CCoMProfile::Create(MProfile());
  CComPtr<IProfile> outside = Make<LookAlike, IProfile>(IID_IProfile);
  LONG equal = 0;
  // The profile methods report an outside object as E_FAIL, whereas SaveProfile below treats it
  // like a null profile and answers E_INVALIDARG.
  EXPECT_EQ(profile->IsEqualTo(outside, &equal), E_FAIL);
  EXPECT_EQ(profile->AssignFrom(outside), E_FAIL);
  CComPtr<IProfileStore> store = Make<CCoMProfileStore, IProfileStore>(IID_IProfileStore);
  // The downcast is valid because Make created this very class behind the interface; attaching a
  // store is not part of IProfileStore.
  static_cast<CCoMProfileStore*>(store.p)->AttachProfileStore(
      std::make_unique<MProfileStore>(T(roottest::FreshFolder("lookalike"))));
  EXPECT_EQ(store->SaveProfile(CComBSTR(u"x"), outside, nullptr), E_INVALIDARG);
  EXPECT_EQ(store->SaveProfile(CComBSTR(u"x"), nullptr, nullptr), E_INVALIDARG);
}

TEST_F(ComObjectsTest, ProfileStoreObject) {
  const std::string folder = roottest::FreshFolder("comstore");
  CComPtr<IProfileStore> store = Make<CCoMProfileStore, IProfileStore>(IID_IProfileStore);
  CComBSTR list;
  CComPtr<IQuorinApiError> error;
  EXPECT_EQ(store->GetProfileList(&list, &error), E_FAIL);  // no store attached
  ASSERT_TRUE(error);
  static_cast<CCoMProfileStore*>(store.p)->AttachProfileStore(
      std::make_unique<MProfileStore>(T(folder)));
  CComBSTR empty;
  ASSERT_EQ(store->GetProfileList(&empty, nullptr), S_OK);
  // An empty list is an allocated string of length 0, unlike the null that GetXmlInfo gives for an
  // unset text.
  ASSERT_NE(empty.m_str, nullptr);
  EXPECT_EQ(SysStringLen(empty), 0u);
  CComPtr<IProfile> profile;
  CComPtr<IQuorinApiError> loadError;
  EXPECT_EQ(store->LoadProfile(CComBSTR(u"none"), &profile, &loadError), E_FAIL);
  // A failed load leaves the caller's profile pointer null.
  EXPECT_EQ(profile.p, nullptr);
  CComBSTR message;
  ASSERT_EQ(loadError->GetErrorMessage(&message), S_OK);
  // The folder already ends with a separator, so the name "none" and the appended ".profile"
  // follow it directly.
  EXPECT_EQ(Text(message), "File " + folder + "none.profile does not exist.");
  EXPECT_EQ(store->DeleteProfile(nullptr, nullptr), E_INVALIDARG);
  // Deleting a profile that does not exist succeeds, so repeating a delete does no harm; a null
  // name is still refused.
  EXPECT_EQ(store->DeleteProfile(CComBSTR(u"none"), nullptr), S_OK);
}

TEST_F(ComObjectsTest, DiagnosticsObjectAnswersClassInfo) {
  CComPtr<IProvideClassInfo> info =
      Make<CCoMQuorinApiDiagnostics, IProvideClassInfo>(IID_IProvideClassInfo);
  ASSERT_TRUE(info);
  devicetest::ExpectClassInfo(info, CLSID_CCoMQuorinApiDiagnostics, IID_IQuorinApiDiagnostics);
  CComPtr<IProvideClassInfo2> info2;
  // The object offers IProvideClassInfo but must not claim the extended interface.
  EXPECT_EQ(info->QueryInterface(IID_IProvideClassInfo2, reinterpret_cast<void**>(&info2.p)),
            E_NOINTERFACE);
}

}  // namespace
