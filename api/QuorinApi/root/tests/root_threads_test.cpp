// The API root object against a scriptable localiser driver and stand-ins of the controls
// library registered under their ProgIDs: initialise and release counting, the not-initialised
// errors, settings and profile store, Connect's reuse and rebuild, client events fired on the
// outgoing scheduler, and the exit dump.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "api/QuorinApi/device/mscannercontrolconnection.h"
#include "api/QuorinApi/device/tests/support/classinfo.h"
#include "api/QuorinApi/device/tests/support/comtest.h"
#include "api/QuorinApi/device/tests/support/fakelocaliserdriver.h"
#include "api/QuorinApi/device/tests/support/fakepeers.h"
#include "api/QuorinApi/root/ccomprofile.h"
#include "api/QuorinApi/root/ccomquorinapi.h"
#include "api/QuorinApi/root/tests/support/controlsstandin.h"
#include "api/QuorinApi/root/tests/support/roottest.h"
#include "api/interfaces/quorinapifacets.h"
#include "api/interfaces/quorinctrls.h"
#include "framework/core/tests/support/coretest.h"
#include "framework/core/tests/support/testtext.h"
#include "framework/filers/mfilertagged.h"
#include "framework/filers/mtaggedxmlfilerin.h"
#include "platform/guid/guid.h"
#include "platform/oleaut/ccombstr.h"
#include "platform/testing/stubs.h"
#include "platform/testing/testwait.h"

namespace {

using devicetest::FakeLocaliserDriver;
using roottest::Text;
using testtext::T;
using testtext::Utf8;

constexpr CLSID kInitialiserClsid = {0x1D0A0001, 0, 0, {1, 2, 3, 4, 5, 6, 7, 8}};
constexpr CLSID kGuiFactoryClsid = {0x1D0A0002, 0, 0, {1, 2, 3, 4, 5, 6, 7, 8}};
constexpr CLSID kDiagnosticsClsid = {0x1D0A0003, 0, 0, {1, 2, 3, 4, 5, 6, 7, 8}};

// A missing error object gives a readable marker, so the helper can be used in failure messages
// where the call may have set no error.
std::string ErrorMessageOf(IQuorinApiError* error) {
  if (!error) return "<no error object>";
  CComBSTR message;
  error->GetErrorMessage(&message);
  return Text(message);
}

// Stands in for the controls library's initialiser. Each successful Initialise raises count and
// each Deinitialise lowers it, so tests can read from count and deinitialised whether the API
// balanced its calls.
class FakeInitialiser : public CComObjectRootEx<CComMultiThreadModel>,
                        public IQuorinCtrlsInitialiser {
 public:
  BEGIN_COM_MAP(FakeInitialiser)
    COM_INTERFACE_ENTRY(IQuorinCtrlsInitialiser)
  END_COM_MAP()
  HRESULT Initialise(IQuorinApi* api, BSTR locale, BSTR* errorMessage) override {
    // The failure path returns before any field changes, so a failed attempt leaves count and held
    // as they were.
    if (!failWith.empty()) {
      *errorMessage = SysAllocString(failWith.c_str());
      return E_FAIL;
    }
    // This takes a reference on the API, which lasts until Deinitialise brings count to zero. A
    // test that initialises must therefore also call ReleaseApi, or the API object outlives the
    // fixture.
    held = api;
    this->locale = Text(locale);
    ++count;
    return S_OK;
  }
  HRESULT Deinitialise() override {
    if (--count == 0) held.Release();
    ++deinitialised;
    return S_OK;
  }
  // The copy adds a reference and Detach passes it to the caller, who must release it. Before
  // Initialise the result is null.
  HRESULT GetQuorinApi(IQuorinApi** api) override {
    *api = CComPtr<IQuorinApi>(held).Detach();
    return S_OK;
  }
  std::u16string failWith;
  CComPtr<IQuorinApi> held;
  std::string locale;
  int count = 0;
  int deinitialised = 0;
};

// Leaves a small file at the name it is given, so the exit dump test can see that the API asked
// the controls library for its dump as well.
class FakeCtrlsDiagnostics : public CComObjectRootEx<CComMultiThreadModel>,
                             public IQuorinCtrlsDiagnostics {
 public:
  BEGIN_COM_MAP(FakeCtrlsDiagnostics)
    COM_INTERFACE_ENTRY(IQuorinCtrlsDiagnostics)
  END_COM_MAP()
  HRESULT DumpFlowLogs(BSTR fileName, BSTR*) override {
    std::ofstream(Utf8(MString::FromBSTR(fileName))) << "controls";
    return S_OK;
  }
};

// A client's _IQuorinApiEvents sink: records (dispid, first argument).
class EventSink : public CComObjectRootEx<CComMultiThreadModel>,
                  public stubs::NoTypeInfo<IDispatch> {
 public:
  // Answers for the event interface with its IDispatch pointer, since a connection point asks a
  // sink for the event interface when it is advised.
  BEGIN_COM_MAP(EventSink)
    COM_INTERFACE_ENTRY(IDispatch)
    COM_INTERFACE_ENTRY_IID(DIID__IQuorinApiEvents, IDispatch)
  END_COM_MAP()
  HRESULT Invoke(DISPID dispid, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                 UINT*) override {
    // Arguments arrive reversed: the first is the last.
    const VARIANT& first = params->rgvarg[params->cArgs - 1];
    // An argument that is not VT_I4 is recorded as -1, so a wrong argument type shows up as a
    // wrong value. The event is recorded before the result is chosen, so a failing sink still
    // shows what reached it.
    events.Add({dispid, first.vt == VT_I4 ? first.lVal : -1});
    return fail ? E_FAIL : S_OK;
  }
  devicetest::Recorder<std::pair<DISPID, LONG>> events;
  bool fail = false;
};

// Makes a class registration return the same object on every creation. The test can then set up
// and inspect the very instance the API uses. The pointer is captured without a reference, so the
// fixture has to keep the object alive.
template <class T>
devicetest::Maker Singleton(CComObjectNoLock<T>* object) {
  return [object](REFIID riid, void** out) { return object->QueryInterface(riid, out); };
}

// CreateInstance gives an object with a reference count of zero. The AddRef makes that one, and
// this reference belongs to the caller, who must release it or put it in a smart pointer without
// adding another.
template <class T>
CComObjectNoLock<T>* MakeNoLock() {
  CComObjectNoLock<T>* object = nullptr;
  CComObjectNoLock<T>::CreateInstance(&object);
  object->AddRef();
  return object;
}

// Builds the API object with fakes behind every class it creates and one event sink already
// advised. Tests start uninitialised: they call Initialise, usually Connect, and must end with
// ReleaseApi.
class RootTest : public testing::Test {
 protected:
  RootTest()
      : driver(FakeLocaliserDriver::Create()),
        initialiser(MakeNoLock<FakeInitialiser>()),
        factory(MakeNoLock<controlsstandin::GuiFactory>()),
        diagnostics(MakeNoLock<FakeCtrlsDiagnostics>()),
        driverClass(devicetest::kFakeLocaliserDriverClsid,
                    [this](REFIID riid, void** object) { return driver->QueryInterface(riid, object); }),
        initialiserClass(kInitialiserClsid, Singleton(initialiser), kQuorinCtrlsInitialiserProgId),
        factoryClass(kGuiFactoryClsid, Singleton(factory), kQuorinCtrlsGuiFactoryProgId),
        diagnosticsClass(kDiagnosticsClsid, Singleton(diagnostics), kQuorinCtrlsDiagnosticsProgId) {
    // The fake driver reports a state change while it handles a command, as a device would:
    // Connect and Resume end in Idle, Disconnect in Disconnected. Other commands change no state
    // here.
    driver->during = [this](const std::u16string& command) {
      if (command == u"Connect" || command == u"Resume") driver->FireState(LocaliserState_Idle);
      if (command == u"Disconnect") driver->FireState(LocaliserState_Disconnected);
    };
    EXPECT_EQ(CCoMQuorinApi::_CreatorClass::CreateInstance(nullptr, IID_IQuorinApi,
                                                          reinterpret_cast<void**>(&api.p)),
              S_OK);
    CComObjectNoLock<EventSink>* made = MakeNoLock<EventSink>();
    // Writing to p directly takes over the reference from MakeNoLock. A normal assignment would
    // add a second one that nobody releases.
    sink.p = made;
    CComQIPtr<IConnectionPointContainer> container(api);
    EXPECT_EQ(container->FindConnectionPoint(DIID__IQuorinApiEvents, &point), S_OK);
    EXPECT_EQ(point->Advise(made->GetUnknown(), &cookie), S_OK);
  }
  // The sink is unadvised and the API released before the fakes lose the reference the fixture
  // holds on them, so the API can still call them while it shuts down. The smart pointer members
  // would otherwise let go only after this body.
  ~RootTest() override {
    point->Unadvise(cookie);
    point.Release();
    api.Release();
    for (IUnknown* object : std::initializer_list<IUnknown*>{
             driver->GetUnknown(), initialiser->GetUnknown(), factory->GetUnknown(),
             diagnostics->GetUnknown()}) {
      object->Release();
    }
  }

  // Works before InitialiseApi as well as after it. The persistence path is this test's own
  // folder, so saved profiles do not meet those of other tests.
  CComPtr<IQuorinApiSettings> Settings(const char16_t* locale = u"en-US") {
    CComPtr<IQuorinApiSettings> settings;
    EXPECT_EQ(api->CreateApiSettings(&settings), S_OK);
    settings->put_Locale(CComBSTR(locale));
    settings->put_PersistencePath(CComBSTR(static_cast<const TCHAR*>(T(folder))));
    return settings;
  }
  // A failed ASSERT leaves only this helper. The test that called it carries on and reports its
  // own failures too.
  void Initialise() {
    CComPtr<IQuorinApiError> error;
    ASSERT_EQ(api->InitialiseApi(Settings(), &error), S_OK) << ErrorMessageOf(error);
  }
  // A profile of the fake localiser driver without a scanner.
  static CComPtr<IProfile> Profile(const std::string& localiser = "<A type=\"int\">1</A>") {
    // Only the content of the localiser connection settings varies. Two calls with the same
    // argument give separate objects with equal content, while another argument gives a profile
    // that Connect must treat as different.
    std::string text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><MFilerTaggedXml><Quorin_API_Profile>"
        "<Version type=\"int\">1</Version><Localiser type=\"string\">" +
        Utf8(GuidText(devicetest::kFakeLocaliserDriverClsid)) +
        "</Localiser><Scanner type=\"string\">" + Utf8(GuidText(kScannerDriverIdNone)) +
        "</Scanner><LocaliserConnectionSettings>" + localiser + "</LocaliserConnectionSettings>";
    // The six other documents get fixed content. None is empty, which the test with the reading
    // thread relies on when it takes an empty document for an error.
    for (const char* tag : {"ScannerConnectionSettings", "LocaliserReadySettingsForScanning",
                            "LocaliserReadySettingsForTactile",
                            "LocaliserMeasurementSettingsForScanning",
                            "LocaliserMeasurementSettingsForTactile", "ScannerMeasurementSettings"}) {
      text += std::string("<") + tag + "><B type=\"int\">2</B></" + tag + ">";
    }
    text += "</Quorin_API_Profile></MFilerTaggedXml>";
    MInFilerTaggedXml reader(T(text), T("MFilerTaggedXml"));
    MFilerTagged filer(&reader, nullptr);
    MProfile profile;
    // An EXPECT is needed here, since an ASSERT returns without a value and this function has to
    // return a profile.
    EXPECT_TRUE(profile.ReadTagged(filer, T("Quorin_API_Profile")));
    return CCoMProfile::Create(profile);
  }
  // A GUID in braces takes 38 characters: 32 digits, 4 hyphens and 2 braces. With the terminating
  // zero the buffer needs 39.
  static MString GuidText(const GUID& guid) {
    char16_t text[39];
    StringFromGUID2(guid, text, 39);
    return MString(text);
  }
  // Keeps the text of each log entry up to its first space, so commands compare without their
  // arguments. An entry without a space is kept whole, because substr accepts npos as the length.
  std::vector<std::u16string> DriverCommands() {
    std::vector<std::u16string> commands;
    for (const std::u16string& entry : driver->Log()) {
      commands.push_back(entry.substr(0, entry.find(u' ')));
    }
    return commands;
  }

  // Members are built in this order and destroyed in reverse. The apartment must therefore stay
  // first: COM is ready before any object is made and is left after the last smart pointer and
  // registration are gone.
  devicetest::Apartment apartment;
  devicetest::TriggerObjectClasses triggerObjects;
  // The four raw pointers each stand for one reference, which the destructor gives back. They have
  // to come before the registrations, whose makers use them.
  CComObjectNoLock<FakeLocaliserDriver>* driver;
  CComObjectNoLock<FakeInitialiser>* initialiser;
  CComObjectNoLock<controlsstandin::GuiFactory>* factory;
  CComObjectNoLock<FakeCtrlsDiagnostics>* diagnostics;
  devicetest::ClassRegistration driverClass;
  devicetest::ClassRegistration initialiserClass;
  devicetest::ClassRegistration factoryClass;
  devicetest::ClassRegistration diagnosticsClass;
  // The path ends in a separator, as tests append file names to it directly.
  std::string folder = roottest::FreshFolder("persistence");
  CComPtr<IQuorinApi> api;
  CComPtr<EventSink> sink;
  CComPtr<IConnectionPoint> point;
  DWORD cookie = 0;
};


TEST_F(RootTest, EverythingButSettingsFailsBeforeInitialiseApi) {
  CComPtr<IProfileStore> store;
  CComPtr<IGuiFactory> gui;
  ConnectionState state = ConnectionStateError;
  // Each name is also the method name expected in the error details, so it must match the API
  // method exactly: "Connect" becomes "CCoMQuorinApi.Connect:ApiNotInitialised ()".
  const struct {
    const char* name;
    std::function<HRESULT(IQuorinApiError**)> call;
  } calls[] = {
      {"Connect", [&](IQuorinApiError** e) { return api->Connect(Profile(), e); }},
      {"GetProfileStore", [&](IQuorinApiError** e) { return api->GetProfileStore(&store, e); }},
      {"GetGuiFactory", [&](IQuorinApiError** e) { return api->GetGuiFactory(&gui, e); }},
      {"GetConnectionState", [&](IQuorinApiError** e) { return api->GetConnectionState(&state, e); }},
      {"Disconnect", [&](IQuorinApiError** e) { return api->Disconnect(e); }},
      {"Resume", [&](IQuorinApiError** e) { return api->Resume(e); }},
  };
  for (const auto& c : calls) {
    CComPtr<IQuorinApiError> error;
    EXPECT_EQ(c.call(&error), E_FAIL) << c.name;
    EXPECT_EQ(ErrorMessageOf(error), "API not initialized.") << c.name;
    CComBSTR message, details;
    ASSERT_TRUE(error);
    error->GetDetails(&message, &details);
    EXPECT_EQ(Text(details), std::string("CCoMQuorinApi.") + c.name + ":ApiNotInitialised ()");
  }
  CComPtr<IUnknown> facet;
  CComPtr<IQuorinApiError> error;
  // This call is kept out of the table because its message is the general one for internal errors,
  // not "API not initialized.".
  EXPECT_EQ(api->CreateMeasurementFacet(IID_IUnknown, &facet, &error), E_FAIL);
  EXPECT_EQ(ErrorMessageOf(error), "An internal error occurred.");
  // Null arguments are checked before the initialised state, so these give E_POINTER and not
  // E_FAIL. ReleaseApi without an earlier InitialiseApi does nothing and succeeds.
  EXPECT_EQ(api->GetProfileStore(nullptr, nullptr), E_POINTER);
  EXPECT_EQ(api->Connect(nullptr, nullptr), E_POINTER);
  EXPECT_EQ(api->ReleaseApi(nullptr), S_OK);
}

TEST_F(RootTest, InitialiseAndReleaseCount) {
  EXPECT_EQ(api->InitialiseApi(nullptr, nullptr), E_POINTER);
  Initialise();
  CComPtr<IQuorinApiError> error;
  // A second InitialiseApi only raises the API's own count: the controls library is not
  // initialised again and the de-DE settings are not taken over. Two calls therefore need two
  // ReleaseApi calls before anything is shut down.
  ASSERT_EQ(api->InitialiseApi(Settings(u"de-DE"), &error), S_OK);
  EXPECT_EQ(initialiser->count, 1);
  EXPECT_EQ(initialiser->locale, "en-US");
  ASSERT_EQ(api->ReleaseApi(nullptr), S_OK);
  EXPECT_EQ(initialiser->deinitialised, 0);
  CComPtr<IQuorinApiSettings> inUse;
  ASSERT_EQ(api->CreateApiSettings(&inUse), S_OK);
  CComBSTR locale;
  inUse->get_Locale(&locale);
  EXPECT_EQ(Text(locale), "en-US");  // the first call's settings
  CComPtr<IGuiFactory> gui;
  ASSERT_EQ(api->GetGuiFactory(&gui, nullptr), S_OK);
  EXPECT_EQ(gui.p, static_cast<IGuiFactory*>(factory));
  gui.Release();
  ASSERT_EQ(api->ReleaseApi(nullptr), S_OK);
  EXPECT_EQ(initialiser->deinitialised, 1);
  EXPECT_EQ(initialiser->held.p, nullptr);
  // After the last release the client's settings are gone and new settings objects start from the
  // defaults, so the path is no longer the test folder. GetConnectionState fails again as it did
  // before initialising.
  CComPtr<IQuorinApiSettings> defaults;
  ASSERT_EQ(api->CreateApiSettings(&defaults), S_OK);
  CComBSTR path;
  defaults->get_PersistencePath(&path);
  EXPECT_EQ(Text(path), ".\\");
  ConnectionState state;
  EXPECT_EQ(api->GetConnectionState(&state, nullptr), E_FAIL);
}

TEST_F(RootTest, FailedControlsInitialiseLeavesTheApiUninitialised) {
  initialiser->failWith = u"no screen";
  CComPtr<IQuorinApiError> error;
  EXPECT_EQ(api->InitialiseApi(Settings(), &error), E_FAIL);
  // The API puts its own sentence first and then appends the text the controls library returned.
  EXPECT_EQ(ErrorMessageOf(error), "Failed to initialize API user interface. no screen");
  EXPECT_EQ(initialiser->deinitialised, 0);  // nothing to balance
  CComPtr<IGuiFactory> gui;
  EXPECT_EQ(api->GetGuiFactory(&gui, nullptr), E_FAIL);
  // The same API object must accept another attempt after the failure. A count of 1 shows that the
  // failed call left nothing behind.
  initialiser->failWith.clear();
  Initialise();
  EXPECT_EQ(initialiser->count, 1);
  api->ReleaseApi(nullptr);
}

TEST_F(RootTest, ForeignSettingsObjectsAreRefused) {
  CComPtr<IQuorinApiError> error;
  CComPtr<IQuorinApiSettings> foreign;
  foreign.p = reinterpret_cast<IQuorinApiSettings*>(MakeNoLock<controlsstandin::GuiFactory>());
  EXPECT_EQ(api->InitialiseApi(foreign, &error), E_FAIL);
  ASSERT_TRUE(error);
  CComBSTR message, details;
  error->GetDetails(&message, &details);
  EXPECT_NE(Text(details).find("CCoMQuorinApi.InitialiseApi:QueryGetPointer"), std::string::npos);
  // The settings are checked before the controls library is called, so a refused object leaves it
  // untouched.
  EXPECT_EQ(initialiser->count, 0);
}

TEST_F(RootTest, ProfileStoreIsBoundToThePersistencePath) {
  Initialise();
  CComPtr<IProfileStore> store;
  ASSERT_EQ(api->GetProfileStore(&store, nullptr), S_OK);
  ASSERT_EQ(store->SaveProfile(CComBSTR(u"p"), Profile(), nullptr), S_OK);
  EXPECT_TRUE(std::filesystem::exists(folder + "p.profile"));
  CComPtr<IProfile> loaded;
  ASSERT_EQ(store->LoadProfile(CComBSTR(u"p"), &loaded, nullptr), S_OK);
  // The result starts at 0, so a failed IsEqualTo call cannot pass as equal. The loaded profile is
  // compared by content with a newly made one.
  LONG equal = 0;
  loaded->IsEqualTo(Profile(), &equal);
  EXPECT_EQ(equal, 1);
  api->ReleaseApi(nullptr);
}

TEST_F(RootTest, ConnectReusesAnEqualProfileAndRebuildsForAnother) {
  Initialise();
  CComPtr<IQuorinApiError> error;
  ASSERT_EQ(api->Connect(Profile(), &error), S_OK) << ErrorMessageOf(error);
  ConnectionState state = ConnectionStateDisconnected;
  ASSERT_EQ(api->GetConnectionState(&state, nullptr), S_OK);
  EXPECT_EQ(state, ConnectionStateConnected);
  const size_t commands = DriverCommands().size();
  // This profile is a new object with the same content, so reuse is decided by comparing content
  // and not pointers.
  ASSERT_EQ(api->Connect(Profile(), nullptr), S_OK);
  EXPECT_EQ(DriverCommands().size(), commands);  // same profile: no device call
  ASSERT_EQ(api->Connect(Profile("<A type=\"int\">9</A>"), nullptr), S_OK);
  const std::vector<std::u16string> after = DriverCommands();
  ASSERT_GT(after.size(), commands);
  // The search starts after the entries counted earlier, or the Connect of the first connection
  // would satisfy it. The ASSERT above guarantees that there are entries beyond that offset.
  EXPECT_NE(std::find(after.begin() + commands, after.end(), u"Disconnect"), after.end());
  EXPECT_NE(std::find(after.begin() + commands, after.end(), u"Connect"), after.end());
  ASSERT_EQ(api->Disconnect(nullptr), S_OK);
  // Connected, then Disconnected and Connected again for the rebuild, then Disconnected.
  ASSERT_TRUE(sink->events.WaitFor(4));
  const auto events = sink->events.Values();
  EXPECT_EQ(events.front(), std::make_pair(DISPID_QuorinApi_OnConnectionStateChange,
                                           LONG{ConnectionStateConnected}));
  EXPECT_EQ(events.back(), std::make_pair(DISPID_QuorinApi_OnConnectionStateChange,
                                          LONG{ConnectionStateDisconnected}));
  // Events must not arrive on the thread that called Connect or Disconnect, so a client's handler
  // does not run inside its own call.
  for (std::thread::id thread : sink->events.Threads()) EXPECT_NE(thread, std::this_thread::get_id());
  api->ReleaseApi(nullptr);
}

TEST_F(RootTest, FacetsReadTheCurrentProfileWhileAClientConnects) {
  Initialise();
  // Looks up the API by its context id, as the interface through which facets read from it. The
  // raw pointer stays usable because the fixture holds the API throughout the test.
  IMeasurementContext* context =
      MApiContextRegistry::Find(static_cast<CCoMQuorinApi*>(api.p)->GetContextId()).Get();
  ASSERT_NE(context, nullptr);
  std::atomic<bool> done{false};
  std::atomic<bool> reading{false};
  std::string unexpected;  // the reader's, read after the join
  std::thread reader([&] {
    while (!done) {
      try {
        // While profiles are being swapped the reader may see a complete document or the
        // NotConnected error. Any other outcome is kept in unexpected and fails the test after the
        // join.
        if (context->GetCurrentProfileXmlInfo(LocaliserReadySettingsForTactile).IsEmpty()) {
          unexpected = "an empty document";
        }
      } catch (const MException& error) {
        const std::string name = Utf8(roottest::ErrorName(error));
        if (name != "CCoMQuorinApi.GetCurrentProfile:NotConnected") unexpected = name;
      }
      reading = true;
    }
  });
  // Waits up to about a second for the first pass of the reader, so that the connects below really
  // overlap with reads.
  for (int i = 0; i < 1000 && !reading; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Every Connect replaces the profile: the localiser settings alternate.
  for (int i = 0; i < 40; ++i) {
    // Values run 3, 1, 3, 1, so each Connect differs from the one before it and forces a rebuild.
    // EXPECT is used so that a failed round still reaches the join.
    EXPECT_EQ(api->Connect(Profile(i % 2 ? "<A type=\"int\">1</A>" : "<A type=\"int\">3</A>"),
                           nullptr),
              S_OK);
    // Every fourth round disconnects, at i = 3, 7 and so on up to 39, so the reader also meets the
    // unconnected state and the loop ends disconnected.
    if (i % 4 == 3) {
      EXPECT_EQ(api->Disconnect(nullptr), S_OK);
    }
  }
  // The flag must be set before the join, as the reader runs until it sees it.
  done = true;
  reader.join();
  EXPECT_TRUE(reading);
  EXPECT_EQ(unexpected, "");
  api->ReleaseApi(nullptr);
}

TEST_F(RootTest, FacetsReadTheSettingsWhileAClientReleasesTheApi) {
  Initialise();
  IMeasurementContext* context =
      MApiContextRegistry::Find(static_cast<CCoMQuorinApi*>(api.p)->GetContextId()).Get();
  ASSERT_NE(context, nullptr);
  // One full round of initialise and release records the two paths a reader may see. They must
  // differ, or the check in the thread could not tell the client's settings from the defaults.
  const std::string initialised = Utf8(context->GetPersistencePath());
  ASSERT_EQ(api->ReleaseApi(nullptr), S_OK);
  const std::string released = Utf8(context->GetPersistencePath());
  ASSERT_NE(initialised, released);
  std::atomic<bool> done{false};
  std::atomic<int> reads{0};
  std::string unexpected;  // the reader's, read after the join
  std::thread reader([&] {
    while (!done) {
      const std::string path = Utf8(context->GetPersistencePath());
      const std::string locale = Utf8(context->GetLocaleName());
      if (path != initialised && path != released) unexpected = "path " + path;
      CComPtr<IGuiFactory> gui;
      // A failure is accepted, since the API may be released at that moment. Success, however,
      // must give the registered factory and nothing else.
      const HRESULT hr = api->GetGuiFactory(&gui, nullptr);
      if (hr == S_OK && gui.p != static_cast<IGuiFactory*>(factory)) unexpected = "another factory";
      ++reads;
    }
  });
  // Each round replaces the settings twice: the client's on the first InitialiseApi, the
  // defaults on the last ReleaseApi.
  for (int i = 0; i < 40; ++i) {
    Initialise();
    ASSERT_EQ(api->ReleaseApi(nullptr), S_OK);
    const int seen = reads;
    // Waiting for two more reads ensures that one ran entirely after the release. With seen at 5,
    // the sixth may have begun earlier, but the seventh began after the count was taken. The wait
    // is bounded in case the reader stalls.
    for (int wait = 0; wait < devicetest::kWaitMs && reads < seen + 2; ++wait) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  done = true;
  reader.join();
  EXPECT_GT(reads, 0);
  EXPECT_EQ(unexpected, "");
  EXPECT_EQ(initialiser->count, 0);
}

TEST_F(RootTest, ButtonEventsAndErrorsReachEverySink) {
  // A second sink that returns E_FAIL for each event. Its failure must not keep the event from the
  // other sink, nor stop later events from reaching it.
  CComObjectNoLock<EventSink>* failing = MakeNoLock<EventSink>();
  failing->fail = true;
  CComPtr<EventSink> second;
  second.p = failing;
  DWORD secondCookie = 0;
  ASSERT_EQ(point->Advise(failing->GetUnknown(), &secondCookie), S_OK);
  Initialise();
  ASSERT_EQ(api->Connect(Profile(), nullptr), S_OK);
  VARIANT button;
  VariantInit(&button);
  button.vt = VT_UI1;
  // The button number is an unsigned byte, and 200 is above 127, so a conversion through a signed
  // type would show as -56. The sink records 200 only if the value arrives as VT_I4.
  button.bVal = 200;
  driver->FireButton(button, ButtonEvent_DoubleUp);
  const auto isButton = [](const std::pair<DISPID, LONG>& e) {
    return e.first == DISPID_QuorinApi_OnButtonEvent;
  };
  for (EventSink* target : {sink.p, static_cast<EventSink*>(failing)}) {
    bool seen = false;
    // Connection events may come before the button, so the loop waits for one, two and then three
    // events and searches all received so far each time.
    for (int i = 1; i <= 3 && !seen; ++i) {
      target->events.WaitFor(static_cast<size_t>(i));
      const auto events = target->events.Values();
      seen = std::any_of(events.begin(), events.end(), isButton);
    }
    ASSERT_TRUE(seen);
    const auto events = target->events.Values();
    EXPECT_EQ(std::find_if(events.begin(), events.end(), isButton)->second, 200);
  }
  point->Unadvise(secondCookie);
  api->ReleaseApi(nullptr);
}

TEST_F(RootTest, LastReleaseWritesTheExitDumpAsPrivateFiles) {
  CComPtr<IQuorinApiSettings> settings = Settings();
  // The logging settings are a second interface of the same settings object, so what is put here
  // reaches InitialiseApi with the rest.
  CComQIPtr<IQuorinApiDiagnosticSettings> logging(settings);
  const std::string dumps = roottest::FreshFolder("dumps");
  // Only the dump on exit is enabled. Its path holds ${moduleName}, which each module replaces
  // with its own name, so one setting yields both QuorinApi.log and QuorinCtrls.log.
  const std::string document =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><LoggingSettings><FlowLogging>"
      "<Version type=\"uint\">1</Version><DumpOnCrash><Enabled type=\"bool\">0</Enabled>"
      "<LogFilePath type=\"string\">x</LogFilePath></DumpOnCrash><DumpOnExit>"
      "<Enabled type=\"bool\">1</Enabled><LogFilePath type=\"string\">" + dumps +
      "${moduleName}.log</LogFilePath></DumpOnExit></FlowLogging><EventLogging>"
      "<Version type=\"uint\">1</Version></EventLogging><DataLogging/></LoggingSettings>";
  ASSERT_EQ(logging->put_LoggingSettings(CComBSTR(static_cast<const TCHAR*>(T(document)))), S_OK);
  ASSERT_EQ(api->InitialiseApi(settings, nullptr), S_OK);
  ASSERT_EQ(api->ReleaseApi(nullptr), S_OK);
  EXPECT_TRUE(std::filesystem::exists(dumps + "QuorinCtrls.log"));
  ASSERT_TRUE(std::filesystem::exists(dumps + "QuorinApi.log"));
  // Only the owner may read and write the dump. The mask keeps the ordinary permission bits, and
  // the compare is exact, so any right for group or others fails.
  const auto permissions = std::filesystem::status(dumps + "QuorinApi.log").permissions();
  EXPECT_EQ(permissions & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST_F(RootTest, CreateMeasurementFacetByTheFacetInterface) {
  Initialise();
  CComPtr<IUnknown> facet;
  CComPtr<IQuorinApiError> error;
  EXPECT_EQ(api->CreateMeasurementFacet(IID_IMeasurementFacetHandheldTactile, &facet, &error),
            E_FAIL);
  EXPECT_NE(ErrorMessageOf(error).find("Not connected"), std::string::npos) << ErrorMessageOf(error);
  // The pointer must be empty before its address is passed again, or the old error object would be
  // overwritten without being released.
  error.Release();
  ASSERT_EQ(api->Connect(Profile(), nullptr), S_OK);
  // These are real ids but not those of a facet interface. They are refused as bad arguments, with
  // a null facet and no error object, even though a device is connected.
  for (const GUID& id : {IID_IUnknown, IID_IMeasurementFacet, CLSID_CCoMHandheldTactileFacet}) {
    EXPECT_EQ(api->CreateMeasurementFacet(id, &facet, &error), E_INVALIDARG);
    EXPECT_FALSE(facet);
    EXPECT_FALSE(error);
  }
  EXPECT_EQ(api->CreateMeasurementFacet(IID_IMeasurementFacetHandheldTactile, nullptr, nullptr),
            E_POINTER);
  for (const GUID& id : {IID_IMeasurementFacetHandheldTactile,
                         IID_IMeasurementFacetLocaliserCalibration}) {
    CComPtr<IUnknown> made;
    ASSERT_EQ(api->CreateMeasurementFacet(id, &made, &error), S_OK) << ErrorMessageOf(error);
    CComPtr<IMeasurementFacet> measurement;
    ASSERT_EQ(made->QueryInterface(id, reinterpret_cast<void**>(&measurement.p)), S_OK);
    // Starting from the error state makes sure that Idle was really written by GetState.
    DeviceState state = DeviceStateError;
    EXPECT_EQ(measurement->GetState(&state, nullptr), S_OK);
    EXPECT_EQ(state, DeviceStateIdle);
  }
  CComPtr<IUnknown> made;
  ASSERT_EQ(api->CreateMeasurementFacet(IID_IMeasurementFacetHandheldTactile, &made, nullptr), S_OK);
  CComPtr<IMeasurementFacet> tactile;
  ASSERT_EQ(made->QueryInterface(IID_IMeasurementFacet, reinterpret_cast<void**>(&tactile.p)), S_OK);
  // The tactile facet does not accept the scanning trigger, which gives an easy error to provoke
  // on a facet that was itself made correctly.
  Channel refused = ScanningTrigger;
  EXPECT_EQ(tactile->Initialise(1, &refused, &error), E_FAIL);
  EXPECT_TRUE(error) << "a facet's error comes back as the API's error object";
  ASSERT_EQ(api->Disconnect(nullptr), S_OK);
  api->ReleaseApi(nullptr);
}

TEST_F(RootTest, AFacetsErrorIsRecordedInTheApiLog) {
  Initialise();
  ASSERT_EQ(api->Connect(Profile(), nullptr), S_OK);
  CComPtr<IUnknown> made;
  ASSERT_EQ(api->CreateMeasurementFacet(IID_IMeasurementFacetHandheldTactile, &made, nullptr), S_OK);
  CComPtr<IMeasurementFacet> tactile;
  ASSERT_EQ(made->QueryInterface(IID_IMeasurementFacet, reinterpret_cast<void**>(&tactile.p)), S_OK);
  Channel refused = ScanningTrigger;
  // The caller passes no place for an error object, yet the error must still be written to the
  // log.
  EXPECT_EQ(tactile->Initialise(1, &refused, nullptr), E_FAIL);
  const std::string log =
      coretest::ReadBytes(coretest::Root() + "/ProgramData/Quorin/Logs/QuorinApi.log");
  // The facet's record, naming its error.
  EXPECT_NE(log.find("mhandheldfacetbase.cpp"), std::string::npos) << log;
  EXPECT_NE(log.find("CCoMHandheldTactileFacet.Initialise:ChannelNotSupported"),
            std::string::npos)
      << log;
  // The facet is let go through both pointers before the device is disconnected and the API
  // released.
  tactile.Release();
  made.Release();
  ASSERT_EQ(api->Disconnect(nullptr), S_OK);
  api->ReleaseApi(nullptr);
}

TEST_F(RootTest, ThePlateQualificationFacetIsMadeByItsInterface) {
  Initialise();
  ASSERT_EQ(api->Connect(Profile(), nullptr), S_OK);
  CComPtr<IUnknown> made;
  CComPtr<IQuorinApiError> error;
  ASSERT_EQ(api->CreateMeasurementFacet(IID_IMeasurementFacetHandheldPlateQualification, &made,
                                        &error),
            S_OK);
  CComPtr<IMeasurementFacetHandheldPlateQualification> plate;
  ASSERT_EQ(made->QueryInterface(IID_IMeasurementFacetHandheldPlateQualification,
                                 reinterpret_cast<void**>(&plate.p)),
            S_OK);
  DeviceState state = DeviceStateError;
  EXPECT_EQ(plate->GetState(&state, nullptr), S_OK);
  EXPECT_EQ(state, DeviceStateIdle);
  // Its errors come back as the API's error objects and are recorded in the API's log.
  CComPtr<IMeasurementFacetConfiguration> configuration;
  // Asks the same facet object for its configuration interface. The empty Settings element below
  // holds no plate width, so Configure has to fail with that message.
  ASSERT_EQ(made->QueryInterface(IID_IMeasurementFacetConfiguration,
                                 reinterpret_cast<void**>(&configuration.p)),
            S_OK);
  error.Release();
  EXPECT_EQ(configuration->Configure(CComBSTR(_T("<Settings/>")), &error), E_FAIL);
  EXPECT_TRUE(error);
  const std::string log =
      coretest::ReadBytes(coretest::Root() + "/ProgramData/Quorin/Logs/QuorinApi.log");
  EXPECT_NE(log.find("CCoMHandheldPlateQualificationFacet.Configure:Missing plate width setting"),
            std::string::npos)
      << log;
  configuration.Release();
  CComPtr<IUnknown> none;
  error.Release();
  EXPECT_EQ(api->CreateMeasurementFacet(CLSID_CCoMHandheldPlateQualificationFacet, &none, &error),
            E_INVALIDARG)
      << "by its interface, not its class";
  plate.Release();
  ASSERT_EQ(api->Disconnect(nullptr), S_OK);
  api->ReleaseApi(nullptr);
}

// True when the facet reports state within the tests' wait.
bool ReachesState(IMeasurementFacet* facet, DeviceState state) {
  DeviceState now = DeviceStateError;
  // A failing GetState ends the wait at once, so a broken facet does not use up the whole time.
  // The compare after the wait then decides the result.
  const auto settled = [&] { return facet->GetState(&now, nullptr) != S_OK || now == state; };
  return testwait::Eventually(settled, std::chrono::milliseconds(devicetest::kWaitMs)) &&
         now == state;
}

TEST_F(RootTest, AFacetReleasedInAnInterruptedRunIsNoLongerCalled) {
  Initialise();
  ASSERT_EQ(api->Connect(Profile(), nullptr), S_OK);
  CComPtr<IUnknown> made;
  ASSERT_EQ(api->CreateMeasurementFacet(IID_IMeasurementFacetHandheldTactile, &made, nullptr), S_OK);
  CComPtr<IMeasurementFacet> tactile;
  ASSERT_EQ(made->QueryInterface(IID_IMeasurementFacet, reinterpret_cast<void**>(&tactile.p)), S_OK);
  // Leaves tactile as the test's only reference, so that releasing it below is the client's final
  // release.
  made.Release();
  Channel trigger = TactileTrigger;
  CComPtr<IQuorinApiError> error;
  ASSERT_EQ(tactile->Initialise(1, &trigger, &error), S_OK) << ErrorMessageOf(error);
  driver->FireState(LocaliserState_Interrupted);
  ASSERT_TRUE(ReachesState(tactile, DeviceStateInterrupted));
  // An interrupted run cannot be left, so the released facet still owns it.
  tactile.Release();
  // The status and the button are both fired after the client let go of the facet. If the device
  // still called into a facet that had been destroyed, it would happen here.
  driver->FireStatus(u"warming up");
  VARIANT button;
  VariantInit(&button);
  button.vt = VT_UI1;
  button.bVal = 7;
  driver->FireButton(button, ButtonEvent_Down);
  // The button reaches the root's clients once its delivery, which asks the device's active
  // facet first, has run.
  const auto isButton = [](const std::pair<DISPID, LONG>& e) {
    return e.first == DISPID_QuorinApi_OnButtonEvent;
  };
  bool seen = false;
  // At most two events are expected, the connection and the button, so the loop waits for one and
  // then for two.
  for (size_t i = 1; i <= 2 && !seen; ++i) {
    sink->events.WaitFor(i);
    const auto events = sink->events.Values();
    seen = std::any_of(events.begin(), events.end(), isButton);
  }
  EXPECT_TRUE(seen);
  ASSERT_EQ(api->Disconnect(nullptr), S_OK);
  api->ReleaseApi(nullptr);
}

TEST_F(RootTest, ClassInfoNamesTheCoclassItsInterfaceAndTheEventInterface) {
  CComPtr<IProvideClassInfo2> info;
  ASSERT_EQ(api->QueryInterface(IID_IProvideClassInfo2, reinterpret_cast<void**>(&info.p)), S_OK);
  CComPtr<IProvideClassInfo> plain;
  ASSERT_EQ(api->QueryInterface(IID_IProvideClassInfo, reinterpret_cast<void**>(&plain.p)), S_OK);
  GUID source{};
  ASSERT_EQ(info->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &source), S_OK);
  EXPECT_TRUE(IsEqualGUID(source, DIID__IQuorinApiEvents));
  // GUIDKIND_DEFAULT_SOURCE_DISP_IID is the one kind defined for this call, so 2 is refused as a
  // bad argument.
  EXPECT_EQ(info->GetGUID(2, &source), E_INVALIDARG);
  EXPECT_EQ(info->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, nullptr), E_POINTER);
  devicetest::ExpectClassInfo(api, CLSID_CCoMQuorinApi, IID_IQuorinApi, DIID__IQuorinApiEvents);
}

TEST_F(RootTest, StateConversion) {
  EXPECT_EQ(CCoMQuorinApi::ConvertToConnectionState(DeviceStateDisconnected),
            ConnectionStateDisconnected);
  // Five device states count as connected: a device that is busy, measuring or interrupted still
  // has its connection.
  for (DeviceState state : {DeviceStateIdle, DeviceStateBusy, DeviceStateReady,
                            DeviceStateInterrupted, DeviceStateMeasuring}) {
    EXPECT_EQ(CCoMQuorinApi::ConvertToConnectionState(state), ConnectionStateConnected);
  }
  EXPECT_EQ(CCoMQuorinApi::ConvertToConnectionState(DeviceStateError), ConnectionStateError);
  // 7 is none of the states used above. It must raise BadState and not fall back to one of the
  // known connection states.
  const MException chain = roottest::Caught(
      [] { CCoMQuorinApi::ConvertToConnectionState(static_cast<DeviceState>(7)); });
  EXPECT_EQ(Utf8(roottest::ErrorName(chain)), "CCoMQuorinApi.ConvertToConnectionState:BadState");
}

}  // namespace
