#include "api/KeskDScannerCtrls/keskdconfigpages.h"

#include "framework/controls/moduletext.h"

namespace {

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

bool CRoiSettingsDlg::GetValidationStatus(CString* hint) {
  return JudgedBy(RoiFirstGenerationHint(m_zPosition, m_yPosition, m_rates), hint);
}

bool CRoiSettingsG2Dlg::GetValidationStatus(CString* hint) {
  return JudgedBy(RoiSecondGenerationHint(m_rates), hint);
}
