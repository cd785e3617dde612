/*
 * Lets the user set laser power, exposure and two options for a line scanner, keeping the
 * controls, the profile list in the measurement settings and the scanner in step. A user's change
 * goes through OnValuesChanged, which reads the controls, stores the values as the custom profile,
 * selects a matching profile and sends the values to the scanner. Choosing a profile runs the
 * other way, through ApplySelectedProfile and ShowProfile. Scanner access is gained on selection,
 * or when a connection comes up while the page is selected, and given up on deselection or a
 * change of state.
 */
#include <algorithm>
#include <cmath>

#include "api/KeskDScannerCtrls/ccomkeskdsettings.h"
#include "api/KeskDScannerCtrls/claserprofilesaveasdlg.h"
#include "api/KeskDScannerCtrls/keskdconfigpages.h"
#include "framework/controls/moduletext.h"
#include "framework/core/mexception.h"
#include "platform/ui/commctrl.h"
#include "platform/ui/controls.h"
#include "platform/ui/mfc/afxmodule.h"

namespace {

constexpr UINT kCustomProfileTextId = 6;
constexpr UINT kDefaultProfileTextId = 7;
constexpr UINT kDeleteQuestionId = 9;
constexpr UINT kReservedDeleteId = 10;
constexpr UINT kSaveNewFailedId = 14;
constexpr UINT kUpdateFailedId = 26;

// The laser power trackbar, its edit box and its scale labels, disabled while automatic.
constexpr int kLaserPowerIds[] = {206, 208, 216, 219, 218, 220, 225};

// Halves away from zero, limited to 1..100.
int Percentage(double value) { return std::clamp(static_cast<int>(std::round(value)), 1, 100); }

// The box's text of a profile name.
CString DisplayName(const MString& name) {
  // Built-in profiles are stored under fixed internal names but shown in translated form; other
  // names are shown as stored.
  if (name.CompareNoCase(MLaserProfileSettingsList::kCustomProfileName) == 0) return LoadModuleText(kCustomProfileTextId);
  if (name.CompareNoCase(MLaserProfileSettingsList::kDefaultProfileName) == 0) return LoadModuleText(kDefaultProfileTextId);
  return CString(static_cast<const TCHAR*>(name));
}

CString TextOfItem(HWND box, LRESULT at) {
  CString text;
  const auto length = static_cast<int>(::SendMessage(box, CB_GETLBTEXTLEN, at, 0));
  // CB_GETLBTEXTLEN gives CB_ERR, which is -1, for a bad index, so this covers that case and an
  // empty item. The length leaves out the terminating null, hence the + 1 for the buffer.
  if (length <= 0) return text;
  ::SendMessage(box, CB_GETLBTEXT, at, reinterpret_cast<LPARAM>(text.GetBuffer(length + 1)));
  text.ReleaseBuffer();
  return text;
}

// Starting at -1 searches the whole list. The match covers the full text but ignores case, so a
// caller that cares about case must compare the item's text itself.
LRESULT FindExact(HWND box, const CString& text) {
  return ::SendMessage(box, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(static_cast<const TCHAR*>(text)));
}

}  // namespace

BEGIN_MESSAGE_MAP(CMeasSettingsDlg, CKeskDConfigPage)
  ON_WM_VSCROLL()
  ON_WM_SIZE()
  ON_MESSAGE(kTrackingCycleMessage, &CMeasSettingsDlg::OnTrackingCycle)
  ON_EN_CHANGE(kLaserPowerEditId, &CMeasSettingsDlg::OnLaserPowerChange)
  ON_EN_CHANGE(kExposureEditId, &CMeasSettingsDlg::OnExposureChange)
  ON_EN_KILLFOCUS(kLaserPowerEditId, &CMeasSettingsDlg::OnLaserPowerLeft)
  ON_EN_KILLFOCUS(kExposureEditId, &CMeasSettingsDlg::OnExposureLeft)
  ON_BN_CLICKED(kAutomaticId, &CMeasSettingsDlg::OnCheckClicked)
  ON_BN_CLICKED(kReflectionFilterId, &CMeasSettingsDlg::OnCheckClicked)
  ON_BN_CLICKED(kDetectId, &CMeasSettingsDlg::OnDetect)
  ON_BN_CLICKED(kSaveAsId, &CMeasSettingsDlg::OnSaveAs)
  ON_BN_CLICKED(kDeleteId, &CMeasSettingsDlg::OnDelete)
  ON_CBN_SELCHANGE(kProfileBoxId, &CMeasSettingsDlg::ApplySelectedProfile)
END_MESSAGE_MAP()

CMeasSettingsDlg::~CMeasSettingsDlg() { m_access.Release(); }

// Gives null both when there is no settings object and when it is of another class; callers then
// do nothing.
CCoMKeskDMeasSettings* CMeasSettingsDlg::GetKeskDMeasurementSettings() {
  return dynamic_cast<CCoMKeskDMeasSettings*>(GetMeasurementSettings());
}

// The pointer leads into the settings object itself, so changes take effect there directly, and it
// must not be kept beyond that object's life.
MLaserProfileSettingsList* CMeasSettingsDlg::GetProfiles() {
  CCoMKeskDMeasSettings* settings = GetKeskDMeasurementSettings();
  return settings ? &settings->GetScanningSettings().GetMeasurementSettings().GetLaserProfiles() : nullptr;
}

BOOL CMeasSettingsDlg::OnInitDialog() {
  CKeskDConfigPage::OnInitDialog();
  for (int id : {213, 203, 212, 206}) SetResize(id, XTP_ANCHOR_TOPLEFT, XTP_ANCHOR_BOTTOMLEFT);
  // The labels of each scale sit at fixed shares of the page height, so they keep their places
  // beside the trackbars as these stretch.
  const double shares[] = {0.25, 0.5, 0.75};
  const int scales[][3] = {{223, 221, 222}, {220, 218, 219}};
  for (const auto& scale : scales) {
    for (int i = 0; i < 3; ++i) SetResize(scale[i], CXTPResizePoint{0, shares[i]}, CXTPResizePoint{0, shares[i]});
  }
  for (int id : {217, 216, 205, 208, 224, 207, 253}) SetResize(id, XTP_ANCHOR_BOTTOMLEFT, XTP_ANCHOR_BOTTOMLEFT);
  for (int id : {214, 209}) SetResize(id, XTP_ANCHOR_TOPLEFT, XTP_ANCHOR_TOPRIGHT);
  for (int id : {210, 211}) SetResize(id, XTP_ANCHOR_TOPRIGHT, XTP_ANCHOR_TOPRIGHT);
  SetResize(kPreviewGroupId, XTP_ANCHOR_TOPLEFT, XTP_ANCHOR_BOTTOMRIGHT);
  m_preview.Attach(platform::olectl::FindTemplateSite(::GetDlgItem(m_hWnd, kPreviewId)));
  if (COleControlSite* site = m_preview.GetSite()) m_previewDispatch = CComQIPtr<IDispatch>(site->GetControlUnknown());
  PlacePreview();
  // The range must be set before SetTrackbars, because a trackbar limits a new position to its
  // current range.
  for (int id : {kLaserPowerTrackbarId, kExposureTrackbarId}) {
    const HWND trackbar = ::GetDlgItem(m_hWnd, id);
    ::SendMessage(trackbar, TBM_SETRANGE, TRUE, MAKELPARAM(1, 100));
    ::SendMessage(trackbar, TBM_SETTICFREQ, 10, 0);
  }
  SetTrackbars();
  UpdateData(FALSE);
  EnableControls(false);
  return TRUE;
}

// Each range check has to follow the exchange of its own control, as it reports on the control
// handled last. A value outside 1..100 ends the exchange, UpdateData(TRUE) returns false, and the
// members further down keep their old values.
void CMeasSettingsDlg::DoDataExchange(CDataExchange* dx) {
  DDX_Text(dx, kLaserPowerEditId, m_laserPower);
  DDV_MinMaxInt(dx, m_laserPower, 1, 100);
  DDX_Text(dx, kExposureEditId, m_exposure);
  DDV_MinMaxInt(dx, m_exposure, 1, 100);
  DDX_Check(dx, kAutomaticId, m_automatic);
  DDX_Check(dx, kReflectionFilterId, m_reflectionFilter);
}

void CMeasSettingsDlg::SetSettingsObjectMap(IProfileSettingsObjectMap* map) {
  TakeSettingsObjectMap(map);
  // The box must be filled first, as ApplySelectedProfile takes the profile from the box's current
  // selection.
  FillProfileList();
  ApplySelectedProfile();
}

void CMeasSettingsDlg::SetQuorinApi(IQuorinApi* api) {
  CKeskDConfigPage::SetQuorinApi(api);
  if (!api) return;
  // The current state is fetched at once, so the page need not wait for the next change to be
  // notified.
  ConnectionState state = ConnectionStateError;
  CComPtr<IQuorinApiError> error;
  if (SUCCEEDED(api->GetConnectionState(&state, &error))) OnConnectionStateChange(state);
}

bool CMeasSettingsDlg::ConnectScanner() {
  ConnectFacet([this](IUnknown* facet, IQuorinApiError** error) { m_access.Initialise(facet, error); });
  return m_access.IsReady();
}

void CMeasSettingsDlg::OnConnectionStateChange(ConnectionState state) {
  // A repeated state is ignored, except when the page is selected and connected but still has no
  // access: then the repeat serves as a new attempt to connect.
  if (state == m_lastState && !(state == ConnectionStateConnected && IsSelected() && !m_access.IsReady())) return;
  m_access.Release();
  m_lastState = state;
  // Stays false while the page is not selected, so the controls remain disabled until OnSelected
  // connects.
  bool ready = false;
  if (state == ConnectionStateConnected) {
    if (IsSelected() && GetApi()) ready = ConnectScanner();
    ApplyToScanner();
  }
  EnableControls(ready);
  Report();
}

HRESULT CMeasSettingsDlg::OnSelected() {
  CKeskDConfigPage::OnSelected();
  if (GetApi()) EnableControls(ConnectScanner());
  ApplyToScanner();
  return S_OK;
}

HRESULT CMeasSettingsDlg::OnDeselected() {
  // The trackbars win over the edit boxes: their values are written into the boxes before
  // UpdateData validates them, so half-typed or out-of-range text is replaced instead of refused.
  // The values must go to the scanner before the access is released.
  ReadTrackbars();
  WriteEdits();
  if (m_hWnd) UpdateData(TRUE);
  ApplyToScanner();
  m_access.Release();
  CKeskDConfigPage::OnDeselected();
  return S_OK;
}

bool CMeasSettingsDlg::GetValidationStatus(CString* hint) {
  if (m_hWnd) UpdateData(TRUE);
  return CKeskDConfigPage::GetValidationStatus(hint);
}

void CMeasSettingsDlg::OnSize(UINT type, int cx, int cy) {
  CXTPResizeDialog::OnSize(type, cx, cy);
  // The preview is placed after the base class has moved the group box, because its size is
  // measured from that group.
  PlacePreview();
  RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

void CMeasSettingsDlg::PlacePreview() {
  COleControlSite* site = m_preview.GetSite();
  const HWND group = m_hWnd ? ::GetDlgItem(m_hWnd, kPreviewGroupId) : nullptr;
  // WM_SIZE can arrive before OnInitDialog has attached the preview; there is nothing to place
  // then.
  if (!site || !group) return;
  // The extent follows the group's client area (inset 3 and 20 pixels); the place stays the
  // template's, below the group's caption.
  RECT area{};
  ::GetClientRect(group, &area);
  // The window rectangle comes in screen coordinates, and both its corners are mapped to the
  // page's client coordinates before use.
  RECT place{};
  ::GetWindowRect(site->GetControlHwnd(), &place);
  ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&place), 2);
  // With a group client area of 400 by 300 and the preview at (10, 30), the new rectangle is (10,
  // 30, 387, 307).
  site->Resize({place.left, place.top, place.left + area.right - 23, place.top + area.bottom - 23});
}

LRESULT CMeasSettingsDlg::OnTrackingCycle(WPARAM, LPARAM) {
  m_access.ShowLatestTrackingCycle();
  return 0;
}

MLaserProfileSettings CMeasSettingsDlg::BuildProfileFromControls() const {
  MLaserProfileSettings profile;
  profile.SetLaserPowerPercentage(m_laserPower);
  // The page shows exposure as 1..100 while a profile holds it one lower: 40 on the page is stored
  // as 39, and ShowProfile adds the 1 again. Laser power has no such offset.
  profile.SetExposurePercentage(m_exposure - 1);
  profile.SetDLPCEnabled(m_automatic != FALSE);
  profile.SetRFEnabled(m_reflectionFilter != FALSE);
  return profile;
}

// Sends what the members hold, so they must be brought up to date from the controls beforehand.
void CMeasSettingsDlg::ApplyToScanner() { m_access.ApplyLaserProfile(BuildProfileFromControls()); }

void CMeasSettingsDlg::Report() {
  if (m_hWnd) UpdateData(TRUE);
  if (m_owner) m_owner->FireNotifyValidationStatus(true, CString());
}

void CMeasSettingsDlg::EnableControls(bool enable) {
  if (!m_hWnd) return;
  // enable is only a request: without scanner access everything stays disabled, which is why
  // ShowProfile and OnCheckClicked can pass true without asking.
  const bool on = enable && m_access.IsReady();
  for (HWND child = ::GetWindow(m_hWnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
    // The laser power controls stay disabled while the automatic option is on, even with access.
    const bool laserPower = std::ranges::find(kLaserPowerIds, ::GetDlgCtrlID(child)) != std::end(kLaserPowerIds);
    ::EnableWindow(child, on && !(laserPower && m_automatic));
  }
}

void CMeasSettingsDlg::ReadTrackbars() {
  if (!m_hWnd) return;
  // A vertical trackbar has its minimum at the top, so positions are mirrored to put the high
  // values there: position 1 is 100 percent, position 30 is 71 and position 100 is 1. SetTrackbars
  // uses the same formula the other way.
  m_laserPower = 101 - static_cast<int>(::SendDlgItemMessage(m_hWnd, kLaserPowerTrackbarId, TBM_GETPOS, 0, 0));
  m_exposure = 101 - static_cast<int>(::SendDlgItemMessage(m_hWnd, kExposureTrackbarId, TBM_GETPOS, 0, 0));
}

// Setting the text raises EN_CHANGE. OnEditChange ends at once in that case, because the text
// equals the member, so there is no loop.
void CMeasSettingsDlg::WriteEdits() {
  if (!m_hWnd) return;
  CString text;
  text.Format(_T("%d"), m_laserPower);
  SetDlgItemText(kLaserPowerEditId, text);
  text.Format(_T("%d"), m_exposure);
  SetDlgItemText(kExposureEditId, text);
}

// TBM_SETPOS sends no scroll message, so moving the trackbars here does not run OnVScroll.
void CMeasSettingsDlg::SetTrackbars() {
  if (!m_hWnd) return;
  ::SendDlgItemMessage(m_hWnd, kLaserPowerTrackbarId, TBM_SETPOS, TRUE, 101 - m_laserPower);
  ::SendDlgItemMessage(m_hWnd, kExposureTrackbarId, TBM_SETPOS, TRUE, 101 - m_exposure);
}

void CMeasSettingsDlg::FillProfileList() {
  MLaserProfileSettingsList* list = GetProfiles();
  if (!list || !m_hWnd) return;
  const HWND box = ::GetDlgItem(m_hWnd, kProfileBoxId);
  const CString wanted = DisplayName(list->GetSelectedProfileName());
  ::SendMessage(box, CB_RESETCONTENT, 0, 0);
  for (int i = 0; i < list->GetNumberOfProfiles(); ++i) {
    MLaserProfileSettings profile;
    list->GetProfile(i, profile);
    const MString& name = profile.GetProfileName();
    // The laser-off profile stays in the list but is not offered in the box.
    if (name.CompareNoCase(MLaserProfileSettingsList::kLaserOffProfileName) == 0) continue;
    // The item data marks the kind of entry: 0 for a user's profile, otherwise the text id of the
    // built-in one. ApplySelectedProfile and OnDelete rely on it, since the visible text depends
    // on the language.
    LPARAM data = 0;
    if (name.CompareNoCase(MLaserProfileSettingsList::kCustomProfileName) == 0) data = kCustomProfileTextId;
    if (name.CompareNoCase(MLaserProfileSettingsList::kDefaultProfileName) == 0) data = kDefaultProfileTextId;
    // The data must go to the index returned here, because a sorted box may insert the item
    // anywhere.
    const LRESULT at = ::SendMessage(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(static_cast<const TCHAR*>(DisplayName(name))));
    ::SendMessage(box, CB_SETITEMDATA, at, data);
  }
  // A selected profile that is not in the box, such as the laser-off one, falls back to the custom
  // entry, and failing that to the first.
  LRESULT at = FindExact(box, wanted);
  if (at == CB_ERR) at = FindExact(box, LoadModuleText(kCustomProfileTextId));
  ::SendMessage(box, CB_SETCURSEL, at == CB_ERR ? 0 : at, 0);
}

void CMeasSettingsDlg::ApplySelectedProfile() {
  MLaserProfileSettingsList* list = GetProfiles();
  if (!list || !m_hWnd) return;
  const HWND box = ::GetDlgItem(m_hWnd, kProfileBoxId);
  const LRESULT at = ::SendMessage(box, CB_GETCURSEL, 0, 0);
  if (at == CB_ERR) return;
  const LRESULT data = ::SendMessage(box, CB_GETITEMDATA, at, 0);
  CString name;
  // The list knows built-in profiles by their internal names only, so the translated text in the
  // box cannot be used for the lookup.
  if (data == kCustomProfileTextId) {
    name = MLaserProfileSettingsList::kCustomProfileName;
  } else if (data == kDefaultProfileTextId) {
    name = MLaserProfileSettingsList::kDefaultProfileName;
  } else {
    name = TextOfItem(box, at);
  }
  MLaserProfileSettings profile;
  try {
    list->GetProfile(MString(static_cast<const TCHAR*>(name)), profile);
    list->SetSelectedProfileName(MString(static_cast<const TCHAR*>(name)));
  } catch (const MException&) {
    // The page and the scanner keep the values they had.
    return;
  }
  ShowProfile(profile);
}

void CMeasSettingsDlg::ShowProfile(const MLaserProfileSettings& profile) {
  m_laserPower = Percentage(profile.GetLaserPower());
  m_automatic = profile.GetDLPCEnabled();
  // Percentage rounds and limits the result: a stored 99.6 becomes 100.6, rounds to 101 and is
  // shown as 100.
  m_exposure = Percentage(profile.GetExposureTime() + 1);
  m_reflectionFilter = profile.GetRFEnabled();
  // The edit boxes must be written before Report, which reads them back into the members. Nothing
  // is stored here, so choosing a profile leaves the custom one unchanged.
  if (m_hWnd) UpdateData(FALSE);
  SetTrackbars();
  EnableControls(true);
  Report();
  ApplyToScanner();
}

void CMeasSettingsDlg::OnValuesChanged(bool store, bool rewrite) {
  // The trackbars are the source of both percentages: a caller that has set a member must move its
  // trackbar first, or the new value is lost here.
  ReadTrackbars();
  // Skipped while the user is typing, so that the text and the caret in the box are not disturbed.
  if (rewrite) WriteEdits();
  if (m_hWnd) UpdateData(TRUE);
  MLaserProfileSettingsList* list = store ? GetProfiles() : nullptr;
  if (list) {
    try {
      MLaserProfileSettings custom = BuildProfileFromControls();
      custom.SetProfileName(MLaserProfileSettingsList::kCustomProfileName);
      list->UpdateProfile(custom);
    } catch (const MException&) {
    }
    // The custom profile has just taken the current values, so normally at least that one matches;
    // a named profile with equal values can be selected instead.
    SelectMatchingProfile();
  }
  ApplyToScanner();
  if (store) Report();
}

void CMeasSettingsDlg::SelectMatchingProfile() {
  MLaserProfileSettingsList* list = GetProfiles();
  MString name;
  if (!list || !m_hWnd || !list->FindProfileNameByValues(BuildProfileFromControls(), name)) return;
  const HWND box = ::GetDlgItem(m_hWnd, kProfileBoxId);
  // This profile has no entry in the box, so the selection is cleared. ApplySelectedProfile and
  // OnDelete then find CB_ERR and do nothing.
  if (name.CompareNoCase(MLaserProfileSettingsList::kLaserOffProfileName) == 0) {
    ::SendMessage(box, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    return;
  }
  try {
    list->SetSelectedProfileName(name);
  } catch (const MException&) {
    return;
  }
  const CString text = DisplayName(name);
  ::SendMessage(box, CB_SETCURSEL,
                ::SendMessage(box, CB_FINDSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(static_cast<const TCHAR*>(text))), 0);
}

// Both trackbars report here. Which one moved does not matter, since ReadTrackbars fetches both
// positions.
void CMeasSettingsDlg::OnVScroll(UINT, UINT, CScrollBar*) { OnValuesChanged(true, true); }

void CMeasSettingsDlg::OnEditChange(int editId, int trackbarId, int* value) {
  if (!m_hWnd) return;
  CString text;
  GetDlgItemText(editId, text);
  const int typed = _ttoi(text);
  // Unusable text is ignored without a message while typing. Entering 150 takes over 1 and then
  // 15, and the last digit changes nothing; an empty box or letters convert to 0 and are skipped
  // too.
  if (typed < 1 || typed > 100 || typed == *value) return;
  *value = typed;
  ::SendDlgItemMessage(m_hWnd, trackbarId, TBM_SETPOS, TRUE, 101 - typed);
  OnValuesChanged(true, false);
}

void CMeasSettingsDlg::OnEditLeft(int trackbarId, const int& value) {
  // On a bad value UpdateData has already told the user, and nothing is stored. value is a
  // reference, so a member passed in is read with its newly exchanged content.
  if (!UpdateData(TRUE)) return;
  ::SendDlgItemMessage(m_hWnd, trackbarId, TBM_SETPOS, TRUE, 101 - value);
  OnValuesChanged(true, true);
}

void CMeasSettingsDlg::OnCheckClicked() {
  OnValuesChanged(true, true);
  // Must come after OnValuesChanged, which reads the check boxes: only then does m_automatic tell
  // whether the laser power controls are to be disabled.
  EnableControls(true);
}

void CMeasSettingsDlg::ErrorBox(UINT textId, const CString& first, const CString& second) {
  CString text;
  text.Format(LoadModuleText(textId), static_cast<const TCHAR*>(first), static_cast<const TCHAR*>(second));
  ::MessageBox(m_hWnd, text, nullptr, MB_ICONERROR | MB_OK);
}

bool CMeasSettingsDlg::DetectExposure() {
  double value = 0;
  CString text;
  bool detected = false;
  {
    // The inner block ends the wait cursor before a message box can appear.
    CWaitCursor wait;
    detected = m_access.DetectExposure(&value, &text);
  }
  if (!detected) {
    ::MessageBox(m_hWnd, text, nullptr, MB_ICONERROR | MB_OK);
    return false;
  }
  // The detected value is on the profile's scale, so it is cut to a whole number and raised by 1:
  // 41.7 gives 42 on the page.
  m_exposure = std::clamp(static_cast<int>(value) + 1, 1, 100);
  // The trackbars have to be set before OnValuesChanged, which would otherwise read the old
  // positions back.
  SetTrackbars();
  UpdateData(FALSE);
  OnValuesChanged(true, true);
  return true;
}

void CMeasSettingsDlg::DetectLaserPower() {
  double value = 0;
  CString text;
  bool detected = false;
  {
    CWaitCursor wait;
    detected = m_access.DetectLaserPower(&value, &text);
  }
  if (!detected) {
    ::MessageBox(m_hWnd, text, nullptr, MB_ICONERROR | MB_OK);
    return;
  }
  m_laserPower = Percentage(value);
  SetTrackbars();
  UpdateData(FALSE);
  OnValuesChanged(true, true);
}

void CMeasSettingsDlg::OnDetect() {
  // Laser power is detected only after the exposure was found, and not while it is controlled
  // automatically.
  if (DetectExposure() && !m_automatic) DetectLaserPower();
  // This also runs after a failed detection, so that the values shown on the page are sent again.
  ApplyToScanner();
}

void CMeasSettingsDlg::OnSaveAs() {
  MLaserProfileSettingsList* list = GetProfiles();
  if (!list) return;
  CLaserProfileSaveAsDlg dialog(list, this);
  if (dialog.DoModal() != IDOK) return;
  const CString name = dialog.m_name;
  const MString stored(static_cast<const TCHAR*>(name));
  // Must be asked before AddProfile, as afterwards the name is in the list in either case. It
  // decides both the error text and how the box is updated.
  const bool existed = list->Contains(stored);
  bool added = false;
  try {
    MLaserProfileSettings profile = BuildProfileFromControls();
    profile.SetProfileName(stored);
    added = list->AddProfile(profile, true);
  } catch (const MException&) {
  }
  if (!added) return ErrorBox(existed ? kUpdateFailedId : kSaveNewFailedId, name);
  const HWND box = ::GetDlgItem(m_hWnd, kProfileBoxId);
  LRESULT at = existed ? FindExact(box, name) : CB_ERR;
  // The search ignores case, so saving "steel" over "Steel" finds the old entry. It is replaced at
  // the same index to show the new spelling, and its item data, lost with the deletion, is set to
  // 0 again.
  if (at != CB_ERR && TextOfItem(box, at) != name) {
    ::SendMessage(box, CB_DELETESTRING, at, 0);
    at = ::SendMessage(box, CB_INSERTSTRING, at, reinterpret_cast<LPARAM>(static_cast<const TCHAR*>(name)));
    ::SendMessage(box, CB_SETITEMDATA, at, 0);
  } else if (at == CB_ERR) {
    at = ::SendMessage(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(static_cast<const TCHAR*>(name)));
    ::SendMessage(box, CB_SETITEMDATA, at, 0);
  }
  ::SendMessage(box, CB_SETCURSEL, at, 0);
  // Makes the saved profile the selected one in the settings too, and shows its stored values.
  ApplySelectedProfile();
}

void CMeasSettingsDlg::OnDelete() {
  MLaserProfileSettingsList* list = GetProfiles();
  if (!list) return;
  const HWND box = ::GetDlgItem(m_hWnd, kProfileBoxId);
  const LRESULT at = ::SendMessage(box, CB_GETCURSEL, 0, 0);
  if (at == CB_ERR) return;
  const CString name = TextOfItem(box, at);
  // Non-zero data marks the custom and default profiles, which cannot be deleted.
  if (::SendMessage(box, CB_GETITEMDATA, at, 0) != 0) {
    return ErrorBox(kReservedDeleteId, LoadModuleText(kCustomProfileTextId), LoadModuleText(kDefaultProfileTextId));
  }
  CString question;
  question.Format(LoadModuleText(kDeleteQuestionId), static_cast<const TCHAR*>(name));
  if (::MessageBox(m_hWnd, question, nullptr, MB_ICONQUESTION | MB_YESNO) != IDYES) return;
  try {
    MLaserProfileSettings profile;
    list->GetProfile(MString(static_cast<const TCHAR*>(name)), profile);
    // The deleted profile's values live on as the custom profile, so the page keeps its numbers.
    // The update comes before the removal: if it throws, the profile is still there.
    profile.SetProfileName(MLaserProfileSettingsList::kCustomProfileName);
    list->UpdateProfile(profile);
    list->RemoveProfile(MString(static_cast<const TCHAR*>(name)));
  } catch (const MException&) {
    return;
  }
  const int count = static_cast<int>(::SendMessage(box, CB_GETCOUNT, 0, 0));
  for (int i = 0; i < count; ++i) {
    // The selection moves to the custom entry before the deletion, because deleting the selected
    // item would leave the box without a selection and ApplySelectedProfile with nothing to apply.
    if (::SendMessage(box, CB_GETITEMDATA, i, 0) == kCustomProfileTextId) ::SendMessage(box, CB_SETCURSEL, i, 0);
  }
  const LRESULT deleted = FindExact(box, name);
  if (deleted != CB_ERR) ::SendMessage(box, CB_DELETESTRING, deleted, 0);
  ApplySelectedProfile();
}
