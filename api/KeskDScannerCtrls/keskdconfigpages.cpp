/*
 * Runs the scanner's configuration pages: a common base that subscribes to the API object's
 * events, two region-of-interest pages over a shared base, and a diagnostics page. An event is
 * posted to the page's window and comes back through OnConnectionStateMessage to
 * OnConnectionStateChange. On the region pages ConnectScanner makes m_access ready,
 * LoadFromSettings moves the trackbars to the stored percentages, and a scroll reads the
 * trackbars, stores, reports and shows the rate, in that order. The percentages are read and
 * written only while m_access is ready, so connecting comes before loading, and storing before
 * releasing.
 */
#include "api/KeskDScannerCtrls/keskdconfigpages.h"

#include <algorithm>
#include <cmath>

#include "api/KeskDScannerCtrls/ccomkeskdsettings.h"
#include "framework/controls/moduletext.h"
#include "framework/core/mexception.h"
#include "framework/driverfw/mcommonproperties.h"
#include "api/KeskDScannerCtrls/diagnosticstext.h"
#include "framework/driverfw/mkeskdfamilydeviceproperties.h"
#include "platform/oleaut/ccombstr.h"
#include "platform/ui/commctrl.h"

namespace {

// Ids for LoadModuleText. Some of these texts are format strings: the range takes two integers,
// minimum first, the single limits one integer each, and the two failure texts one string. A
// changed text must keep those places.
constexpr UINT kFramesPerSecondId = 11;
constexpr UINT kMinimumRateId = 27;
constexpr UINT kMaximumRateId = 28;
constexpr UINT kRateRangeId = 29;
constexpr UINT kQualificationUpdateId = 40;
constexpr UINT kNotConnectedId = 31;
constexpr UINT kPropertiesFailedId = 32;
constexpr UINT kFacetFailedId = 35;
constexpr UINT kInstallationProblemId = 36;

// Set by the first trackbar move of a first-generation page, cleared when one is destroyed.
bool g_fieldOfViewWarned = false;

// Halves go up: 2.5 gives 3 and -2.5 gives -2.
int RoundHalfUp(double value) { return static_cast<int>(std::floor(value + 0.5)); }

CString Percent(double value) {
  CString text;
  text.Format(_T("%.0f%%"), value);
  return text;
}

// A hint id of 0 means valid and gives an empty hint; any other id means invalid, with its text as
// the reason.
bool JudgedBy(UINT hintId, CString* hint) {
  *hint = hintId ? LoadModuleText(hintId) : CString();
  return hintId == 0;
}

}  // namespace

BEGIN_MESSAGE_MAP(CKeskDConfigPage, CXTPResizeDialog)
  ON_MESSAGE(kConnectionStateMessage, &CKeskDConfigPage::OnConnectionStateMessage)
  ON_WM_DESTROY()
END_MESSAGE_MAP()

CKeskDConfigPage::CKeskDConfigPage(UINT templateId) : m_templateId(templateId) {
  // CreateInstance hands the object over with no reference counted, so the page takes its own here
  // and gives it back in the destructor.
  if (SUCCEEDED(CComObject<Sink>::CreateInstance(&m_sink))) m_sink->AddRef();
}

CKeskDConfigPage::~CKeskDConfigPage() {
  // The sink is counted and can outlive the page if someone else still holds it; clearing its
  // target makes late events go nowhere.
  Unadvise();
  if (m_sink) {
    m_sink->SetTarget(nullptr);
    m_sink->Release();
  }
}

BOOL CKeskDConfigPage::OnInitDialog() {
  CXTPResizeDialog::OnInitDialog();
  // Only now is there a window to post to; events from before this point are dropped by the sink.
  if (m_sink) m_sink->SetTarget(m_hWnd);
  return TRUE;
}

void CKeskDConfigPage::OnDestroy() {
  if (m_sink) m_sink->SetTarget(nullptr);
}

LRESULT CKeskDConfigPage::OnConnectionStateMessage(WPARAM state, LPARAM) {
  OnConnectionStateChange(static_cast<ConnectionState>(state));
  return 0;
}

void CKeskDConfigPage::Unadvise() {
  // A cookie of 0 means not subscribed. The cookie belongs to the object in m_api, so this must
  // run before m_api is replaced.
  if (!m_api || m_cookie == 0) return;
  CComQIPtr<IConnectionPointContainer> container(m_api);
  CComPtr<IConnectionPoint> point;
  if (container && SUCCEEDED(container->FindConnectionPoint(DIID__IQuorinApiEvents, &point))) {
    point->Unadvise(m_cookie);
  }
  m_cookie = 0;
}

HRESULT CKeskDConfigPage::OnSelected() {
  m_selected = true;
  return S_OK;
}

HRESULT CKeskDConfigPage::OnDeselected() {
  m_selected = false;
  return S_OK;
}

void CKeskDConfigPage::SetQuorinApi(IQuorinApi* api) {
  Unadvise();
  m_api = api;
  if (!m_api || !m_sink) return;
  CComQIPtr<IConnectionPointContainer> container(m_api);
  CComPtr<IConnectionPoint> point;
  if (container && SUCCEEDED(container->FindConnectionPoint(DIID__IQuorinApiEvents, &point))) {
    // After a failed Advise the cookie must be 0, or Unadvise would later try to end a
    // subscription that was never made.
    if (FAILED(point->Advise(static_cast<_IQuorinApiEvents*>(m_sink), &m_cookie))) m_cookie = 0;
  }
}

bool CKeskDConfigPage::GetValidationStatus(CString* hint) {
  *hint = CString();
  return true;
}

// The map must not be null, since it is used at once.
void CKeskDConfigPage::TakeSettingsObjectMap(IProfileSettingsObjectMap* map) {
  if (map != m_map) m_map = map;
  // CComPtr expects to be empty when its address is taken for an out parameter; otherwise the old
  // reference would be lost.
  m_measurementSettings.Release();
  m_map->GetSettingsObject(ScannerMeasurementSettings, &m_measurementSettings);
}

void CKeskDConfigPage::ShowApiError(IQuorinApiError* error) {
  CComBSTR message;
  error->GetErrorMessage(&message);
  ::MessageBox(m_hWnd, message ? CString(message.m_str) : CString(), nullptr, MB_ICONERROR | MB_OK);
}

BEGIN_MESSAGE_MAP(CRoiSettingsBase, CKeskDConfigPage)
  ON_WM_VSCROLL()
  ON_WM_HSCROLL()
  ON_WM_SIZE()
END_MESSAGE_MAP()

void CRoiSettingsBase::SetSettingsObjectMap(IProfileSettingsObjectMap* map) {
  TakeSettingsObjectMap(map);
  // A page that is not selected only keeps the new map; OnSelected does the connecting and loading
  // later.
  if (IsSelected()) {
    ConnectScanner();
    LoadFromSettings();
    Report();
  }
  EnableControls();
}

HRESULT CRoiSettingsBase::OnSelected() {
  CKeskDConfigPage::OnSelected();
  // Loading needs m_access ready, so the connection comes first. The controls are set once before
  // the loading and again after it.
  ConnectScanner();
  EnableControls();
  LoadFromSettings();
  Report();
  EnableControls();
  return S_OK;
}

HRESULT CRoiSettingsBase::OnDeselected() {
  // The trackbars are saved before m_access is released, because StoreInSettings does nothing once
  // it is not ready.
  ReadSliders();
  StoreInSettings();
  Report();
  m_access.Release();
  CKeskDConfigPage::OnDeselected();
  EnableControls();
  return S_OK;
}

void CRoiSettingsBase::SetQuorinApi(IQuorinApi* api) {
  if (api == GetApi()) return;
  CKeskDConfigPage::SetQuorinApi(api);
  if (IsSelected()) ConnectScanner();
  LoadFromSettings();
  Report();
  EnableControls();
}

void CRoiSettingsBase::OnConnectionStateChange(ConnectionState state) {
  if (state != ConnectionStateConnected) {
    // With m_access released, LoadFromSettings takes its branch without a scanner and hides the
    // region, and EnableControls then disables the page.
    m_access.Release();
    LoadFromSettings();
    // A connection that arrives while the page is not selected is not used yet; OnSelected makes
    // it.
    Report();
  } else if (IsSelected()) {
    ConnectScanner();
    LoadFromSettings();
    Report();
  }
  EnableControls();
}

void CRoiSettingsBase::ConnectScanner() {
  // Can be called repeatedly: it does nothing when the access is already ready or no API object is
  // set.
  if (m_access.IsReady() || !GetApi()) return;
  ConnectFacet([this](IUnknown* facet, IQuorinApiError** error) { m_access.Initialise(facet, error); });
}

void CRoiSettingsBase::OnVScroll(UINT, UINT, CScrollBar*) { OnScroll(); }

void CRoiSettingsBase::OnHScroll(UINT, UINT, CScrollBar*) { OnScroll(); }

void CRoiSettingsBase::OnScroll() {
  ReadSliders();
  StoreInSettings();
  Report();
  ShowRate();
}

// Takes both trackbar positions, asks m_access for the frame rate they allow and redraws the
// region. If the rate cannot be calculated, the previous rate stays and the region is hidden.
void CRoiSettingsBase::ReadSliders() {
  if (!m_hWnd) return;
  const auto position = [this](int id, const std::vector<double>& steps) {
    const auto at = static_cast<int>(::SendMessage(::GetDlgItem(m_hWnd, id), TBM_GETPOS, 0, 0));
    // The position becomes an index into steps, which must not be empty: with four steps it is
    // held between 0 and 3.
    return std::clamp(at, 0, static_cast<int>(steps.size()) - 1);
  };
  // The maximum is refreshed before TakeFrameRate, which on the second-generation page derives the
  // effective rate from it.
  m_rates.maximumRate = MaximumTriggerFrequency();
  m_yPosition = position(kYTrackbarId, m_ySteps);
  m_zPosition = position(kZTrackbarId, m_zSteps);
  double rate = 0;
  const double z = m_zSteps[m_zPosition], y = m_ySteps[m_yPosition];
  if (m_access.CalculateFrameRate(z, y, &rate)) {
    TakeFrameRate(rate);
    ShowRegion(z, y);
  } else {
    ShowRegion(0, 0);
  }
}

void CRoiSettingsBase::ShowRegion(double z, double y) {
  m_display.m_zPercent = static_cast<float>(z);
  m_display.m_yPercent = static_cast<float>(y);
  if (m_display.m_hWnd) m_display.RedrawWindow();
}

void CRoiSettingsBase::OnSize(UINT type, int cx, int cy) {
  CXTPResizeDialog::OnSize(type, cx, cy);
  PlaceRoiDisplay();
}

void CRoiSettingsBase::PlaceRoiDisplay() {
  const HWND group = m_hWnd ? ::GetDlgItem(m_hWnd, kRoiGroupId) : nullptr;
  // WM_SIZE can arrive before OnInitDialog has created the display, and then there is nothing to
  // place.
  if (!group || !m_display.m_hWnd) return;
  RECT place{};
  ::GetWindowRect(group, &place);
  // GetWindowRect gives screen coordinates, while a child window is moved in its parent's client
  // coordinates.
  ScreenToClient(&place);
  m_display.MoveWindow(place.left, place.top, place.right - place.left + 1, place.bottom - place.top);
}

void CRoiSettingsBase::StoreInSettings() {
  MKeskDMeasurementSettings* model = m_access.GetMeasurementSettings();
  if (!model || !m_access.IsReady()) return;
  // ROIPercentX holds the depth, shown as Z, and ROIPercentY the width along the line.
  // LoadFromSettings reads them the same way round, so the two must change together. The cast to a
  // byte drops any fraction of a step.
  model->VideoWin_ROIPercentX = static_cast<BYTE>(m_zSteps[m_zPosition]);
  model->VideoWin_ROIPercentY = static_cast<BYTE>(m_ySteps[m_yPosition]);
}

BOOL CRoiSettingsBase::OnInitDialog() {
  CKeskDConfigPage::OnInitDialog();
  SetResize(kRoiGroupId, XTP_ANCHOR_TOPLEFT, XTP_ANCHOR_BOTTOMRIGHT);
  for (int id : {kYGroupId, kYTrackbarId}) SetResize(id, XTP_ANCHOR_BOTTOMLEFT, XTP_ANCHOR_BOTTOMRIGHT);
  SetResize(kYScaleIds[0], XTP_ANCHOR_BOTTOMLEFT, XTP_ANCHOR_BOTTOMLEFT);
  SetResize(kYScaleIds[1], XTP_ANCHOR_BOTTOMRIGHT, XTP_ANCHOR_BOTTOMRIGHT);
  for (int id : {kZGroupId, kZTrackbarId}) SetResize(id, XTP_ANCHOR_TOPRIGHT, XTP_ANCHOR_BOTTOMRIGHT);
  // The four depth labels keep to the right edge at 0, a third, two thirds and the full height,
  // level with evenly spaced trackbar steps.
  const double zShares[] = {0.0, 1.0 / 3, 2.0 / 3, 1.0};
  for (int i = 0; i < 4; ++i) {
    SetResize(kZScaleIds[i], CXTPResizePoint{1, zShares[i]}, CXTPResizePoint{1, zShares[i]});
  }
  // Each step needs a label of its own, so the step lists must not be longer than the lists of
  // scale ids.
  for (size_t i = 0; i < m_ySteps.size(); ++i) SetDlgItemText(kYScaleIds[i], Percent(m_ySteps[i]));
  for (size_t i = 0; i < m_zSteps.size(); ++i) SetDlgItemText(kZScaleIds[i], Percent(m_zSteps[i]));
  ::SendMessage(::GetDlgItem(m_hWnd, kYTrackbarId), TBM_SETRANGE, TRUE, MAKELPARAM(0, m_ySteps.size() - 1));
  ::SendMessage(::GetDlgItem(m_hWnd, kZTrackbarId), TBM_SETRANGE, TRUE, MAKELPARAM(0, m_zSteps.size() - 1));
  m_display.m_keepProportions = true;
  // Created with an empty rectangle; PlaceRoiDisplay then lays it over the group box.
  m_display.Create(nullptr, _T("ROI Display"), WS_CHILD | WS_VISIBLE, RECT{}, this, 0);
  PlaceRoiDisplay();
  LoadFromSettings();
  EnableControls();
  return TRUE;
}

double CRoiSettingsBase::MinimumTriggerFrequency() {
  // Yields 0 when the settings object is missing or of another class, and the rate label treats 0
  // as no limit.
  auto* settings = dynamic_cast<CCoMKeskDMeasSettings*>(GetMeasurementSettings());
  return settings ? settings->GetMinimumTriggerFrequency() : 0;
}

double CRoiSettingsBase::MaximumTriggerFrequency() {
  auto* settings = dynamic_cast<CCoMKeskDMeasSettings*>(GetMeasurementSettings());
  return settings ? settings->GetMaximumTriggerFrequency() : 0;
}

// Moves the trackbars, the drawing and the rate to the stored percentages. Without a model, a
// ready access or a window it only hides the region and shows the rate it last had.
void CRoiSettingsBase::LoadFromSettings() {
  m_rates.maximumRate = MaximumTriggerFrequency();
  MKeskDMeasurementSettings* model = m_access.GetMeasurementSettings();
  bool changed = false;
  if (model && m_access.IsReady() && m_hWnd) {
    m_rates.minimumRate = MinimumTriggerFrequency();
    const BYTE z = model->VideoWin_ROIPercentX;
    const BYTE y = model->VideoWin_ROIPercentY;
    // Only the listed steps can be shown. Setting a trackbar by message sends no scroll
    // notification, so OnScroll does not run from here.
    m_yPosition = RoiStepPosition(y, m_ySteps);
    m_zPosition = RoiStepPosition(z, m_zSteps);
    ::SendMessage(::GetDlgItem(m_hWnd, kYTrackbarId), TBM_SETPOS, TRUE, m_yPosition);
    ::SendMessage(::GetDlgItem(m_hWnd, kZTrackbarId), TBM_SETPOS, TRUE, m_zPosition);
    ShowRegion(m_zSteps[m_zPosition], m_ySteps[m_yPosition]);
    double rate = 0;
    if (m_access.CalculateFrameRate(m_zSteps[m_zPosition], m_ySteps[m_yPosition], &rate)) TakeFrameRate(rate);
    // With steps 50 and 100 a stored 60 matches neither, so whichever step is picked differs from
    // it and the settings are rewritten below.
    changed = m_ySteps[m_yPosition] != y || m_zSteps[m_zPosition] != z;
  } else {
    ShowRegion(0, 0);
  }
  ShowRate();
  if (changed) {
    // Brings the settings into line with what the page now shows.
    ReadSliders();
    StoreInSettings();
  }
}

void CRoiSettingsBase::ShowRate() {
  if (!m_hWnd) return;
  CString rate;
  rate.Format(_T("%d"), ShownRate());
  SetDlgItemText(kScanRateId, rate);
}

void CRoiSettingsBase::EnableControls() {
  if (!m_hWnd) return;
  // Goes through the direct children, labels and group boxes included, so the whole page turns
  // grey without a ready scanner.
  for (HWND child = ::GetWindow(m_hWnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
    ::EnableWindow(child, m_access.IsReady());
  }
}

void CRoiSettingsBase::Report() {
  CString hint;
  const bool valid = GetValidationStatus(&hint);
  // Without an owner the verdict is dropped.
  if (m_owner) m_owner->FireNotifyValidationStatus(valid, hint);
}

CRoiSettingsDlg::~CRoiSettingsDlg() { g_fieldOfViewWarned = false; }

void CRoiSettingsDlg::LoadFromSettings() {
  CRoiSettingsBase::LoadFromSettings();
  UpdateRateRangeLabel();
}

void CRoiSettingsDlg::OnScroll() {
  CRoiSettingsBase::OnScroll();
  if (g_fieldOfViewWarned) return;
  // Set before the message box opens: its modal loop keeps delivering messages, and another scroll
  // would otherwise open a second box.
  g_fieldOfViewWarned = true;
  ::MessageBox(m_hWnd, LoadModuleText(kQualificationUpdateId), nullptr, MB_ICONWARNING | MB_OK);
}

// Rounds up, so 199.2 shows as 200; the second-generation page rounds to the nearest and shows
// 199.
int CRoiSettingsDlg::ShownRate() const { return static_cast<int>(std::ceil(m_rates.frameRate)); }

void CRoiSettingsDlg::UpdateRateRangeLabel() {
  m_rates.minimumRate = MinimumTriggerFrequency();
  m_rates.maximumRate = MaximumTriggerFrequency();
  if (!m_hWnd) return;
  const int minimum = RoundHalfUp(m_rates.minimumRate);
  const int maximum = RoundHalfUp(m_rates.maximumRate);
  CString range;
  // The tests use the unrounded limits, so 0.4 still counts as a limit and shows as 0. With
  // neither limit above 0 the label is the unit text alone.
  if (m_rates.minimumRate > 0 && m_rates.maximumRate > 0) {
    range.Format(LoadModuleText(kRateRangeId), minimum, maximum);
  } else if (m_rates.minimumRate > 0) {
    range.Format(LoadModuleText(kMinimumRateId), minimum);
  } else if (m_rates.maximumRate > 0) {
    range.Format(LoadModuleText(kMaximumRateId), maximum);
  }
  CString label = LoadModuleText(kFramesPerSecondId);
  if (!range.IsEmpty()) label += _T(" ") + range;
  SetDlgItemText(kRateLabelId, label);
}

BOOL CRoiSettingsG2Dlg::OnInitDialog() {
  CRoiSettingsBase::OnInitDialog();
  // The base class wrote the second step on label 1, a third of the way down. Here it belongs at
  // the far end, on label 3, and the two labels between are hidden.
  SetDlgItemText(kZScaleIds[3], Percent(m_zSteps[1]));
  for (int id : {kZScaleIds[1], kZScaleIds[2]}) ::ShowWindow(::GetDlgItem(m_hWnd, id), SW_HIDE);
  return TRUE;
}

int CRoiSettingsG2Dlg::ShownRate() const { return RoundHalfUp(m_rates.frameRate); }

void CRoiSettingsG2Dlg::TakeFrameRate(double rate) {
  m_rates.frameRate = rate;
  // Uses the maximum already in m_rates, so callers refresh that first.
  m_rates.effectiveRate = RoiEffectiveRate(rate, m_rates.maximumRate);
}

bool CRoiSettingsDlg::GetValidationStatus(CString* hint) {
  // This verdict depends on both trackbar positions as well as the rates; the second-generation
  // one looks at the rates alone.
  return JudgedBy(RoiFirstGenerationHint(m_zPosition, m_yPosition, m_rates), hint);
}

bool CRoiSettingsG2Dlg::GetValidationStatus(CString* hint) {
  return JudgedBy(RoiSecondGenerationHint(m_rates), hint);
}

void CDiagnosticsDlg::SetQuorinApi(IQuorinApi* api) {
  CKeskDConfigPage::SetQuorinApi(api);
  if (!api) return;
  // Events report only later changes, so the present state is asked for once and handled as if it
  // had just arrived.
  ConnectionState state = ConnectionStateError;
  CComPtr<IQuorinApiError> error;
  if (SUCCEEDED(api->GetConnectionState(&state, &error))) OnConnectionStateChange(state);
}

BOOL CDiagnosticsDlg::OnInitDialog() {
  CKeskDConfigPage::OnInitDialog();
  for (int id : {250, 251, 235, 236, 237, 242, 243, 244}) SetResize(id, XTP_ANCHOR_TOPLEFT, XTP_ANCHOR_TOPRIGHT);
  ShowNotConnected();
  return TRUE;
}

void CDiagnosticsDlg::OnConnectionStateChange(ConnectionState state) {
  // A repeated state is ignored, except that a selected page reads the properties again on every
  // connected report.
  if (state == m_lastState && (state != ConnectionStateConnected || !IsSelected())) return;
  m_lastState = state;
  if (state == ConnectionStateConnected) {
    UpdateScannerProperties();
  } else {
    ShowNotConnected();
  }
}

void CDiagnosticsDlg::ShowNotConnected() {
  if (!m_hWnd) return;
  const CString text = LoadModuleText(kNotConnectedId);
  for (int id : kValueIds) SetDlgItemText(id, text);
}

void CDiagnosticsDlg::ShowFailure(HRESULT hr, UINT failTextId, IQuorinApiError* error) {
  CString text;
  // Only E_FAIL comes with the API's own message, which is set into the given text. Other codes,
  // such as E_NOINTERFACE, give the installation text instead.
  if (hr == E_FAIL) {
    CComBSTR message;
    if (error) error->GetErrorMessage(&message);
    text.Format(LoadModuleText(failTextId), message ? static_cast<const TCHAR*>(CString(message.m_str)) : _T(""));
  } else {
    text = LoadModuleText(kInstallationProblemId);
  }
  ::MessageBox(m_hWnd, text, nullptr, MB_ICONERROR | MB_OK);
  // Overwrites every value, so none from an earlier scanner stays on display.
  ShowNotConnected();
}

void CDiagnosticsDlg::UpdateScannerProperties() {
  if (!GetApi()) {
    ShowNotConnected();
    return;
  }
  CComPtr<IUnknown> facet;
  CComPtr<IQuorinApiError> error;
  HRESULT hr = GetApi()->CreateMeasurementFacet(IID_IMeasurementFacetHandheldScanning, &facet, &error);
  if (FAILED(hr)) return ShowFailure(hr, kFacetFailedId, error);
  CComQIPtr<IMeasurementFacetHandheldScanning> scanning(facet);
  CComBSTR xml;
  // Emptied before its address is passed again, as the first call may have filled it.
  error.Release();
  hr = scanning ? scanning->GetScannerProperties(&xml, &error) : E_NOINTERFACE;
  if (FAILED(hr)) return ShowFailure(hr, kPropertiesFailedId, error);
  MCommonDriverProperties driver;
  MKeskDFamilyDeviceProperties device;
  try {
    MPropertiesHelper::ReadXML(MString::FromBSTR(xml), driver, &device);
  } catch (const MException&) {
    // Unreadable XML is reported like a failed call, but with no error object the detail stays
    // empty.
    return ShowFailure(E_FAIL, kPropertiesFailedId, nullptr);
  }
  // The values are set only after all the XML has been read, so a failure never leaves a mix of
  // old and new.
  if (!m_hWnd) return;
  SetDlgItemText(235, static_cast<const TCHAR*>(device.displayName));
  SetDlgItemText(236, static_cast<const TCHAR*>(device.scannerSerialNumber));
  SetDlgItemText(237, DateText(device.scannerManufacturingDate));
  SetDlgItemText(242, VersionText(device.firmwareFpgaVersion, device.firmwareFpgaBuildDate));
  SetDlgItemText(243, VersionText(device.firmwareDriverVersion, device.firmwareDriverBuildDate));
  SetDlgItemText(244, VersionText(device.firmwareServerVersion, device.firmwareServerBuildDate));
}
