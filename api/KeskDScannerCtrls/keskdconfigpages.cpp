#include "api/KeskDScannerCtrls/keskdconfigpages.h"

#include <cmath>

#include "api/KeskDScannerCtrls/ccomkeskdsettings.h"
#include "framework/controls/moduletext.h"
#include "platform/ui/commctrl.h"

namespace {

constexpr UINT kFramesPerSecondId = 11;
constexpr UINT kMinimumRateId = 27;
constexpr UINT kMaximumRateId = 28;
constexpr UINT kRateRangeId = 29;

int RoundHalfUp(double value) { return static_cast<int>(std::floor(value + 0.5)); }

CString Percent(double value) {
  CString text;
  text.Format(_T("%.0f%%"), value);
  return text;
}

bool JudgedBy(UINT hintId, CString* hint) {
  *hint = hintId ? LoadModuleText(hintId) : CString();
  return hintId == 0;
}

}  // namespace

HRESULT CKeskDConfigPage::OnSelected() {
  m_selected = true;
  return S_OK;
}

HRESULT CKeskDConfigPage::OnDeselected() {
  m_selected = false;
  return S_OK;
}

void CKeskDConfigPage::SetQuorinApi(IQuorinApi* api) { m_api = api; }

bool CKeskDConfigPage::GetValidationStatus(CString* hint) {
  *hint = CString();
  return true;
}

void CKeskDConfigPage::TakeSettingsObjectMap(IProfileSettingsObjectMap* map) {
  if (map != m_map) m_map = map;
  m_measurementSettings.Release();
  m_map->GetSettingsObject(ScannerMeasurementSettings, &m_measurementSettings);
}

bool CMeasSettingsDlg::GetValidationStatus(CString* hint) {
  if (m_hWnd) UpdateData(TRUE);
  return CKeskDConfigPage::GetValidationStatus(hint);
}

void CRoiSettingsBase::SetSettingsObjectMap(IProfileSettingsObjectMap* map) {
  TakeSettingsObjectMap(map);
  if (IsSelected()) {
    LoadFromSettings();
    Report();
  }
  EnableControls();
}

HRESULT CRoiSettingsBase::OnSelected() {
  CKeskDConfigPage::OnSelected();
  LoadFromSettings();
  Report();
  EnableControls();
  return S_OK;
}

void CRoiSettingsBase::SetQuorinApi(IQuorinApi* api) {
  if (api == GetApi()) return;
  CKeskDConfigPage::SetQuorinApi(api);
  LoadFromSettings();
  Report();
  EnableControls();
}

BOOL CRoiSettingsBase::OnInitDialog() {
  CXTPResizeDialog::OnInitDialog();
  SetResize(kRoiGroupId, XTP_ANCHOR_TOPLEFT, XTP_ANCHOR_BOTTOMRIGHT);
  for (int id : {kYGroupId, kYTrackbarId}) SetResize(id, XTP_ANCHOR_BOTTOMLEFT, XTP_ANCHOR_BOTTOMRIGHT);
  SetResize(kYScaleIds[0], XTP_ANCHOR_BOTTOMLEFT, XTP_ANCHOR_BOTTOMLEFT);
  SetResize(kYScaleIds[1], XTP_ANCHOR_BOTTOMRIGHT, XTP_ANCHOR_BOTTOMRIGHT);
  for (int id : {kZGroupId, kZTrackbarId}) SetResize(id, XTP_ANCHOR_TOPRIGHT, XTP_ANCHOR_BOTTOMRIGHT);
  const double zShares[] = {0.0, 1.0 / 3, 2.0 / 3, 1.0};
  for (int i = 0; i < 4; ++i) {
    SetResize(kZScaleIds[i], CXTPResizePoint{1, zShares[i]}, CXTPResizePoint{1, zShares[i]});
  }
  for (size_t i = 0; i < m_ySteps.size(); ++i) SetDlgItemText(kYScaleIds[i], Percent(m_ySteps[i]));
  for (size_t i = 0; i < m_zSteps.size(); ++i) SetDlgItemText(kZScaleIds[i], Percent(m_zSteps[i]));
  ::SendMessage(::GetDlgItem(m_hWnd, kYTrackbarId), TBM_SETRANGE, TRUE, MAKELPARAM(0, m_ySteps.size() - 1));
  ::SendMessage(::GetDlgItem(m_hWnd, kZTrackbarId), TBM_SETRANGE, TRUE, MAKELPARAM(0, m_zSteps.size() - 1));
  LoadFromSettings();
  EnableControls();
  return TRUE;
}

void CRoiSettingsBase::LoadFromSettings() {
  auto* settings = dynamic_cast<CCoMKeskDMeasSettings*>(GetMeasurementSettings());
  m_rates.minimumRate = settings ? settings->GetMinimumTriggerFrequency() : 0;
  m_rates.maximumRate = settings ? settings->GetMaximumTriggerFrequency() : 0;
  if (!m_hWnd) return;
  CString rate;
  rate.Format(_T("%d"), ShownRate());
  SetDlgItemText(kScanRateId, rate);
}

void CRoiSettingsBase::EnableControls() {
  if (!m_hWnd) return;
  for (HWND child = ::GetWindow(m_hWnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
    ::EnableWindow(child, FALSE);
  }
}

void CRoiSettingsBase::Report() {
  CString hint;
  const bool valid = GetValidationStatus(&hint);
  if (m_owner) m_owner->FireNotifyValidationStatus(valid, hint);
}

void CRoiSettingsDlg::LoadFromSettings() {
  CRoiSettingsBase::LoadFromSettings();
  UpdateRateRangeLabel();
}

int CRoiSettingsDlg::ShownRate() const { return static_cast<int>(std::ceil(m_rates.frameRate)); }

void CRoiSettingsDlg::UpdateRateRangeLabel() {
  if (!m_hWnd) return;
  const int minimum = RoundHalfUp(m_rates.minimumRate);
  const int maximum = RoundHalfUp(m_rates.maximumRate);
  CString range;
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
  SetDlgItemText(kZScaleIds[3], Percent(m_zSteps[1]));
  for (int id : {kZScaleIds[1], kZScaleIds[2]}) ::ShowWindow(::GetDlgItem(m_hWnd, id), SW_HIDE);
  return TRUE;
}

int CRoiSettingsG2Dlg::ShownRate() const { return RoundHalfUp(m_rates.frameRate); }

bool CRoiSettingsDlg::GetValidationStatus(CString* hint) {
  return JudgedBy(RoiFirstGenerationHint(m_zPosition, m_yPosition, m_rates), hint);
}

bool CRoiSettingsG2Dlg::GetValidationStatus(CString* hint) {
  return JudgedBy(RoiSecondGenerationHint(m_rates), hint);
}
