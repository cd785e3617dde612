/*
 * Edits a clone of the caller's profile. DoModal stores its arguments, and OnInitDialog then
 * builds the hosted control and status bar, fills the control from the profile and connects the
 * API. The settings objects handed to the control are also held here; WriteSettingsObjects
 * serialises them into the clone, and Apply or OK assigns the clone back to the caller's profile.
 * API events come through a detachable relay on another thread, so they only store a value and
 * post a message. The connection state is atomic and the error text sits behind a lock for that
 * reason.
 */
#include "api/QuorinCtrls/cprofileconfigdlg.h"

#include <vector>

#include "api/QuorinCtrls/ccomsettingsobjectmap.h"
#include "api/QuorinCtrls/csettingsobjectentry.h"
#include "api/QuorinCtrls/quorinctrlserrors.h"
#include "api/QuorinCtrls/quorinctrlslog.h"
#include "api/QuorinCtrls/quorinctrlstexts.h"
#include "framework/controls/moduletext.h"
#include "framework/controls/mquorinapierrorhelper.h"
#include "framework/core/tracing.h"
#include "platform/com/connectionpoint.h"
#include "platform/oleaut/ccombstr.h"
#include "platform/oleaut/variant.h"
#include "platform/ui/dialog.h"
#include "platform/ui/mfc/afxmodule.h"
#include "platform/ui/window.h"

FLOW_CLASS(CProfileConfigDlg);

namespace {

constexpr UINT kConnectFailed = 18, kSaveFailed = 19, kInitialisationFailed = 64;
constexpr UINT kDiscardChanges = 65, kValidationFailed = 67, kInvalidPage = 68;
constexpr UINT kConnectError = 76, kInternalError = 77, kCannotInitialise = 80;
constexpr UINT kSmallIcon = 223;
constexpr UINT kUnrecoverable = 88;
constexpr UINT kStatusBarId = 0xE801, kStatusPane = 107, kMessagePane = 108;
constexpr int kControlMarginX = 14, kControlMarginY = 33;
// Item types with this bit have no settings object; their pages show as soon as the registry entry
// is loaded.
constexpr LONG kDiagnosticsBit = 0x200;

// Turns the API failure into an exception and throws it wrapped under the step's name, so
// OnInitDialog catches one chain that holds both.
[[noreturn]] void RaiseOnApiFailure(const MFlowTraceScope& scope, HRESULT hr, IQuorinApiError* error,
                                    const TCHAR* name, int line) {
  FlowLogError(CascadeError, name, line, scope);
  ThrowCascadedError(MQuorinApiErrorHelper::ToException(hr, error), _T("CProfileConfigDlg"),
                     _T("InitFromProfile"), name);
}

// A null source, one without connection points and one without this event interface all end in
// E_NOINTERFACE. The cookie is needed later to end the connection in UnadviseOn.
HRESULT AdviseOn(IUnknown* source, REFIID events, IUnknown* sink, DWORD* cookie) {
  CComQIPtr<IConnectionPointContainer> container(source);
  CComPtr<IConnectionPoint> point;
  if (!container || FAILED(container->FindConnectionPoint(events, &point))) return E_NOINTERFACE;
  return point->Advise(sink, cookie);
}

// Finds the connection point anew, since only the cookie is kept from AdviseOn.
HRESULT UnadviseOn(IUnknown* source, REFIID events, DWORD cookie) {
  CComQIPtr<IConnectionPointContainer> container(source);
  CComPtr<IConnectionPoint> point;
  if (!container || FAILED(container->FindConnectionPoint(events, &point))) return E_NOINTERFACE;
  return point->Unadvise(cookie);
}

}  // namespace

BEGIN_MESSAGE_MAP(CProfileConfigDlg, CXTPResizeDialog)
  ON_BN_CLICKED(CProfileConfigDlg::kApply, &CProfileConfigDlg::OnApply)
  ON_MESSAGE(CProfileConfigDlg::kConnectionStateMessage, &CProfileConfigDlg::OnConnectionStateChangeMsg)
  ON_MESSAGE(CProfileConfigDlg::kSpontaneousErrorMessage, &CProfileConfigDlg::OnSpontaneousErrorMsg)
  ON_WM_SIZE()
  ON_WM_DESTROY()
END_MESSAGE_MAP()

void CProfileConfigDlg::cProtectedString::Set(const MString& text) {
  // The event thread writes here while the window thread may be reading.
  std::lock_guard<std::mutex> lock(m_lock);
  m_text = text;
}

// The copy is made while the lock is held, so a later Set cannot change the string the caller
// works with.
MString CProfileConfigDlg::cProtectedString::Get() {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_text;
}

CProfileConfigDlg::CProfileConfigDlg(CWnd* parent)
    : CXTPResizeDialog(IDD, parent),
      m_controlEvents(IID___DProfileConfigCtrlEvents,
                      [this](DISPID dispid, DISPPARAMS* params) {
                        // The argument count is tested before rgvarg[0] is read, because an event
                        // may come with no arguments at all.
                        if (dispid == DISPID_ProfileConfigCtrlEvents_NotifyFullValidationStatus &&
                            params && params->cArgs == 1) {
                          OnNotifyFullValidationStatus(params->rgvarg[0].boolVal != VARIANT_FALSE);
                        }
                      }),
      m_apiEvents(CEventsRelay::Create(IID__IQuorinApiEvents, [this](DISPID dispid, DISPPARAMS* params) {
        if (!params || params->cArgs != 1) return;
        if (dispid == DISPID_QuorinApi_OnConnectionStateChange) {
          OnConnectionStateChange(params->rgvarg[0].lVal);
        } else if (dispid == DISPID_QuorinApi_OnSpontaneousError) {
          OnSpontaneousError(params->rgvarg[0].punkVal);
        }
      })) {}

// OnDestroy runs only if a window was created. Detaching here too covers the other case, as the
// relay is reference counted and can outlive the dialog whose pointer its handler holds.
CProfileConfigDlg::~CProfileConfigDlg() { m_apiEvents->Detach(); }

INT_PTR CProfileConfigDlg::DoModal(IUnknown* api, IProfile* profile,
                                   ProfileConfigurationFolder initialFolder) {
  FLOW_METHOD(CProfileConfigDlg, "DoModal");
  // Both pointers are kept so that Initialise can tell an object that is not the API from a proper
  // one.
  m_givenApi = api;
  m_api = CComQIPtr<IQuorinApi>(api);
  m_profile = profile;
  m_initialFolder = initialFolder;
  if (!api) return 0;
  // An object that is not the API runs the dialog, which tells the user and closes.
  if (m_api) {
    ConnectionState state = ConnectionStateError;
    CComPtr<IQuorinApiError> error;
    if (FAILED(m_api->GetConnectionState(&state, &error))) return 0;
    m_connectionState = state;
  }
  const INT_PTR result = CXTPResizeDialog::DoModal();
  // A start that failed closes through WM_CLOSE, which would otherwise return the same result as
  // the user's own cancel.
  return m_initialisationFailed ? 0 : result;
}

BOOL CProfileConfigDlg::OnInitDialog() {
  FLOW_METHOD(CProfileConfigDlg, "OnInitDialog");
  CXTPResizeDialog::OnInitDialog();
  SetIcon(::LoadIcon(AfxGetResourceHandle(), MAKEINTRESOURCE(kSmallIcon)), FALSE);
  if (!Initialise()) {
    m_initialisationFailed = true;
    // Posted rather than closed at once, because the dialog is still being created; the message is
    // handled when the modal loop runs.
    PostMessage(WM_CLOSE);
    return TRUE;
  }
  try {
    InitFromProfile();
  } catch (const MException& chain) {
    m_initialisationFailed = true;
    ErrorBox(chain);
    PostMessage(WM_CLOSE);
    return TRUE;
  }
  // When the user gives up, Connect has only posted WM_CLOSE and the steps below still run.
  Connect();
  ConnectionState state = ConnectionStateError;
  CComPtr<IQuorinApiError> error;
  if (SUCCEEDED(m_api->GetConnectionState(&state, &error))) m_connectionState = state;
  ShowConnectionState();
  // Comes after InitFromProfile, which creates the folders and may have replaced m_initialFolder
  // with one that exists.
  m_control->Panel().SelectFolder(m_initialFolder);
  return TRUE;
}

// Returns false only after it has told the user why, so the caller just closes. The control is
// created first, since the panel, the layout and the event connection all need it.
bool CProfileConfigDlg::Initialise() {
  RECT client{};
  GetClientRect(&client);
  if (FAILED(m_controlSite.Create(CLSID_ProfileConfigCtrl, m_hWnd, client, kConfigControl))) {
    ErrorBox(ModuleText(kCannotInitialise));
    return false;
  }
  CComQIPtr<_DProfileConfigCtrl> control(m_controlSite.GetControlUnknown());
  // The control is this module's own: its panel is reached directly.
  m_control = static_cast<CAXProfileConfigCtrl*>(control.p);
  m_control->Panel().SetQuorinApi(m_api);
  // Stops here before AdviseOn or the later steps use the null m_api.
  if (m_givenApi && !m_api) {
    ErrorBox(ModuleText(kCannotInitialise));
    return false;
  }

  m_statusBar.Create(this, 0x50008200, kStatusBarId);
  const UINT indicators[] = {kMessagePane, kStatusPane};
  m_statusBar.SetIndicators(indicators, 2);
  // The message pane takes up the spare width, while pane 1, which ShowConnectionState fills,
  // keeps a fixed width of 110.
  m_statusBar.SetPaneInfo(0, kMessagePane, SBPS_STRETCH, 0);
  m_statusBar.SetPaneInfo(1, kStatusPane, SBPS_NORMAL, 110);
  SetResize(IDOK, XTP_ANCHOR_BOTTOMRIGHT, XTP_ANCHOR_BOTTOMRIGHT);
  SetResize(IDCANCEL, XTP_ANCHOR_BOTTOMRIGHT, XTP_ANCHOR_BOTTOMRIGHT);
  SetResize(kApply, XTP_ANCHOR_BOTTOMRIGHT, XTP_ANCHOR_BOTTOMRIGHT);
  GetClientRect(&client);
  // Called by hand because the status bar and the control were created after the dialog already
  // had its size.
  OnSize(0, client.right, client.bottom);

  if (FAILED(m_controlSite.Advise(IID___DProfileConfigCtrlEvents, &m_controlEvents, &m_controlCookie)) ||
      FAILED(AdviseOn(m_api, IID__IQuorinApiEvents, m_apiEvents, &m_apiCookie))) {
    ErrorBox(ModuleText(kCannotInitialise));
    return false;
  }
  return true;
}

// Goes over one table three times: to load entries and create their settings objects, to collect
// the folder flags, and to add the pages. The folders must exist before the pages, since AddItem
// appends to a folder. A failure throws, and OnInitDialog shows it and closes the dialog.
void CProfileConfigDlg::InitFromProfile() {
  FLOW_METHOD(CProfileConfigDlg, "InitFromProfile");
  CComPtr<IQuorinApiError> error;
  HRESULT hr = m_profile->Clone(&m_workingProfile, &error);
  if (FAILED(hr)) RaiseOnApiFailure(flowScope_, hr, error, _T("Clone"), __LINE__);
  CLSID localiser{}, scanner{};
  // The pointer is emptied before its address is passed again, so that the new error does not
  // overwrite a reference still held.
  error.Release();
  hr = m_workingProfile->GetProfileObjectCLSID(LocaliserClass, &localiser, &error);
  if (FAILED(hr)) RaiseOnApiFailure(flowScope_, hr, error, _T("GettingLocaliserCLSID"), __LINE__);
  error.Release();
  hr = m_workingProfile->GetProfileObjectCLSID(ScannerClass, &scanner, &error);
  if (FAILED(hr)) RaiseOnApiFailure(flowScope_, hr, error, _T("GettingScannerCLSID"), __LINE__);

  // Each row joins a device class, a settings type and an item type. Row order is also page order
  // within a folder, because pages are appended.
  std::vector<CSettingsObjectEntry> entries = {
      {localiser, LocaliserReadySettingsForScanning, ItemTypeLocaliserReadyScanning},
      {localiser, LocaliserReadySettingsForTactile, ItemTypeLocaliserReadyTactile},
      {localiser, LocaliserMeasurementSettingsForScanning, ItemTypeLocaliserMeasurementScanning},
      {localiser, LocaliserMeasurementSettingsForTactile, ItemTypeLocaliserMeasurementTactile},
      {scanner, ScannerMeasurementSettings, ItemTypeScannerMeasurement},
      {localiser, LocaliserConnectionSettings, ItemTypeLocaliserDiagnostics},
      {scanner, ScannerConnectionSettings, ItemTypeScannerDiagnostics},
  };
  // CreateInstance returns an object with no references yet; the CComPtr below takes the first one
  // and so owns it.
  CComObject<CCoMSettingsObjectMap>* madeMap = nullptr;
  CComObject<CCoMSettingsObjectMap>::CreateInstance(&madeMap);
  CComPtr<IProfileSettingsObjectMap> map(madeMap);
  m_settingsObjects.clear();
  for (CSettingsObjectEntry& entry : entries) {
    bool loaded = false;
    try {
      loaded = entry.LoadFromRegistry();
    } catch (const MException& cause) {
      FLOW_THROW_CASCADED_ERROR(cause, "LoadFromRegistry");
    }
    // An entry that is not registered is left out without an error. A diagnostics entry stays
    // loaded but gets no settings object.
    if (!loaded || (entry.GetItemType() & kDiagnosticsBit)) continue;
    try {
      CComPtr<IXmlBstrSerializable> settings;
      entry.CreateSettingsObject(&settings);
      entry.LoadSettingsObjectInProfile(m_profile, settings);
      // The same object goes into both maps: the pages receive one, and WriteSettingsObjects reads
      // the other when it saves.
      m_settingsObjects[entry.GetSettingsType()] = settings;
      map->SetSettingsObject(entry.GetSettingsType(), settings);
    } catch (const MException& cause) {
      FLOW_THROW_CASCADED_ERROR(cause, "LoadingSettingsObjects");
    }
  }
  auto shown = [this](const CSettingsObjectEntry& entry) {
    return entry.IsLoaded() && ((entry.GetItemType() & kDiagnosticsBit) ||
                                m_settingsObjects.count(entry.GetSettingsType()) != 0);
  };
  UINT flags = 0;
  for (const CSettingsObjectEntry& entry : entries) {
    // The low byte of an item type is its folder's flag. An entry without controls adds none, so
    // no folder is made without a page. A localiser (1) and a scanner (2) give 3, and the
    // qualification flag (4) then makes it 7.
    if (shown(entry) && !entry.GetControls().empty()) flags |= entry.GetItemType() & 0xFF;
  }
  // A localiser and a scanner give the qualification folder too.
  constexpr UINT kBoth = (1u << LocaliserFolder) | (1u << ScannerFolder);
  if ((flags & kBoth) == kBoth) flags |= 1u << QualificationFolder;
  m_control->Panel().CreateFolders(flags);
  // The requested folder may not have been created, so the lowest one that was is taken. With
  // flags 2, j = 1 does not match, j = 2 does, and its lowest set bit is number 1, the scanner
  // folder. With flags 0 nothing matches and the request stays as it was.
  if ((flags & (1u << m_initialFolder)) == 0) {
    for (UINT j = 1; j <= 4; ++j) {
      if ((flags & j) != j) continue;
      UINT lowest = 0;
      while (((j >> lowest) & 1) == 0) ++lowest;
      m_initialFolder = static_cast<ProfileConfigurationFolder>(lowest);
      break;
    }
  }
  for (const CSettingsObjectEntry& entry : entries) {
    if (!shown(entry)) continue;
    for (const stControlEntry& control : entry.GetControls()) {
      m_control->AddItem(entry.GetItemType(), control.captionId, map,
                         CComBSTR(static_cast<const TCHAR*>(control.progId)), control.iconId);
    }
  }
  // Sets OK and Apply for the first time, from the state of the pages just added.
  OnNotifyFullValidationStatus(m_control->Panel().CheckFullValidationStatus());
}

// Connects with the caller's profile, not the clone, and repeats until it succeeds or the user
// cancels. E_FAIL comes with an error object whose text is shown; another code is shown as a
// number.
void CProfileConfigDlg::Connect() {
  FLOW_METHOD(CProfileConfigDlg, "Connect");
  CWaitCursor wait;
  for (;;) {
    CComPtr<IQuorinApiError> error;
    const HRESULT hr = m_api->Connect(m_profile, &error);
    if (SUCCEEDED(hr)) return;
    const MString text = hr == E_FAIL ? ErrorMessage(error) : Formatted(kInternalError, hr);
    if (::MessageBox(m_hWnd, text, nullptr, MB_RETRYCANCEL | MB_ICONERROR) != IDRETRY) {
      PostMessage(WM_CLOSE);
      return;
    }
  }
}

// Connects with the clone, so the hardware tries the edited settings before they reach the
// caller's profile. WriteSettingsObjects must have run first. The text is set only on failure.
bool CProfileConfigDlg::ReconnectHardware(MString& errorText) {
  CComPtr<IQuorinApiError> error;
  const HRESULT hr = m_api->Connect(m_workingProfile, &error);
  if (SUCCEEDED(hr)) return true;
  errorText = hr == E_FAIL ? Formatted(kConnectFailed, ErrorMessage(error)) : Formatted(kConnectError, hr);
  return false;
}

// Stops at the first failure. Settings written before it stay in the clone, but the caller's
// profile is not touched.
bool CProfileConfigDlg::WriteSettingsObjects() {
  for (const auto& [type, settings] : m_settingsObjects) {
    CComBSTR xml;
    if (FAILED(settings->WriteXmlBstr(&xml))) return false;
    CComPtr<IQuorinApiError> error;
    if (FAILED(m_workingProfile->SetXmlInfo(static_cast<ProfileSettingsType>(type), xml, &error))) {
      return false;
    }
  }
  return true;
}

// More than a query: it first writes the current settings into the clone, then compares. A failed
// write or comparison counts as unchanged.
bool CProfileConfigDlg::ProfileChanged() {
  LONG equal = 1;
  return WriteSettingsObjects() && SUCCEEDED(m_profile->IsEqualTo(m_workingProfile, &equal)) &&
         equal == 0;
}

void CProfileConfigDlg::OnNotifyFullValidationStatus(bool fullyValid) {
  // Apply is also offered for an unchanged profile while there is no connection, since applying
  // reconnects. ProfileChanged is asked only when the pages are valid, so invalid settings are not
  // written into the clone from here.
  ConnectionState state = ConnectionStateError;
  CComPtr<IQuorinApiError> error;
  const bool connected =
      SUCCEEDED(m_api->GetConnectionState(&state, &error)) && state == ConnectionStateConnected;
  ::EnableWindow(::GetDlgItem(m_hWnd, IDOK), fullyValid);
  ::EnableWindow(::GetDlgItem(m_hWnd, kApply), fullyValid && (ProfileChanged() || !connected));
}

void CProfileConfigDlg::OnApply() {
  FLOW_METHOD(CProfileConfigDlg, "OnBnClickedApply");
  CWaitCursor wait;
  MString text;
  bool done = false;
  if (!m_control->Panel().CheckFullValidationStatus()) {
    text = ModuleText(kInvalidPage);
  } else if (!WriteSettingsObjects()) {
    text = ModuleText(kValidationFailed);
  } else if (ReconnectHardware(text)) {
    // The caller's profile changes only after the hardware has connected with the clone.
    done = SUCCEEDED(m_profile->AssignFrom(m_workingProfile));
    if (!done) text = ModuleText(kSaveFailed);
  }
  ConnectionState state = ConnectionStateError;
  CComPtr<IQuorinApiError> error;
  // Read again whatever the outcome, because the attempt to reconnect may have changed the state.
  if (SUCCEEDED(m_api->GetConnectionState(&state, &error))) m_connectionState = state;
  ShowConnectionState();
  if (!done) ErrorBox(text);
  OnNotifyFullValidationStatus(done);
}

// Unlike Apply, it reconnects only when a connection exists, so a profile can be saved without
// hardware. Each failure returns before EndDialog and leaves the dialog open.
void CProfileConfigDlg::OnOK() {
  FLOW_METHOD(CProfileConfigDlg, "OnBnClickedOk");
  CWaitCursor wait;
  if (!m_control->Panel().CheckFullValidationStatus()) return ErrorBox(ModuleText(kInvalidPage));
  if (!WriteSettingsObjects()) return ErrorBox(ModuleText(kValidationFailed));
  // Reconnect before assigning: a failed reconnect leaves the caller's profile as it was.
  if (m_connectionState == ConnectionStateConnected) {
    MString text;
    if (!ReconnectHardware(text)) return ErrorBox(text);
  }
  if (FAILED(m_profile->AssignFrom(m_workingProfile))) return ErrorBox(ModuleText(kSaveFailed));
  EndDialog(IDOK);
}

void CProfileConfigDlg::OnCancel() {
  // With no working copy, as when the start failed before cloning, there is nothing to discard and
  // no question is asked.
  if (m_workingProfile && ProfileChanged() &&
      ::MessageBox(m_hWnd, ModuleText(kDiscardChanges), AfxGetAppName(), MB_YESNO | MB_ICONQUESTION) == IDNO) {
    return;
  }
  EndDialog(IDCANCEL);
}

void CProfileConfigDlg::ShowConnectionState() {
  // The initial value serves states that the switch does not name.
  UINT text = 26;
  switch (m_connectionState.load()) {
    case ConnectionStateDisconnected: text = 24; break;
    case ConnectionStateConnected: text = 23; break;
    case ConnectionStateError: text = 25; break;
    default: break;
  }
  m_statusBar.SetPaneText(1, LoadModuleText(text).GetString());
}

// Runs on the event thread. The state is stored before posting, and the handler reads the member
// rather than the message's parameter, so messages that queue up all show the latest state.
void CProfileConfigDlg::OnConnectionStateChange(LONG state) {
  m_connectionState = state;
  PostMessage(kConnectionStateMessage, static_cast<WPARAM>(state));
}

LRESULT CProfileConfigDlg::OnConnectionStateChangeMsg(WPARAM, LPARAM) {
  ShowConnectionState();
  return 0;
}

HRESULT CProfileConfigDlg::OnSpontaneousError(IUnknown* error) {
  if (!m_hWnd) return S_OK;
  // The counter lets one error through at a time. The first raises it from 0 to 1 and goes on; a
  // second raises it to 2, takes its own count back and is dropped. Raising and testing in one
  // atomic step keeps two threads from both passing.
  if (++m_pendingErrors > 1) {
    --m_pendingErrors;
    return S_OK;
  }
  m_errorText.Set(ErrorMessage(CComQIPtr<IQuorinApiError>(error)));
  if (!PostMessage(kSpontaneousErrorMessage)) {
    // Without a message no handler would lower the count, and later errors would all be dropped.
    --m_pendingErrors;
    return E_FAIL;
  }
  return S_OK;
}

// Retry asks the API to resume; Cancel, or a failed resume, closes the dialog.
LRESULT CProfileConfigDlg::OnSpontaneousErrorMsg(WPARAM, LPARAM) {
  const MString text = m_errorText.Get();
  if (::MessageBox(m_hWnd, text, nullptr, MB_RETRYCANCEL | MB_ICONERROR) == IDRETRY) {
    CWaitCursor wait;
    CComPtr<IQuorinApiError> error;
    const HRESULT hr = m_api->Resume(&error);
    // Still pending while the box shows: an error arriving meanwhile is dropped.
    if (FAILED(hr)) ErrorBox(hr == E_FAIL ? ErrorMessage(error) : ModuleText(kUnrecoverable));
    // Cleared before the count is lowered: once it is 0 the event thread may store a new text,
    // which a later Clear would wipe out.
    m_errorText.Clear();
    --m_pendingErrors;
    if (FAILED(hr)) PostMessage(WM_CLOSE);
    return 0;
  }
  m_errorText.Clear();
  --m_pendingErrors;
  PostMessage(WM_CLOSE);
  return 0;
}

void CProfileConfigDlg::ErrorBox(const MString& text) {
  ControlsLog(MLogError, _T("CProfileConfigDlg::ErrorBox"), text);
  ::MessageBox(m_hWnd, text, nullptr, MB_OK | MB_ICONERROR);
}

// The user sees the message and its cause; the error codes go only to the log.
void CProfileConfigDlg::ErrorBox(const MException& chain) {
  MString codes;
  MString message = FormatControlsError(chain, &codes);
  // What is missing, when the cause below the dialog's own error names it.
  const MString cause = FormatControlsCause(chain, _T("CProfileConfigDlg"));
  if (!cause.IsEmpty()) message += _T("\n") + cause;
  ControlsLog(MLogError, _T("CProfileConfigDlg::ErrorBox"), message + _T("\nError codes:\n") + codes);
  ::MessageBox(m_hWnd, Formatted(kInitialisationFailed, message), nullptr, MB_OK | MB_ICONERROR);
}

void CProfileConfigDlg::OnSize(UINT type, int cx, int cy) {
  CXTPResizeDialog::OnSize(type, cx, cy);
  // Size messages can come before the status bar or the control exists, so each is tested.
  if (m_statusBar.m_hWnd) {
    RECT bar{};
    m_statusBar.GetWindowRect(&bar);
    ::MoveWindow(m_statusBar.m_hWnd, 0, cy - (bar.bottom - bar.top), cx, bar.bottom - bar.top, TRUE);
    m_statusBar.Layout();
  }
  if (m_controlSite.IsCreated()) {
    // The margins apply on both sides: a client area of 400 by 300 gives the control the rectangle
    // 14, 33, 386, 267.
    m_controlSite.Resize({kControlMarginX, kControlMarginY, cx - kControlMarginX, cy - kControlMarginY});
    RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  }
}

void CProfileConfigDlg::OnDestroy() {
  // No event reaches the dialog from here on, whenever the API lets go of the relay.
  m_apiEvents->Detach();
  if (m_controlCookie && SUCCEEDED(m_controlSite.Unadvise(IID___DProfileConfigCtrlEvents, m_controlCookie))) {
    if (m_apiCookie) UnadviseOn(m_api, IID__IQuorinApiEvents, m_apiCookie);
  }
  m_controlCookie = m_apiCookie = 0;
  // Closed last, since ending the event connection above still needs the control.
  m_controlSite.Close();
}
