// COM activation: the test module's classes, local servers loaded in process, broken registrations
// and apartments.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/chars/utf.h"
#include "platform/com/classkeys.h"
#include "platform/com/coclass.h"
#include "platform/com/comptr.h"
#include "platform/com/cpimpl.h"
#include "platform/com/objbase.h"
#include "platform/com/registrar.h"
#include "platform/com/servercommand.h"
#include "platform/com/tests/testmodule/testmodule_typelib.h"
#include "platform/resources/module.h"
#include "platform/testing/stubs.h"

namespace {

// Records OnValue events.
class CEventSink : public CComObjectRootEx<CComMultiThreadModel>,
                   public stubs::NoTypeInfo<_DQuorinTestEvents> {
 public:
  BEGIN_COM_MAP(CEventSink)
    COM_INTERFACE_ENTRY(_DQuorinTestEvents)
    COM_INTERFACE_ENTRY(IDispatch)
  END_COM_MAP()

  HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                 UINT*) override {
    // Dispatch arguments arrive in reverse order, so rgvarg[1] is the event's first argument, the
    // value, and rgvarg[0] its second, the text. Any other event or argument count is refused
    // before the array is read.
    if (id != 1 || params->cArgs != 2) return DISP_E_MEMBERNOTFOUND;
    values.push_back(params->rgvarg[1].lVal);
    // A null BSTR is a valid empty string, but a std::u16string can't be built from a null
    // pointer.
    texts.push_back(params->rgvarg[0].bstrVal ? params->rgvarg[0].bstrVal : u"");
    return S_OK;
  }

  std::vector<LONG> values;
  std::vector<std::u16string> texts;
};

// Runs each test inside a multithreaded apartment of its own. SetUp insists on S_OK because a
// repeated initialisation would answer S_FALSE, which would mean that an earlier test had left the
// thread initialised.
class ActivationTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK); }
  void TearDown() override { CoUninitialize(); }

  // Looks up an exported function by name and returns it as a pointer of type F. The caller must
  // name the type that fits the export, since a wrong one can't be noticed here.
  template <class F>
  static F Export(HMODULE module, const char* name) {
    return platform::com_detail::Export<F>(module, name);
  }
};

// Takes one class through its whole life: register, find by ProgID, create, call, fire, fail,
// release and unregister. The steps build on each other, so those that later ones depend on use
// ASSERT.
TEST_F(ActivationTest, TestModuleRoundTrip) {
  HMODULE module = LoadLibraryA(QUORIN_COM_TESTMODULE);
  ASSERT_NE(module, nullptr);
  auto registerServer = Export<LPFNREGISTERSERVER>(module, "DllRegisterServer");
  auto unregisterServer = Export<LPFNREGISTERSERVER>(module, "DllUnregisterServer");
  ASSERT_NE(registerServer, nullptr);
  ASSERT_NE(unregisterServer, nullptr);
  ASSERT_EQ(registerServer(), S_OK);

  CLSID clsid = CLSID_NULL;
  // The lookup uses the version-independent ProgID; the other ProgID is tried at the end, once the
  // class is unregistered.
  ASSERT_EQ(CLSIDFromProgID(kQuorinTestCalcIndependentProgId, &clsid), S_OK);
  ASSERT_EQ(clsid, CLSID_QuorinTestCalc);
  CComPtr<IQuorinTestCalc> calc;
  ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IQuorinTestCalc,
                             reinterpret_cast<void**>(&calc)),
            S_OK);

  // Through the vtable.
  LONG sum = 0;
  ASSERT_EQ(calc->Add(2, 40, &sum), S_OK);
  EXPECT_EQ(sum, 42);

  // Through IDispatch::Invoke, arguments reversed.
  CComQIPtr<IDispatch> dispatch(calc);
  ASSERT_NE(dispatch.p, nullptr);
  VARIANT args[2];
  VariantInit(&args[0]);
  VariantInit(&args[1]);
  args[1].vt = VT_I4;
  args[1].lVal = 100;  // a
  args[0].vt = VT_I4;
  args[0].lVal = 23;  // b
  // Two positional arguments and no named ones. args[1] is the first parameter, 100, and args[0]
  // the second, 23, so the call yields 123.
  DISPPARAMS params{args, nullptr, 2, 0};
  VARIANT result;
  VariantInit(&result);
  ASSERT_EQ(dispatch->Invoke(1, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, &result,
                             nullptr, nullptr),
            S_OK);
  EXPECT_EQ(result.vt, VT_I4);
  EXPECT_EQ(result.lVal, 123);

  // Events.
  BSTR name = SysAllocString(u"probe");
  // The name must be set before Fire, which sends it as the text of the event: the sink expects
  // "probe" beside the value 9.
  ASSERT_EQ(calc->put_Name(name), S_OK);
  SysFreeString(name);
  CComQIPtr<IConnectionPointContainer> container(calc);
  ASSERT_NE(container.p, nullptr);
  CComPtr<IConnectionPoint> point;
  ASSERT_EQ(container->FindConnectionPoint(DIID__DQuorinTestEvents, &point), S_OK);
  CComObject<CEventSink>* sink = nullptr;
  ASSERT_EQ(CComObject<CEventSink>::CreateInstance(&sink), S_OK);
  // A new CComObject starts without a reference. The holder takes the first one, which keeps the
  // raw sink pointer usable for the checks below, even after Unadvise.
  CComPtr<IUnknown> sinkHolder(sink->GetUnknown());
  DWORD cookie = 0;
  ASSERT_EQ(point->Advise(sinkHolder, &cookie), S_OK);
  EXPECT_EQ(cookie, 1u);
  // The sink is called before Fire returns, so its records can be read at once without waiting.
  ASSERT_EQ(calc->Fire(9), S_OK);
  ASSERT_EQ(sink->values.size(), 1u);
  EXPECT_EQ(sink->values[0], 9);
  EXPECT_EQ(sink->texts[0], u"probe");
  // Ends the connection, so that the point lets go of the sink before the objects are taken down.
  EXPECT_EQ(point->Unadvise(cookie), S_OK);

  // Error information: description, source ProgID and interface.
  CComQIPtr<ISupportErrorInfo> support(calc);
  ASSERT_NE(support.p, nullptr);
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IQuorinTestCalc), S_OK);
  // S_FALSE is a success code that means "no": rich errors are promised for the calculator's own
  // interface and not for IDispatch.
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IDispatch), S_FALSE);
  BSTR message = SysAllocString(u"calibration missing");
  EXPECT_EQ(calc->Fail(message), E_FAIL);
  SysFreeString(message);
  CComPtr<IErrorInfo> info;
  // Takes the error object that Fail left for this thread. It must be fetched before other COM
  // calls, which could replace or clear it.
  ASSERT_EQ(GetErrorInfo(0, &info), S_OK);
  BSTR text = nullptr;
  info->GetDescription(&text);
  EXPECT_EQ(std::u16string(text), u"calibration missing");
  // The getters hand over a BSTR that the caller owns, so the description is freed before the same
  // variable receives the source.
  SysFreeString(text);
  info->GetSource(&text);
  EXPECT_EQ(std::u16string(text), kQuorinTestCalcProgId);
  SysFreeString(text);
  GUID guid = GUID_NULL;
  info->GetGUID(&guid);
  EXPECT_EQ(guid, IID_IQuorinTestCalc);

  // The module stays while its objects live; unregistered, the class is gone.
  auto canUnload = Export<LPFNCANUNLOADNOW>(module, "DllCanUnloadNow");
  // Objects of the module are still referenced here, so it must refuse to unload.
  EXPECT_EQ(canUnload(), S_FALSE);
  // The five pointers all refer to the module's objects, so each must be emptied before the module
  // may report S_OK. The order among them doesn't matter. The sink and the error object can stay,
  // as they don't hold the module.
  point = nullptr;
  container = nullptr;
  support = nullptr;
  dispatch = nullptr;
  calc = nullptr;
  EXPECT_EQ(canUnload(), S_OK);
  // Unregistering comes before the last activation, which must then find neither the class nor its
  // ProgID.
  ASSERT_EQ(unregisterServer(), S_OK);
  CComPtr<IUnknown> again;
  EXPECT_EQ(CoCreateInstance(CLSID_QuorinTestCalc, nullptr, CLSCTX_ALL, IID_IUnknown,
                             reinterpret_cast<void**>(&again)),
            REGDB_E_CLASSNOTREG);
  EXPECT_EQ(CLSIDFromProgID(kQuorinTestCalcProgId, &clsid), CO_E_CLASSSTRING);
  // Gives COM the chance to drop the library it loaded for the activation, before the test gives
  // up its own handle.
  CoFreeUnusedLibraries();
  FreeLibrary(module);
}

TEST_F(ActivationTest, LocalServerEntryLoadsTheServerLibraryInProcess) {
  HMODULE module = LoadLibraryA(QUORIN_COM_TESTMODULE);
  ASSERT_NE(module, nullptr);
  // A server executable registers its library as the local server.
  const std::u16string path = platform::Utf8ToUtf16(QUORIN_COM_TESTMODULE);
  // The registration names the same class that the test module serves, but is applied by hand
  // below, so that the module is entered as a local server and not by its own DllRegisterServer.
  const platform::ClassRegistration reg{&CLSID_QuorinTestCalc, kQuorinTestCalcProgId, nullptr,
                                        u"Calc", u"free", nullptr, nullptr, true};
  platform::RegistryScript script = platform::ClassScript(reg);
  // The script's placeholders are filled in here: the path stands in quotes, as in a command line,
  // while the InprocServer32 entries of the next test use a bare path. TRUE writes the entries and
  // FALSE, at the end, removes them.
  ASSERT_EQ(platform::ApplyRegistryScript(
                script, {{u"MODULE", u"\"" + path + u"\""}, {u"MODULETYPE", u"LocalServer32"}},
                TRUE, KEY_WOW64_64KEY),
            S_OK);
  CComPtr<IQuorinTestCalc> calc;
  // A request limited to in-process servers must not fall back to the LocalServer32 entry, even
  // though that entry names a loadable library.
  EXPECT_EQ(CoCreateInstance(CLSID_QuorinTestCalc, nullptr, CLSCTX_INPROC_SERVER,
                             IID_IQuorinTestCalc, reinterpret_cast<void**>(&calc)),
            REGDB_E_CLASSNOTREG);
  ASSERT_EQ(CoCreateInstance(CLSID_QuorinTestCalc, nullptr, CLSCTX_LOCAL_SERVER,
                             IID_IQuorinTestCalc, reinterpret_cast<void**>(&calc)),
            S_OK);
  LONG sum = 0;
  EXPECT_EQ(calc->Add(1, 1, &sum), S_OK);
  EXPECT_EQ(sum, 2);
  // The object's code lives in the library, so the object has to go before the handle is freed.
  calc = nullptr;
  platform::ApplyRegistryScript(script, {{u"MODULE", u""}, {u"MODULETYPE", u"LocalServer32"}},
                                FALSE, KEY_WOW64_64KEY);
  FreeLibrary(module);
}

TEST_F(ActivationTest, BrokenRegistrationsFailCleanly) {
  const CLSID missing = {0x66AA0001, 0x0004, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x01}};
  // Starts as a non-null value, so that the check below proves that a failed activation clears the
  // output.
  void* out = reinterpret_cast<void*>(1);
  EXPECT_EQ(CoCreateInstance(missing, nullptr, CLSCTX_ALL, IID_IUnknown, &out),
            REGDB_E_CLASSNOTREG);
  EXPECT_EQ(out, nullptr);

  // Writes the InprocServer32 entry of the same class on each call. A later call replaces the path
  // of the earlier one, so each activation sees the library registered just before it.
  auto registerServer = [&](const std::u16string& path) {
    const platform::ClassRegistration reg{&missing, nullptr, nullptr, nullptr, nullptr,
                                          nullptr, nullptr, false};
    return platform::ApplyRegistryScript(platform::ClassScript(reg),
                                         {{u"MODULE", path}, {u"MODULETYPE", u"InprocServer32"}},
                                         TRUE, KEY_WOW64_64KEY);
  };
  // Registering succeeds although the library doesn't exist: the path is only put to the test when
  // an object is created.
  ASSERT_EQ(registerServer(u"/nonexistent/libnothing.so"), S_OK);
  EXPECT_EQ(CoCreateInstance(missing, nullptr, CLSCTX_ALL, IID_IUnknown, &out), CO_E_DLLNOTFOUND);
  // A library without DllGetClassObject.
  ASSERT_EQ(registerServer(u"libplatform_resources.so"), S_OK);
  EXPECT_EQ(CoCreateInstance(missing, nullptr, CLSCTX_ALL, IID_IUnknown, &out), CO_E_ERRORINDLL);
  // The test module does not serve this class.
  ASSERT_EQ(registerServer(platform::Utf8ToUtf16(QUORIN_COM_TESTMODULE)), S_OK);
  // Here the library loads and has the entry point, so the refusal is the answer of the module
  // itself.
  EXPECT_EQ(CoCreateInstance(missing, nullptr, CLSCTX_ALL, IID_IUnknown, &out),
            CLASS_E_CLASSNOTAVAILABLE);
  // The class is still registered, so only the missing output pointer can cause this error.
  EXPECT_EQ(CoCreateInstance(missing, nullptr, CLSCTX_ALL, IID_IUnknown, nullptr), E_INVALIDARG);
}

// A class object that a running server registers itself.
constexpr CLSID kServedClsid = {0x66AA0002, 0x0004, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x02}};

// The smallest class that an activation can create. It has no registry script, so it can be
// reached only through a class object registered at run time, and the type information methods
// report a call as unexpected.
class CServed : public CComObjectRootEx<CComMultiThreadModel>,
                public CComCoClass<CServed, &kServedClsid>,
                public IDispatch {
 public:
  DECLARE_NO_REGISTRY()
  BEGIN_COM_MAP(CServed)
    COM_INTERFACE_ENTRY(IDispatch)
  END_COM_MAP()
  HRESULT GetTypeInfoCount(UINT*) override { return stubs::Unexpected(__func__); }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return stubs::Unexpected(__func__); }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
    return stubs::Unexpected(__func__);
  }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return S_OK;
  }
};

TEST_F(ActivationTest, RegisteredClassObjectsComeFirst) {
  CComPtr<IUnknown> factory;
  // The factory is built straight from the class's creator function, which needs no registry entry
  // and no exported entry point.
  ASSERT_EQ(CComClassFactory::Create(&platform::ThisModule(),
                                     &CServed::_CreatorClass::CreateInstance, IID_IUnknown,
                                     reinterpret_cast<void**>(&factory)),
            S_OK);
  DWORD cookie = 0;
  ASSERT_EQ(CoRegisterClassObject(kServedClsid, factory,
                                  CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER, REGCLS_MULTIPLEUSE,
                                  &cookie),
            S_OK);
  EXPECT_NE(cookie, 0u);
  // Two rounds show that a multiple-use registration survives an activation. The request is for an
  // in-process server although the class object was registered for local and remote ones: a
  // multiple-use object serves its own process too.
  for (int i = 0; i < 2; ++i) {
    CComPtr<IDispatch> object;
    EXPECT_EQ(CoCreateInstance(kServedClsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                               reinterpret_cast<void**>(&object)),
              S_OK);
  }
  EXPECT_EQ(CoRevokeClassObject(cookie), S_OK);
  // The first revocation used the cookie up, so a second one is a bad argument.
  EXPECT_EQ(CoRevokeClassObject(cookie), E_INVALIDARG);
  CComPtr<IDispatch> object;
  EXPECT_EQ(CoCreateInstance(kServedClsid, nullptr, CLSCTX_ALL, IID_IDispatch,
                             reinterpret_cast<void**>(&object)),
            REGDB_E_CLASSNOTREG);

  // Single use serves one activation; suspended ones wait for CoResumeClassObjects.
  ASSERT_EQ(CoRegisterClassObject(kServedClsid, factory, CLSCTX_INPROC_SERVER,
                                  REGCLS_SINGLEUSE | REGCLS_SUSPENDED, &cookie),
            S_OK);
  // While the registration is suspended, the class counts as not registered.
  EXPECT_EQ(CoCreateInstance(kServedClsid, nullptr, CLSCTX_ALL, IID_IDispatch,
                             reinterpret_cast<void**>(&object)),
            REGDB_E_CLASSNOTREG);
  CoResumeClassObjects();
  EXPECT_EQ(CoCreateInstance(kServedClsid, nullptr, CLSCTX_ALL, IID_IDispatch,
                             reinterpret_cast<void**>(&object)),
            S_OK);
  // Dropping the object doesn't bring the registration back: the one activation it allowed is
  // spent, and the next attempt fails.
  object = nullptr;
  EXPECT_EQ(CoCreateInstance(kServedClsid, nullptr, CLSCTX_ALL, IID_IDispatch,
                             reinterpret_cast<void**>(&object)),
            REGDB_E_CLASSNOTREG);
  // The result isn't checked, because the single use may already have ended the registration.
  CoRevokeClassObject(cookie);
}

TEST(ServerCommandLineTest, RegistrationSwitches) {
  // Static storage lets the registration step below use both variables without a capture.
  static int registrations = 0;
  static BOOL lastRegister = FALSE;
  CAtlModule module(&registrations, KEY_WOW64_64KEY);
  module.AddRegistrationStep([](BOOL bRegister) -> HRESULT {
    ++registrations;
    lastRegister = bRegister;
    return S_OK;
  });
  struct Case {
    std::vector<const char*> argv;
    bool handled;
    BOOL registers;
  };
  // The last three cases must fall through to the caller: another switch, the right word without a
  // prefix, and a command line with the program name alone.
  const Case cases[] = {{{"server", "/RegServer"}, true, TRUE},
                        {{"server", "-regserver"}, true, TRUE},
                        {{"server", "/UNREGSERVER"}, true, FALSE},
                        {{"server", "-UnregServer"}, true, FALSE},
                        {{"server", "-Service"}, false, FALSE},
                        {{"server", "RegServer"}, false, FALSE},
                        {{"server"}, false, FALSE}};
  for (const auto& c : cases) {
    // Reset for each case, so that a count of 1 proves that this command line ran the step exactly
    // once.
    registrations = 0;
    auto result = platform::HandleServerCommandLine(static_cast<int>(c.argv.size()),
                                                    c.argv.data(), module);
    EXPECT_EQ(result.has_value(), c.handled) << c.argv.back();
    // An unhandled command line yields nullopt, which must not be dereferenced.
    if (!c.handled) continue;
    EXPECT_EQ(*result, S_OK);
    EXPECT_EQ(registrations, 1);
    EXPECT_EQ(lastRegister, c.registers);
    // The kind is read after the call has returned, so the module has to keep it beyond the
    // registration.
    EXPECT_EQ(module.RegisteringKind(), platform::ServerKind::LocalServer);
  }
}

// Uses no fixture on purpose: the thread must be outside an apartment, which ActivationTest would
// enter.
TEST(ActivationApartmentTest, ActivationNeedsAnApartment) {
  void* out = nullptr;
  EXPECT_EQ(CoCreateInstance(CLSID_QuorinTestCalc, nullptr, CLSCTX_ALL, IID_IUnknown, &out),
            CO_E_NOTINITIALIZED);
  DWORD cookie = 0;
  // This is no COM object, and a call through it would crash. The test depends on the apartment
  // being checked before the pointer is used.
  IUnknown* dummy = reinterpret_cast<IUnknown*>(&cookie);
  EXPECT_EQ(CoRegisterClassObject(kServedClsid, dummy, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                                  &cookie),
            CO_E_NOTINITIALIZED);
}

}  // namespace
