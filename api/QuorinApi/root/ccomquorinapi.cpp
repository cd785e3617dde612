/*
 * Drives one measurement device for COM clients and reports back to them. A client call is checked
 * against the initialisation count, acts on the device or on the shared state, and has an
 * MException turned into a failed HRESULT and an error object. In the other direction the device
 * calls the handlers here, which queue events on the outgoing scheduler, and the Fire_ methods
 * deliver them. InitialiseApi must succeed before the calls that check the count, and facets and
 * handles also need the current profile that Connect stores. Settings, GUI factory and profile are
 * replaced whole under short locks, so a reader keeps a consistent object.
 */
#include "api/QuorinApi/root/ccomquorinapi.h"

#include <cstring>
#include <ctime>
#include <mutex>
#include <utility>

#include "api/QuorinApi/device/deviceflow.h"
#include "api/QuorinApi/facets/measurementfacets.h"
#include "api/QuorinApi/facets/mhandheldfacetbase.h"
#include "api/QuorinApi/platequalification/ccomhandheldplatequalificationfacet.h"
#include "api/QuorinApi/root/apilog.h"
#include "api/QuorinApi/root/ccomprofile.h"
#include "api/QuorinApi/root/ccomprofilestore.h"
#include "api/QuorinApi/root/ccomquorinapidiagnostics.h"
#include "api/QuorinApi/root/ccomquorinapierror.h"
#include "api/QuorinApi/root/ccomquorinapisettings.h"
#include "api/QuorinApi/root/nativeobjects.h"
#include "api/interfaces/quorinctrls.h"
#include "framework/core/crashdump.h"
#include "framework/core/mdiagnosticsatl.h"
#include "framework/core/merrorcom.h"
#include "framework/core/merrorformatter.h"
#include "platform/com/objbase.h"
#include "platform/files/shell_folders.h"
#include "platform/oleaut/ccombstr.h"
#include "platform/oleaut/variantargs.h"
#include "platform/registry/registry.h"

FLOW_CLASS(CCoMQuorinApi);

const platform::ClassRegistration kQuorinApiRegistration = {
    &CLSID_CCoMQuorinApi, u"QuorinApi.QuorinApi.1", u"QuorinApi.QuorinApi",
    u"CCoMQuorinApi Object", u"free", &kQuorinApiAppId, &LIBID_QuorinApi,
};

namespace {

const TCHAR kQuorinApiLogFile[] = _T(".\\CoMQuorinApi");
const TCHAR kClass[] = _T("CCoMQuorinApi");
// {4F6BABBA-B8B5-41EE-962B-C24D41D9B4DE}, the identifier of ILocaliserCalibrationHandle.
constexpr GUID kLocaliserCalibrationHandleId = {
    0x4F6BABBA, 0xB8B5, 0x41EE, {0x96, 0x2B, 0xC2, 0x4D, 0x41, 0xD9, 0xB4, 0xDE}};

// The flag exists for its initialiser, which registers the rows while the module's static objects
// are set up, before any object here can raise. A row is found by class, scope and error name, so
// the second column has to match the text given to FLOW_METHOD in the raising method.
const bool g_registered = [] {
  MErrorFormatterResource* resource = MErrorFormatterResource::GetInstance();
  resource->SetDefaultMessage(1000);
  return resource->RegisterErrorMessages({
      {kClass, _T("CreateMeasurementFacet"), _T("NotConnected"), 1041},
      {kClass, _T("Connect"), _T("ApiNotInitialised"), 1063},
      {kClass, _T("GetProfileStore"), _T("ApiNotInitialised"), 1064},
      {kClass, _T("GetGuiFactory"), _T("ApiNotInitialised"), 1065},
      {kClass, _T("GetConnectionState"), _T("ApiNotInitialised"), 1066},
      {kClass, _T("Disconnect"), _T("ApiNotInitialised"), 1067},
      {kClass, _T("Resume"), _T("ApiNotInitialised"), 1068},
      {kClass, _T("GetCurrentProfile"), _T("NotConnected"), 1135},
      {kClass, _T("OnUnhandledException"), _T("UnhandledExceptionWithDump"), 1101},
      {kClass, _T("OnUnhandledException"), _T("UnhandledExceptionNoDump"), 1102},
      {kClass, _T("InitInstance"), _T("InitialiseQuorinCtrls"), 1006, MErrorMessageRow::kFilter},
  });
}();

// The process-wide formatter gets this module's formatter once.
void InstallErrorFormatter() {
  // Each new CCoMQuorinApi comes through here, but the formatter is added only the first time. The
  // flag is used up even if there is no process formatter yet, so that one has to be in place
  // before the first object is made.
  static std::once_flag installed;
  std::call_once(installed, [] {
    if (GetErrorFormatter()) GetErrorFormatter()->AddFormatter(MErrorFormatterResource::GetInstance());
  });
}

// Both steps report through hr, so the caller tests one value: an unknown ProgID skips the
// creation and gives a null pointer with the lookup's failure code. On success the returned
// pointer owns the reference that CoCreateInstance gave.
template <class I>
CComPtr<I> CreateByProgId(const char16_t* progId, const IID& iid, HRESULT* hr) {
  CLSID clsid{};
  CComPtr<I> made;
  *hr = CLSIDFromProgID(progId, &clsid);
  if (SUCCEEDED(*hr)) {
    *hr = CoCreateInstance(clsid, nullptr, CLSCTX_ALL, iid, reinterpret_cast<void**>(&made.p));
  }
  return made;
}

// A bytewise comparison is exact because a GUID has no padding: 4 + 2 + 2 + 8 bytes make up its
// 16.
bool SameGuid(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }

// Two profiles count as the same connection when both device classes and both connection documents
// are equal. Differences in other profile data are not looked at, and the documents are compared
// as text, so even a change in their layout makes a new connection.
bool SameConnection(const MProfile& a, const MProfile& b) {
  return SameGuid(a.GetObjectCLSID(LocaliserClass), b.GetObjectCLSID(LocaliserClass)) &&
         a.GetXmlInfo(LocaliserConnectionSettings) == b.GetXmlInfo(LocaliserConnectionSettings) &&
         SameGuid(a.GetObjectCLSID(ScannerClass), b.GetObjectCLSID(ScannerClass)) &&
         a.GetXmlInfo(ScannerConnectionSettings) == b.GetXmlInfo(ScannerConnectionSettings);
}

// A missing value, a value of another type or an unreadable key leaves the switch off, as does a
// stored 0; a DWORD of 1 or any other non-zero number turns it on.
bool ReadDumpFlowOnExit() {
  DWORD value = 0;
  DWORD size = sizeof(value);
  const LONG result =
      RegGetValueW(HKEY_LOCAL_MACHINE, u"Software\\Wow6432Node\\Quorin\\API\\Logging",
                   u"DumpFlowOnExit", RRF_RT_REG_DWORD, nullptr, &value, &size);
  return result == ERROR_SUCCESS && value != 0;
}

MString LogFolder() {
  char16_t folder[MAX_PATH] = {};
  if (FAILED(SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, 0, folder))) {
    return _T("C:\\Temp\\Quorin\\Logs");
  }
  return MString(folder) + _T("\\Quorin\\Logs");
}

// CreateInstance hands back an object without a reference; the smart pointer takes the first one
// and so destroys the object on return. The null error slot is allowed by DumpFlowLogs, and its
// result is not passed on.
void DumpFlowLogsTo(const MString& pattern) {
  CComObject<CCoMQuorinApiDiagnostics>* diagnostics = nullptr;
  if (FAILED(CComObject<CCoMQuorinApiDiagnostics>::CreateInstance(&diagnostics))) return;
  CComPtr<IQuorinApiDiagnostics> held(diagnostics);
  CComBSTR text(static_cast<const TCHAR*>(pattern));
  held->DumpFlowLogs(text, nullptr);
}

}  // namespace

// The caller's scope is passed on so that the error names the method that was called and gets that
// method's row in the table, such as 1063 for Connect or 1068 for Resume. Use it inside the try
// block, since it raises an MException. The count is atomic and read without the initialisation
// lock, so a call does not wait for another thread's InitialiseApi.
#define COUNT_AT_LEAST_ONE(scope)              \
  do {                                         \
    if (m_initialisationCount < 1) RaiseNotInitialised(scope); \
  } while (0)

// The schedulers and the device receive this object as a bare interface pointer while it is still
// being built, so they must not outlive it. The device is also given the incoming scheduler, which
// is declared before it and therefore is constructed earlier and destroyed later.
CCoMQuorinApi::CCoMQuorinApi()
    : m_incomingScheduler(static_cast<IThreadErrorHandler*>(this)),
      m_outgoingScheduler(static_cast<IThreadErrorHandler*>(this)),
      m_device(static_cast<IMeasurementContext*>(this), &m_incomingScheduler,
               static_cast<ILocaliserButtonEventHandler*>(this),
               static_cast<IThreadErrorHandler*>(this)),
      m_stateChangeReceiver(static_cast<IStateChangeHandler*>(this)) {
  FLOW_METHOD(CCoMQuorinApi, "CCoMQuorinApi");
  InstallErrorFormatter();
  MHandheldFacetBase::SetErrorObjectCreator(&CCoMQuorinApiError::CreateFromException);
  MDiagnosticsAtl::SetLogger(GetApiLogger());
  // Facets are given this id and not a pointer to the object; the destructor withdraws it.
  m_contextId = MApiContextRegistry::Register(static_cast<IMeasurementContext*>(this));
  // Enabled in the body because the scheduler works on the device, which is complete only once the
  // initialiser list is done.
  m_incomingScheduler.Enable(&m_device);
  FLOW_CONSTRUCTED();
}

// The incoming scheduler is disabled while the device it was enabled with still exists; the
// members are destroyed only after this body.
CCoMQuorinApi::~CCoMQuorinApi() {
  FLOW_METHOD(CCoMQuorinApi, "~CCoMQuorinApi");
  FLOW_DESTROYING();
  RunDropped(flowScope_, __LINE__, [this] { m_incomingScheduler.Disable(); });
  MApiContextRegistry::Unregister(m_contextId);
}

// Outgoing events can be queued from here on, before InitialiseApi. A failure is logged and
// reported as E_FAIL, because creation has no error slot through which a client could get the
// details.
HRESULT CCoMQuorinApi::FinalConstruct() {
  FLOW_METHOD(CCoMQuorinApi, "FinalConstruct");
  try {
    m_outgoingScheduler.Enable();
    RestoreDefaultResources();
  } catch (const MException& chain) {
    LogErrorEvent(kQuorinApiLogFile, chain);
    return E_FAIL;
  }
  return S_OK;
}

// The device is disconnected before the outgoing scheduler is disabled, so state changes caused by
// the disconnect still find it enabled. This also covers a client that lets go of the object
// without calling ReleaseApi.
void CCoMQuorinApi::FinalRelease() {
  FLOW_METHOD(CCoMQuorinApi, "FinalRelease");
  RunDropped(flowScope_, __LINE__, [this] {
    m_device.Disconnect();
    SetCurrentProfile(nullptr);
  });
  RunDropped(flowScope_, __LINE__, [this] { m_outgoingScheduler.Disable(); });
}

void CCoMQuorinApi::RaiseNotInitialised(const MFlowTraceScope& scope) {
  RaiseError(scope, __LINE__, _T("ApiNotInitialised"));
}

// The new object has no reference until QueryInterface succeeds, which is why a failure there
// deletes it directly. Afterwards the client's reference keeps it alive while the settings are
// filled in. They are a copy of those in use, so changing them has no effect until they are given
// to an InitialiseApi that really initialises.
HRESULT CCoMQuorinApi::CreateApiSettings(IQuorinApiSettings** settings) {
  if (!settings) return E_POINTER;
  CComObject<CCoMQuorinApiSettings>* object = nullptr;
  HRESULT hr = CComObject<CCoMQuorinApiSettings>::CreateInstance(&object);
  if (FAILED(hr)) return hr;
  hr = object->QueryInterface(IID_IQuorinApiSettings, reinterpret_cast<void**>(settings));
  if (FAILED(hr)) {
    delete object;
    return hr;
  }
  object->GetSettings() = *GetSettings();
  return S_OK;
}

// Calls are counted and only the first one applies its settings. After two successful calls the
// count is 2, the second call's settings were ignored, and it takes two ReleaseApi calls to shut
// down.
HRESULT CCoMQuorinApi::InitialiseApi(IQuorinApiSettings* settings, IQuorinApiError** error) {
  FLOW_METHOD(CCoMQuorinApi, "InitialiseApi");
  if (error) *error = nullptr;
  if (!settings) return E_POINTER;
  try {
    // Unwrapped before the lock and the count are touched, so a settings object that cannot be
    // unwrapped changes nothing.
    CCoMQuorinApiSettings* native = NativeObjectOf<CCoMQuorinApiSettings>(settings, flowScope_);
    MMutexLock lock(m_initialisationLock);
    if (m_initialisationCount == 0) {
      try {
        InitInstance(native->GetSettings());
      } catch (const MException& chain) {
        // InitInstance may stop halfway. The default resources come back first, then the error is
        // built, and ExitInstance undoes the steps that were completed. The count is still 0 at
        // this point, so the next InitialiseApi starts afresh.
        RunDropped(flowScope_, __LINE__, [this] { RestoreDefaultResources(); });
        const HRESULT hr = ReturnApiError(kQuorinApiLogFile, chain, error);
        ExitInstance();
        return hr;
      }
    }
    // Raised only after InitInstance has returned, so calls that check the count are refused until
    // settings and factory are in place.
    ++m_initialisationCount;
  } catch (const MException& chain) {
    return ReturnApiError(kQuorinApiLogFile, chain, error);
  }
  return S_OK;
}

// Brings up the resources, the controls and the GUI factory in that order and raises at the first
// failure; InitialiseApi does the clearing up. The new settings are published near the end, so
// until then GetSettings still returns the previous ones, and the locale has to come from the
// parameter.
void CCoMQuorinApi::InitInstance(const MQuorinApiSettings& settings) {
  FLOW_METHOD(CCoMQuorinApi, "InitInstance");
  LoadSatelliteResources(settings.GetLocale());
  HRESULT hr = S_OK;
  CComPtr<IQuorinCtrlsInitialiser> initialiser = CreateByProgId<IQuorinCtrlsInitialiser>(
      kQuorinCtrlsInitialiserProgId, IID_IQuorinCtrlsInitialiser, &hr);
  if (FAILED(hr)) RaiseComError(flowScope_, __LINE__, _T("CreateQuorinCtrlsInitialiser"), hr);
  CComBSTR locale(static_cast<const TCHAR*>(settings.GetLocale()));
  BSTR message = nullptr;
  hr = initialiser->Initialise(static_cast<IQuorinApi*>(this), locale, &message);
  // The text is copied before its BSTR is freed, because both the E_FAIL branch and its error
  // parameters use it later.
  const MString reason = MString::FromBSTR(message);
  SysFreeString(message);
  if (hr == E_FAIL) {
    // The reason goes on the COM error and on the error the message is made of.
    MErrorCom com(hr);
    com.AddParameter(_T("errorMessage"), reason);
    RaiseError(flowScope_, __LINE__, _T("InitialiseQuorinCtrls"), MException(com),
               {{_T("errorMessage"), reason}});
  }
  // Other failure codes take their cause from the COM error of the initialiser, not from the
  // message text.
  if (FAILED(hr)) {
    RaiseError(flowScope_, __LINE__, _T("InitialiseQuorinCtrls"), ComCause(hr, initialiser));
  }
  // Set before the next step that can raise: if the GUI factory cannot be created, ExitInstance
  // still sees that Deinitialise is owed.
  m_controlsInitialised = true;
  CComPtr<IGuiFactory> factory =
      CreateByProgId<IGuiFactory>(kQuorinCtrlsGuiFactoryProgId, IID_IGuiFactory, &hr);
  if (FAILED(hr)) RaiseComError(flowScope_, __LINE__, _T("CreateGuiFactory"), hr);
  SetInstance(std::make_shared<const MQuorinApiSettings>(settings), factory);
  m_device.__AddEventHandler_StateChange(m_stateChangeReceiver);
}

// A surplus call returns S_OK and leaves the count at 0. With a count of 2 the first call only
// lowers it to 1 and the device stays connected; the second shuts down.
HRESULT CCoMQuorinApi::ReleaseApi(IQuorinApiError** error) {
  FLOW_METHOD(CCoMQuorinApi, "ReleaseApi");
  if (error) *error = nullptr;
  MMutexLock lock(m_initialisationLock);
  if (m_initialisationCount <= 0) return S_OK;
  try {
    if (--m_initialisationCount == 0) {
      ExitInstance();
      // The settings go back to defaults only now, because ExitInstance still reads the client's
      // settings to decide on the flow dump.
      SetInstance(std::make_shared<const MQuorinApiSettings>(), nullptr);
    }
  } catch (const MException& chain) {
    return ReturnApiError(kQuorinApiLogFile, chain, error);
  }
  return S_OK;
}

// Runs both for the last ReleaseApi and after a failed InitInstance, with the initialisation lock
// held by the caller. The count is cleared first so that new client calls are refused while the
// rest is taken down.
void CCoMQuorinApi::ExitInstance() {
  FLOW_METHOD(CCoMQuorinApi, "ExitInstance");
  m_initialisationCount = 0;
  // Removed before the disconnect, so the shutdown itself is not reported through this handler as
  // a state change.
  m_device.__RemoveEventHandler_StateChange(m_stateChangeReceiver);
  RunDropped(flowScope_, __LINE__, [this] {
    m_device.Disconnect();
    SetCurrentProfile(nullptr);
  });
  RunDropped(flowScope_, __LINE__, [this] { RestoreDefaultResources(); });
  // Only an Initialise that succeeded is balanced: the initialiser is shared by the process.
  if (m_controlsInitialised) {
    m_controlsInitialised = false;
    HRESULT hr = S_OK;
    CComPtr<IQuorinCtrlsInitialiser> initialiser = CreateByProgId<IQuorinCtrlsInitialiser>(
        kQuorinCtrlsInitialiserProgId, IID_IQuorinCtrlsInitialiser, &hr);
    if (SUCCEEDED(hr)) {
      hr = initialiser->Deinitialise();
      if (FAILED(hr)) LogErrorEvent(kQuorinApiLogFile, ComCause(hr, initialiser));
    }
  }
  // Drops the factory but keeps the settings, which DumpFlowOnExit needs next.
  SetInstance(GetSettings(), nullptr);
  DumpFlowOnExit();
}

// Either the registry switch or the settings can ask for a dump. If both do, the path from the
// settings replaces the one built here and a single dump is made.
void CCoMQuorinApi::DumpFlowOnExit() {
  FLOW_METHOD(CCoMQuorinApi, "DumpFlowOnExit");
  bool on = ReadDumpFlowOnExit();
  MString pattern;
  if (on) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // tm_year counts from 1900 and tm_mon from 0, so 124 and 0 are printed as 202401. The
    // moduleName placeholder stays in the pattern; DumpFlowLogs fills it in separately for the
    // controls and for this module.
    pattern.Format(_T("%s\\${moduleName}_exit_%04d%02d%02d_%02d%02d.log"),
                   static_cast<const TCHAR*>(LogFolder()), local.tm_year + 1900, local.tm_mon + 1,
                   local.tm_mday, local.tm_hour, local.tm_min);
  }
  // The local pointer keeps the settings object alive for as long as the reference into it is
  // used.
  const std::shared_ptr<const MQuorinApiSettings> settings = GetSettings();
  const MFlowDumpSettings& dump = settings->GetFlowDumpSettings();
  if (dump.GetDumpOnExitEnabled()) {
    on = true;
    pattern = dump.GetDumpOnExitLogFilePath();
  }
  if (on) RunDropped(flowScope_, __LINE__, [&] { DumpFlowLogsTo(pattern); });
}

HRESULT CCoMQuorinApi::GetProfileStore(IProfileStore** profileStore, IQuorinApiError** error) {
  FLOW_METHOD(CCoMQuorinApi, "GetProfileStore");
  if (error) *error = nullptr;
  if (!profileStore) return E_POINTER;
  *profileStore = nullptr;
  try {
    COUNT_AT_LEAST_ONE(flowScope_);
    CComObject<CCoMProfileStore>* object = nullptr;
    HRESULT hr = CComObject<CCoMProfileStore>::CreateInstance(&object);
    if (FAILED(hr)) RaiseComError(flowScope_, __LINE__, _T("CreateInstance"), hr);
    // Until this succeeds nobody holds a reference, so the failure path deletes the object. After
    // it the client's reference keeps the object alive while the store is attached.
    hr = object->QueryInterface(IID_IProfileStore, reinterpret_cast<void**>(profileStore));
    if (FAILED(hr)) {
      delete object;
      RaiseComError(flowScope_, __LINE__, _T("QueryInterface"), hr);
    }
    object->AttachProfileStore(std::make_unique<MProfileStore>(GetPersistencePath()));
  } catch (const MException& chain) {
    return ReturnApiError(kQuorinApiLogFile, chain, error);
  }
  return S_OK;
}

// GetGuiFactoryObject returns a pointer with its own reference, and Detach passes that reference
// to the client, who has to release it.
HRESULT CCoMQuorinApi::GetGuiFactory(IGuiFactory** guiFactory, IQuorinApiError** error) {
  FLOW_METHOD(CCoMQuorinApi, "GetGuiFactory");
  if (error) *error = nullptr;
  if (!guiFactory) return E_POINTER;
  *guiFactory = nullptr;
  try {
    COUNT_AT_LEAST_ONE(flowScope_);
    *guiFactory = GetGuiFactoryObject().Detach();
  } catch (const MException& chain) {
    return ReturnApiError(kQuorinApiLogFile, chain, error);
  }
  return S_OK;
}

HRESULT CCoMQuorinApi::GetConnectionState(ConnectionState* state, IQuorinApiError** error) {
  FLOW_METHOD(CCoMQuorinApi, "GetConnectionState");
  if (error) *error = nullptr;
  if (!state) return E_POINTER;
  try {
    COUNT_AT_LEAST_ONE(flowScope_);
    *state = ConvertToConnectionState(m_device.GetState());
  } catch (const MException& chain) {
    return ReturnApiError(kQuorinApiLogFile, chain, error);
  }
  return S_OK;
}

// The client's object is unwrapped to its native profile, and ConnectProfile stores a copy of
// that, so the current profile is a separate object from the one the client holds.
HRESULT CCoMQuorinApi::Connect(IProfile* profile, IQuorinApiError** error) {
  FLOW_METHOD(CCoMQuorinApi, "Connect");
  if (error) *error = nullptr;
  if (!profile) return E_POINTER;
  try {
    const MProfile& native = CCoMProfile::GetCCoMProfileFromIProfile(profile)->GetProfile();
    COUNT_AT_LEAST_ONE(flowScope_);
    ConnectProfile(native);
  } catch (const MException& chain) {
    return ReturnApiError(kQuorinApiLogFile, chain, error);
  }
  return S_OK;
}

// Decides between keeping, resuming and replacing the connection. Connecting the same profile
// again while the device is Ready does nothing, and while it is in Error it only resumes; a
// profile with another scanner, for example, leads to a disconnect and a new connect.
void CCoMQuorinApi::ConnectProfile(const MProfile& profile) {
  const GUID localiser = profile.GetObjectCLSID(LocaliserClass);
  const MString localiserSettings = profile.GetXmlInfo(LocaliserConnectionSettings);
  const GUID scanner = profile.GetObjectCLSID(ScannerClass);
  const MString scannerSettings = profile.GetXmlInfo(ScannerConnectionSettings);
  const std::shared_ptr<const MProfile> current = GetCurrentProfile();
  if (current && SameConnection(*current, profile)) {
    if (m_device.GetState() == DeviceStateError) m_device.Resume();
    return;
  }
  try {
    m_device.Disconnect();
    m_device.Connect(localiser, scanner, localiserSettings, scannerSettings);
  } catch (const MException&) {
    // A device left in Error keeps the profile, so that connecting it again only resumes.
    if (m_device.GetState() == DeviceStateError) {
      SetCurrentProfile(std::make_shared<MProfile>(profile));
    }
    throw;
  }
  // Stored only after Connect has returned, so facets do not see the new profile while the device
  // is still connecting.
  SetCurrentProfile(std::make_shared<MProfile>(profile));
}

// Returns a shared pointer, so a caller can go on reading its profile after another thread has
// replaced it.
std::shared_ptr<const MProfile> CCoMQuorinApi::GetCurrentProfile() const {
  MMutexLock lock(m_profileLock);
  return m_currentProfile;
}

// The swap moves the old profile into the parameter, which is destroyed after the lock is
// released; its destructor therefore never runs under the lock.
void CCoMQuorinApi::SetCurrentProfile(std::shared_ptr<const MProfile> profile) {
  MMutexLock lock(m_profileLock);
  m_currentProfile.swap(profile);
}

std::shared_ptr<const MQuorinApiSettings> CCoMQuorinApi::GetSettings() const {
  MMutexLock lock(m_instanceLock);
  return m_settings;
}

CComPtr<IGuiFactory> CCoMQuorinApi::GetGuiFactoryObject() const {
  MMutexLock lock(m_instanceLock);
  return m_guiFactory;
}

// Settings and factory change in one locked step. The old ones end up in the parameter and in
// held, which is declared before the lock, so the factory's Release, a call into another
// component, happens after unlocking. Swapping the raw pointers leaves both reference counts as
// they are.
void CCoMQuorinApi::SetInstance(std::shared_ptr<const MQuorinApiSettings> settings,
                                IGuiFactory* factory) {
  CComPtr<IGuiFactory> held(factory);
  MMutexLock lock(m_instanceLock);
  m_settings.swap(settings);
  std::swap(m_guiFactory.p, held.p);
}

// The profile is cleared only once the device has disconnected; if that raises, the profile stays.
HRESULT CCoMQuorinApi::Disconnect(IQuorinApiError** error) {
  FLOW_METHOD(CCoMQuorinApi, "Disconnect");
  if (error) *error = nullptr;
  try {
    COUNT_AT_LEAST_ONE(flowScope_);
    m_device.Disconnect();
    SetCurrentProfile(nullptr);
  } catch (const MException& chain) {
    return ReturnApiError(kQuorinApiLogFile, chain, error);
  }
  return S_OK;
}

HRESULT CCoMQuorinApi::Resume(IQuorinApiError** error) {
  FLOW_METHOD(CCoMQuorinApi, "Resume");
  if (error) *error = nullptr;
  try {
    COUNT_AT_LEAST_ONE(flowScope_);
    m_device.Resume();
  } catch (const MException& chain) {
    return ReturnApiError(kQuorinApiLogFile, chain, error);
  }
  return S_OK;
}

// The client needs an initialised API and a current profile, checked in that order. An unknown
// facet id comes back as plain E_INVALIDARG without an error object, while other failures are
// raised and described in the error slot.
HRESULT CCoMQuorinApi::CreateMeasurementFacet(GUID facetID, IUnknown** facet,
                                              IQuorinApiError** error) {
  FLOW_METHOD(CCoMQuorinApi, "CreateMeasurementFacet");
  if (error) *error = nullptr;
  if (!facet) return E_POINTER;
  *facet = nullptr;
  try {
    COUNT_AT_LEAST_ONE(flowScope_);
    if (!GetCurrentProfile()) RaiseError(flowScope_, __LINE__, _T("NotConnected"));
    const HRESULT hr =
        IsEqualGUID(facetID, IID_IMeasurementFacetHandheldPlateQualification)
            ? CreatePlateQualificationFacet(m_contextId, facet)
            : CreateMeasurementFacetObject(facetID, m_contextId, facet);
    if (hr == E_INVALIDARG) return E_INVALIDARG;
    if (FAILED(hr)) RaiseComError(flowScope_, __LINE__, _T("CreateInstance"), hr);
    return S_OK;
  } catch (const MException& chain) {
    return ReturnApiError(kQuorinApiLogFile, chain, error);
  }
}

// Makes the same two checks as CreateMeasurementFacet before it looks at the id, so an unknown id
// gives NotConnected as long as there is no profile. One id is accepted, and Detach gives the new
// handle's reference to the client.
HRESULT CCoMQuorinApi::CreateHandle(GUID handleID, IUnknown** handle, IQuorinApiError** error) {
  FLOW_METHOD(CCoMQuorinApi, "CreateHandle");
  if (error) *error = nullptr;
  if (!handle) return E_POINTER;
  *handle = nullptr;
  try {
    COUNT_AT_LEAST_ONE(flowScope_);
    if (!GetCurrentProfile()) RaiseError(flowScope_, __LINE__, _T("NotConnected"));
    if (!SameGuid(handleID, kLocaliserCalibrationHandleId)) return E_INVALIDARG;
    *handle = m_device.CreateLocaliserCalibrationHandle().Detach();
  } catch (const MException& chain) {
    return ReturnApiError(kQuorinApiLogFile, chain, error);
  }
  return S_OK;
}

// Tries to write a crash dump, then the flow logs, and finally tells the client through
// OnSpontaneousError. The closing catch keeps a second exception from leaving the handler.
void CCoMQuorinApi::OnUnhandledException(EXCEPTION_POINTERS* exception) {
  FLOW_METHOD(CCoMQuorinApi, "OnUnhandledException");
  static std::atomic<bool> dumped{false};
  try {
    const MString dumpName = ExpandLogFileTemplate(_T("${moduleName}_crash_${time}.dmp"),
                                                   MString(), _T("QuorinApi"));
    bool written = false;
    int code = 0;
    // The flag is static, so there is one attempt per process. The first exception gets false from
    // exchange and tries the dump; a later one gets true, leaves written false and is reported as
    // UnhandledExceptionNoDump.
    if (!dumped.exchange(true)) {
      RunDropped(flowScope_, __LINE__, [&] { written = WriteCrashDump(dumpName, exception, &code); });
    }
    const std::shared_ptr<const MQuorinApiSettings> settings = GetSettings();
    const MFlowDumpSettings& dump = settings->GetFlowDumpSettings();
    // Without a crash dump the flow logs are written even when the settings have them switched
    // off, so that some trace of the failure remains.
    if (dump.m_dumpOnCrashEnabled || !written) {
      RunDropped(flowScope_, __LINE__, [&] { DumpFlowLogsTo(dump.GetDumpOnCrashLogFilePath()); });
    }
    MError report(kClass, _T("OnUnhandledException"),
                  written ? _T("UnhandledExceptionWithDump") : _T("UnhandledExceptionNoDump"));
    if (written) {
      report.AddParameter(_T("crashDumpFile"), dumpName);
    } else {
      report.AddParameter(_T("errorCode"), static_cast<ULONG>(code));
    }
    OnSpontaneousError(MException(report));
  } catch (...) {
  }
}

MString CCoMQuorinApi::GetLocaleName() { return GetSettings()->GetLocale(); }

// The temporary shared pointer lives until the end of the statement, by which time the path has
// been copied into the returned string.
MString CCoMQuorinApi::GetPersistencePath() { return GetSettings()->GetPersistencePathRef(); }

MString CCoMQuorinApi::GetCurrentProfileXmlInfo(LONG settingsType) {
  // The scope is called GetCurrentProfile because the NotConnected message, 1135, is registered
  // under that name.
  FLOW_METHOD(CCoMQuorinApi, "GetCurrentProfile");
  const std::shared_ptr<const MProfile> profile = GetCurrentProfile();
  if (!profile) RaiseError(flowScope_, __LINE__, _T("NotConnected"));
  return profile->GetXmlInfo(settingsType);
}

// Points to a member, so the caller does not own it and must not use it after this object is gone.
IHandheldMeasurementDevice* CCoMQuorinApi::GetMeasurementDevice() { return &m_device; }

void CCoMQuorinApi::OnSpontaneousMeasurementFacetError(const MException& error) {
  m_device.OnSpontaneousMeasurementFacetError(error);
}

// Queued and not fired directly, so the device's thread does not wait for client code. The event
// counts as handled whether or not a client is listening.
bool CCoMQuorinApi::OnLocaliserButtonEvent(BYTE button, ButtonEvent event) {
  m_outgoingScheduler.ScheduleDesyncEvent(new MDesyncEventButtonEvent(this, button, event));
  return true;
}

void CCoMQuorinApi::OnStateChange(DeviceState newState) {
  const ConnectionState state = ConvertToConnectionState(newState);
  // Several device states map to one client state, and exchange stores the new one and compares it
  // with the last in a single step. Going from Idle to Measuring to Error gives Connected,
  // Connected, Error, so the second change is not reported. The initial value is Disconnected, so
  // a first Disconnected is not reported either.
  if (m_lastConnectionState.exchange(state) == state) return;
  m_outgoingScheduler.ScheduleDesyncEvent(new MDesyncEventConnectionStateChange(this, state));
}

// The error is logged before anything else, so it is recorded even if no client listens. The
// reference from CreateFromException is given up once the event is queued, so the event needs one
// of its own to keep the error until it fires.
void CCoMQuorinApi::OnSpontaneousError(const MException& exception) {
  LogErrorEvent(kQuorinApiLogFile, exception);
  IQuorinApiError* error = CCoMQuorinApiError::CreateFromException(exception);
  m_outgoingScheduler.ScheduleDesyncEvent(new MDesyncEventSpontaneousError(this, error));
  if (error) error->Release();
}

HRESULT CCoMQuorinApi::Fire_OnButtonEvent(LONG buttonId, ButtonEvent event) {
  return IConnectionPointImpl<CCoMQuorinApi, &DIID__IQuorinApiEvents>::FireDispatch(
      DISPID_QuorinApi_OnButtonEvent, {variantarg::Long(buttonId), variantarg::Long(event)});
}

// The VARIANT only borrows the pointer: there is no AddRef and no VariantClear, so the caller must
// hold the error during the call.
HRESULT CCoMQuorinApi::Fire_OnSpontaneousError(IUnknown* error) {
  VARIANT argument;
  VariantInit(&argument);
  argument.vt = VT_UNKNOWN;
  argument.punkVal = error;
  return IConnectionPointImpl<CCoMQuorinApi, &DIID__IQuorinApiEvents>::FireDispatch(
      DISPID_QuorinApi_OnSpontaneousError, {argument});
}

HRESULT CCoMQuorinApi::Fire_OnConnectionStateChange(ConnectionState state) {
  return IConnectionPointImpl<CCoMQuorinApi, &DIID__IQuorinApiEvents>::FireDispatch(
      DISPID_QuorinApi_OnConnectionStateChange, {variantarg::Long(state)});
}

// Idle, Busy, Ready, Interrupted and Measuring are all Connected to a client. A device state
// without a case raises BadState, so a new one has to be added here before the device may report
// it.
ConnectionState CCoMQuorinApi::ConvertToConnectionState(DeviceState state) {
  FLOW_STATIC_METHOD(CCoMQuorinApi, "ConvertToConnectionState");
  switch (state) {
    case DeviceStateDisconnected:
      return ConnectionStateDisconnected;
    case DeviceStateIdle:
    case DeviceStateBusy:
    case DeviceStateReady:
    case DeviceStateInterrupted:
    case DeviceStateMeasuring:
      return ConnectionStateConnected;
    case DeviceStateError:
      return ConnectionStateError;
    default:
      RaiseError(flowScope_, __LINE__, _T("BadState"));
  }
}
