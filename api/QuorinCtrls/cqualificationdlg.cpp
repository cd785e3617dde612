/*
 * Shows the latest stored qualification of the connected localiser and scanner, and starts a new
 * one. A refresh asks the API for the connection state and device names, then looks up the result
 * file by those names; a step that fails puts its reason in the status field. Selecting the page,
 * setting the API, a posted state change and a closed wizard each lead to a refresh. API events
 * are subscribed only while the page is selected. The shown texts live in members, so a refresh
 * can run before the window exists and OnInitDialog displays them later.
 */
#include "api/QuorinCtrls/cqualificationdlg.h"

#include <charconv>
#include <cstdio>
#include <ctime>
#include <string>
#include <system_error>
#include <tuple>

#include "framework/qualification/mqualificationfilestore.h"
#include "framework/qualification/mqualificationinfo.h"
#include "api/QuorinCtrls/cqualificationplatedlg.h"
#include "api/QuorinCtrls/quorinctrlserrors.h"
#include "api/QuorinCtrls/quorinctrlstexts.h"
#include "api/interfaces/quorinapifacets.h"
#include "framework/controls/moduletext.h"
#include "framework/core/mexception.h"
#include "framework/core/tracing.h"
#include "framework/driverfw/mcommonproperties.h"
#include "framework/filers/mbinaryfiler.h"
#include "framework/filers/mfiler.h"
#include "framework/filers/mregistryfiler.h"
#include "platform/chars/utf.h"
#include "platform/oleaut/ccombstr.h"
#include "platform/oleaut/variant.h"
#include "platform/ui/user_locale.h"
#include "platform/ui/window.h"
#include "scanserver/interfaces/scannerservice.h"

FLOW_CLASS(CQualificationDlg);

namespace {

constexpr UINT kInternalErrorDetail = 10, kNotAvailable = 11, kCannotStart = 12;
constexpr UINT kNoConnection = 48, kFacetFailed = 50, kLocaliserFailed = 51, kScannerFailed = 52;
constexpr UINT kNoFolder = 53, kMicrons = 54, kInstallation = 74, kInvalidWidth = 89;
constexpr UINT kNoQualification = 113, kInvalidFile = 114, kLatest = 115, kCaption = 57344;
constexpr DISPID kHostConnect = 2;
const TCHAR* const kPlateWidthValue = _T("PlateWidth");

// Only E_FAIL is taken to come with an error object; other codes give an empty text.
MString ApiErrorMessage(HRESULT hr, IQuorinApiError* error) {
  return hr == E_FAIL ? ErrorMessage(error) : MString();
}

// The API's error message for E_FAIL, else the installation text.
MString FailureText(UINT id, HRESULT hr, IQuorinApiError* error) {
  return hr == E_FAIL ? Formatted(id, ApiErrorMessage(hr, error)) : ModuleText(kInstallation);
}

std::u16string DecimalSeparator() {
  char16_t separator[8] = {};
  // The returned length counts the terminating null, so 1 means an empty separator and 0 a
  // failure; both fall back to a point.
  if (GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, separator, 8) <= 1) return u".";
  return separator;
}

// Three decimals in the user's locale, then without trailing zeros or separator.
MString FormatWidth(double value, bool trim) {
  char text[64];
  std::snprintf(text, sizeof text, "%.3f", value);
  std::string shown = text;
  if (trim) {
    // The three decimals guarantee a point, which stops the trimming before it reaches zeros of
    // the whole part: 100.000 becomes "100." and then "100", and 12.500 becomes "12.5".
    shown.erase(shown.find_last_not_of('0') + 1);
    if (shown.back() == '.') shown.pop_back();
  }
  std::u16string wide = platform::Utf8ToUtf16(shown);
  // The separator is replaced last, because the trimming above looks for a point.
  if (const auto point = wide.find(u'.'); point != std::u16string::npos) {
    wide.replace(point, 1, DecimalSeparator());
  }
  return MString(wide.c_str());
}

// The whole text as a decimal number of the user's locale within the plate's range.
bool ParseWidth(const MString& text, double& value) {
  std::u16string wide(static_cast<const TCHAR*>(text));
  const std::u16string separator = DecimalSeparator();
  if (separator != u".") {
    // Where the locale uses another separator, a point is refused rather than read as a decimal
    // point by mistake. With a comma locale "12,5" becomes "12.5", while "12.5" is rejected.
    if (wide.find(u'.') != std::u16string::npos) return false;
    if (const auto at = wide.find(separator); at != std::u16string::npos) wide.replace(at, separator.size(), u".");
  }
  const std::string narrow = platform::Utf16ToUtf8(wide);
  if (narrow.empty()) return false;
  // from_chars ignores the locale and skips no leading blanks. It must also use up the text, so
  // "12mm" and "1,2,3" fail. A parsed "nan" fails the range comparisons. The value may already be
  // set when the range test returns false, so callers must look at the result first.
  const auto [end, error] = std::from_chars(narrow.data(), narrow.data() + narrow.size(), value);
  return error == std::errc() && end == narrow.data() + narrow.size() &&
         value >= CQualificationDlg::kMinPlateWidth && value <= CQualificationDlg::kMaxPlateWidth;
}

// The message's two "%.3f" filled with the bounds as the user's locale writes them.
MString RangeText(const MString& format, const MString& low, const MString& high) {
  std::u16string text(static_cast<const TCHAR*>(format));
  // Each search starts from the beginning: the first bound replaces the first placeholder, and the
  // second bound then finds the remaining one. A text without placeholders stays as it is.
  for (const MString* bound : {&low, &high}) {
    if (const auto at = text.find(u"%.3f"); at != std::u16string::npos) {
      text.replace(at, 4, static_cast<const TCHAR*>(*bound));
    }
  }
  return MString(text.c_str());
}

double ReadPlateWidth() {
  IInFilerTaggedRegistry registry(CQualificationDlg::PlateWidthKey());
  double width = CQualificationDlg::kDefaultPlateWidth;
  // After a failed read the default is set again, so nothing the read may have left in width is
  // used.
  if (!registry.ReadDouble(kPlateWidthValue, &width, CQualificationDlg::kDefaultPlateWidth)) {
    width = CQualificationDlg::kDefaultPlateWidth;
  }
  return width;
}

// The stamp as local time in the run-time library's time locale; empty when it cannot be shown.
bool FormatStamp(const MTime& stamp, MString& text) {
  // Checked here because mktime does not reject such fields but carries them over: month 13 would
  // become January of the next year.
  if (stamp.year < 1900 || stamp.month < 1 || stamp.month > 12 || stamp.day < 1 || stamp.day > 31 ||
      stamp.hour < 0 || stamp.hour > 23 || stamp.minute < 0 || stamp.minute > 59) {
    return false;
  }
  std::tm local{};
  // tm counts years from 1900 and months from 0, so March 2024 is stored as 124 and 2.
  local.tm_year = stamp.year - 1900;
  local.tm_mon = stamp.month - 1;
  local.tm_mday = stamp.day;
  local.tm_hour = stamp.hour;
  local.tm_min = stamp.minute;
  // A negative value lets mktime find out whether daylight saving time applies on that date.
  local.tm_isdst = -1;
  // Besides reporting failure, mktime fills in the weekday, which the locale's date format may
  // print.
  if (std::mktime(&local) == static_cast<std::time_t>(-1)) return false;
  char shown[128] = {};
  const std::size_t length = std::strftime(shown, sizeof shown, "%x %X", &local);
  text = MString(platform::Utf8ToUtf16(std::string(shown, length)).c_str());
  return true;
}

}  // namespace

// The message map entry stores the address of a variable holding the message number, so the number
// needs a variable of its own.
const UINT g_qualificationStateMessage = CQualificationDlg::ConnectionStateChangedMessage();

BEGIN_MESSAGE_MAP(CQualificationDlg, CXTPResizeDialog)
  ON_BN_CLICKED(CQualificationDlg::kStart, &CQualificationDlg::OnBnClickedStartQualification)
  ON_REGISTERED_MESSAGE(g_qualificationStateMessage, &CQualificationDlg::OnMsgConnectionStateChanged)
END_MESSAGE_MAP()

UINT CQualificationDlg::ConnectionStateChangedMessage() {
  // The system returns the same number for the same string, and the static keeps it after the
  // first call.
  static const UINT message =
      RegisterWindowMessageW(u"7280aca1-2328-4041-9c6a-54da33b17e14-MSG_ON_CONNECTION_STATE_CHANGED");
  return message;
}

// ReadPlateWidth and the start handler both take the key from here, so the stored width is found
// again.
MString CQualificationDlg::PlateWidthKey() {
  return MString(kScannerServiceKey) + _T("\\Scanner Service");
}

CQualificationDlg::CQualificationDlg()
    : CXTPResizeDialog(IDD),
      m_apiEvents(CEventsRelay::Create(IID__IQuorinApiEvents, [this](DISPID dispid, DISPPARAMS* params) {
        // Only posts, so that the refresh and its window calls run on the window's thread instead
        // of the one that raised the event.
        if (dispid != DISPID_QuorinApi_OnConnectionStateChange || !params || params->cArgs != 1) return;
        PostMessage(ConnectionStateChangedMessage(), static_cast<WPARAM>(params->rgvarg[0].lVal), 0);
      })) {
  const MString notAvailable = ModuleText(kNotAvailable);
  m_status = ModuleText(kLatest);
  // The remembered name starts with this text too, so a scanner without a name shows as not
  // available until a named one has been seen.
  m_localiserName = m_scannerName = m_rememberedScannerName = notAvailable;
  m_date = m_deviation = notAvailable;
}

CQualificationDlg::~CQualificationDlg() {
  // Detached first, so that no event reaches this object while the subscription is being ended.
  m_apiEvents->Detach();
  Unsubscribe();
}

HRESULT CQualificationDlg::SetSettingsObjectMap(IUnknown* settings) {
  // QueryInterface writes straight into the raw pointer, so the old reference must be released
  // before. Null just clears the map.
  m_settingsObjectMap.Release();
  if (!settings) return S_OK;
  return settings->QueryInterface(IID_IProfileSettingsObjectMap,
                                  reinterpret_cast<void**>(&m_settingsObjectMap.p));
}

HRESULT CQualificationDlg::OnSelected() {
  // Set even without an API, so that a later SetQuorinApi knows it has to subscribe.
  m_selected = true;
  if (m_api) {
    Subscribe();
    UpdateQualificationInfo();
  }
  return S_OK;
}

HRESULT CQualificationDlg::OnDeselected() {
  Unsubscribe();
  m_selected = false;
  return S_OK;
}

// The page always reports itself valid and leaves the hint untouched; the plate width is checked
// only when a qualification is started.
HRESULT CQualificationDlg::GetValidationStatus(VARIANT_BOOL* valid, BSTR*) {
  if (valid) *valid = VARIANT_TRUE;
  return S_OK;
}

HRESULT CQualificationDlg::SetQuorinApi(IUnknown* api) {
  // Must come before the release, since Unsubscribe finds the connection point through the old
  // API. If the new object lacks the interface, m_api stays null and the failure code is returned.
  Unsubscribe();
  m_api.Release();
  HRESULT hr = S_OK;
  if (api) hr = api->QueryInterface(IID_IQuorinApi, reinterpret_cast<void**>(&m_api.p));
  if (m_api) {
    if (m_selected) Subscribe();
    UpdateQualificationInfo();
  }
  return hr;
}

// Holds one host sink at a time: a new one replaces the old, and null removes it. EnsureConnected
// uses it to ask the host for a connection.
bool CQualificationDlg::AttachEventSink(IDispatch* sink) {
  m_hostSink.Release();
  if (!sink) return true;
  return SUCCEEDED(sink->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&m_hostSink.p)));
}

bool CQualificationDlg::DetachEventSink(IDispatch*) {
  m_hostSink.Release();
  return true;
}

void CQualificationDlg::SetSize(int width, int height) {
  // Changes the size only; the position and the order among other windows are kept.
  if (m_hWnd) ::SetWindowPos(m_hWnd, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER);
}

void CQualificationDlg::Subscribe() {
  // The flag allows both OnSelected and SetQuorinApi to call this without a double subscription.
  // When Advise fails it stays clear, so the next call tries again.
  if (m_subscribed || !m_api) return;
  CComQIPtr<IConnectionPointContainer> container(m_api);
  CComPtr<IConnectionPoint> point;
  if (container && SUCCEEDED(container->FindConnectionPoint(IID__IQuorinApiEvents, &point)) &&
      SUCCEEDED(point->Advise(m_apiEvents, &m_apiCookie))) {
    m_subscribed = true;
  }
}

void CQualificationDlg::Unsubscribe() {
  if (!m_subscribed) return;
  CComQIPtr<IConnectionPointContainer> container(m_api);
  CComPtr<IConnectionPoint> point;
  if (container && SUCCEEDED(container->FindConnectionPoint(IID__IQuorinApiEvents, &point))) {
    point->Unadvise(m_apiCookie);
  }
  // Cleared even if the connection point was not found, so that a later Subscribe is not blocked.
  m_subscribed = false;
}

BOOL CQualificationDlg::OnInitDialog() {
  CXTPResizeDialog::OnInitDialog();
  for (UINT id : {kStatus, kLocaliser, kScanner, kDate, kDeviation}) SetResize(id, {0, 0}, {1, 0});
  SetDlgItemText(kPlateWidth, FormatWidth(ReadPlateWidth(), true));
  // Displays what a refresh may have gathered before the window existed.
  ShowFields();
  return TRUE;
}

LRESULT CQualificationDlg::OnMsgConnectionStateChanged(WPARAM, LPARAM) {
  // The API may have been taken away between the posting and the handling of the message. The
  // state is read anew, so the message's parameter is not needed.
  if (m_api) UpdateQualificationInfo();
  return 0;
}

// With allFields false the device names stay visible, for failures that happen after the names
// were read.
void CQualificationDlg::ShowQualificationMessage(const MString& text, bool allFields) {
  const MString notAvailable = ModuleText(kNotAvailable);
  m_status = text;
  m_date = m_deviation = notAvailable;
  if (allFields) m_localiserName = m_scannerName = notAvailable;
  ShowFields();
}

void CQualificationDlg::ShowFields() {
  if (!m_hWnd) return;
  SetDlgItemText(kStatus, m_status);
  SetDlgItemText(kLocaliser, m_localiserName);
  SetDlgItemText(kScanner, m_scannerName);
  SetDlgItemText(kDate, m_date);
  SetDlgItemText(kDeviation, m_deviation);
}

// Needs a non-null m_api, which the callers test. The start button is enabled only when the
// devices could be read, and only then is a result looked up.
void CQualificationDlg::UpdateQualificationInfo() {
  FLOW_METHOD(CQualificationDlg, "UpdateQualificationInfo");
  const bool named = ReadDeviceNames();
  if (m_hWnd) ::EnableWindow(::GetDlgItem(m_hWnd, kStart), named);
  if (named) ReadLatestQualification();
}

// Goes from the state through the measurement facet to the two property documents, and on the
// first failure shows its reason and returns false.
bool CQualificationDlg::ReadDeviceNames() {
  ConnectionState state = ConnectionStateDisconnected;
  CComPtr<IQuorinApiError> error;
  HRESULT hr = m_api->GetConnectionState(&state, &error);
  if (FAILED(hr)) {
    ShowQualificationMessage(Formatted(kInternalErrorDetail, ApiErrorMessage(hr, error)), true);
    return false;
  }
  if (state != ConnectionStateConnected) {
    ShowQualificationMessage(ModuleText(kNoConnection), true);
    return false;
  }
  CComPtr<IUnknown> facetObject;
  error.Release();
  hr = m_api->CreateMeasurementFacet(IID_IMeasurementFacetHandheldScanning, &facetObject, &error);
  CComQIPtr<IMeasurementFacetHandheldScanning> facet(facetObject);
  // The call can succeed and still give no usable facet; hr is then not E_FAIL and FailureText
  // falls back to the installation text.
  if (FAILED(hr) || !facet) {
    ShowQualificationMessage(FailureText(kFacetFailed, hr, error), true);
    return false;
  }
  CComBSTR localiser, scanner;
  error.Release();
  if (FAILED(hr = facet->GetLocaliserProperties(&localiser, &error))) {
    ShowQualificationMessage(FailureText(kLocaliserFailed, hr, error), true);
    return false;
  }
  error.Release();
  if (FAILED(hr = facet->GetScannerProperties(&scanner, &error))) {
    ShowQualificationMessage(FailureText(kScannerFailed, hr, error), true);
    return false;
  }
  // Collected in locals, so the members change only when both documents have been read.
  MString localiserName, scannerName;
  for (auto [document, name, failure] : {std::tuple{&localiser, &localiserName, kLocaliserFailed},
                                         std::tuple{&scanner, &scannerName, kScannerFailed}}) {
    try {
      *name = MPropertiesHelper::GetConfigurationIdentity(MString::FromBSTR(*document));
    } catch (const MException& chain) {
      ShowQualificationMessage(Formatted(failure, FormatControlsError(chain)), true);
      return false;
    }
  }
  // An unnamed scanner takes the last name seen, which is also the name the file lookup then uses.
  if (scannerName.IsEmpty()) {
    scannerName = m_rememberedScannerName;
  } else {
    m_rememberedScannerName = scannerName;
  }
  m_localiserName = localiserName;
  m_scannerName = scannerName;
  ShowFields();
  return true;
}

// Works with the names that ReadDeviceNames has just stored. The folder and both names are set on
// the store before Refresh. Its failures keep the names on display.
void CQualificationDlg::ReadLatestQualification() {
  CComPtr<IQuorinApiSettings> settings;
  CComBSTR folder;
  if (FAILED(m_api->CreateApiSettings(&settings)) || !settings ||
      FAILED(settings->get_PersistencePath(&folder))) {
    ShowQualificationMessage(ModuleText(kNoFolder), false);
    return;
  }
  MQualificationFileStore store;
  store.SetFolder(MString::FromBSTR(folder));
  store.SetLocaliserName(m_localiserName);
  store.SetScannerName(m_scannerName);
  store.Refresh();
  MString path;
  if (!store.GetLatestQualificationFile(path)) {
    ShowQualificationMessage(ModuleText(kNoQualification), false);
    return;
  }
  MQualificationInfo info;
  {
    // The inner scope ends the reader's life as soon as the information has been read.
    IInFilerBinary in(path);
    MFiler filer(&in, nullptr);
    if (!info.ReadImp(filer)) {
      ShowQualificationMessage(ModuleText(kInvalidFile), false);
      return;
    }
  }
  MTime stamp;
  MString date;
  if (!store.GetLatestQualificationTime(stamp) || !FormatStamp(stamp, date)) {
    ShowQualificationMessage(ModuleText(kInvalidFile), false);
    return;
  }
  // From here on nothing can fail, so deviation, date and status change together. A sigma of
  // 0.0254 shows as 25, followed by the unit.
  m_deviation.Format(_T("%.0f %s"), info.GetStatistics().GetSigma() * 1000.0,
                     static_cast<const TCHAR*>(ModuleText(kMicrons)));
  m_date = date;
  m_status = ModuleText(kLatest);
  ShowFields();
}

void CQualificationDlg::OnBnClickedStartQualification() {
  FLOW_METHOD(CQualificationDlg, "OnBnClickedStartQualification");
  // The connection may have been lost since the button was enabled, so it is checked again.
  if (!EnsureConnected()) return;
  CString text;
  GetDlgItemText(kPlateWidth, text);
  double width = 0.0;
  if (!ParseWidth(MString(text.GetString()), width)) {
    const MString message = RangeText(ModuleText(kInvalidWidth), FormatWidth(kMinPlateWidth, false),
                                      FormatWidth(kMaxPlateWidth, false));
    ErrorBox(message, ModuleText(kCaption));
    return;
  }
  IOutFilerTaggedRegistry registry(PlateWidthKey());
  // Stored before the wizard runs, so the width is kept for the next time even if the user
  // cancels. A width that fails the check above is not written.
  registry.WriteDouble(kPlateWidthValue, width);
  CQualificationPlateDlg wizard(m_api, width, this);
  wizard.DoModal();
  // Refreshes whatever the wizard's outcome was, since its result is not looked at.
  UpdateQualificationInfo();
}

// Returns true at once when connected; otherwise the host gets a chance to connect and reports
// back through the arguments it is passed by reference. Apart from a null API, a false result has
// been shown to the user here unless the host cleared showError.
bool CQualificationDlg::EnsureConnected() {
  if (!m_api) return false;
  ConnectionState state = ConnectionStateDisconnected;
  CComPtr<IQuorinApiError> error;
  const HRESULT hr = m_api->GetConnectionState(&state, &error);
  if (FAILED(hr)) {
    ErrorBox(Formatted(kInternalErrorDetail, ApiErrorMessage(hr, error)));
    return false;
  }
  if (state == ConnectionStateConnected) return true;
  ULONG newState = static_cast<ULONG>(state);
  VARIANT_BOOL showError = VARIANT_TRUE;
  CComBSTR message;
  if (m_hostSink) {
    VARIANT args[4];
    for (VARIANT& arg : args) VariantInit(&arg);
    // Reverse order: message, show the error, new state, ask the user.
    args[0].vt = VT_BYREF | VT_BSTR;
    // The host writes its text straight into message, which then owns the string and frees it. The
    // variants own nothing, so they need no clearing.
    args[0].pbstrVal = &message;
    args[1].vt = VT_BYREF | VT_BOOL;
    args[1].pboolVal = &showError;
    args[2].vt = VT_BYREF | VT_UI4;
    args[2].pulVal = &newState;
    args[3].vt = VT_BOOL;
    args[3].boolVal = VARIANT_TRUE;
    DISPPARAMS params{args, nullptr, 4, 0};
    const ULONG readState = newState;
    if (FAILED(m_hostSink->Invoke(kHostConnect, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr,
                                  nullptr, nullptr))) {
      // A host that failed may already have written to its arguments, so the state read earlier
      // and the wish to show an error are restored.
      newState = readState;
      showError = VARIANT_TRUE;
    }
  }
  // Without a host sink newState still holds the state read above, so the error below is shown.
  if (newState == static_cast<ULONG>(ConnectionStateConnected)) return true;
  if (showError != VARIANT_FALSE) {
    const MString detail = message.Length() ? MString::FromBSTR(message) : MString(_T(" "));
    ErrorBox(Formatted(kCannotStart, detail));
  }
  return false;
}

void CQualificationDlg::ErrorBox(const MString& text, const TCHAR* caption) {
  ::MessageBox(m_hWnd, text, caption, MB_OK | MB_ICONERROR);
}
