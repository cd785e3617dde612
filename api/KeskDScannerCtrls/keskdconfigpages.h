// The dialog pages that fill the line-scanner configuration controls, one per control: what
// each keeps of the host's calls (the API, the settings object map and the scanner measurement
// settings in it, whether the page is shown) and the values its validity is judged on.
#pragma once

#include "api/KeskDScannerCtrls/roivalidity.h"
#include "api/interfaces/quorinctrls.h"
#include "platform/com/comptr.h"
#include "platform/ui/mfc/xtpresize.h"

// The control a page belongs to: it fires the page's validity changes.
class CKeskDPageOwner {
 public:
  virtual void FireNotifyValidationStatus(bool valid, const CString& hint) = 0;

 protected:
  ~CKeskDPageOwner() = default;
};

class CKeskDConfigPage : public CXTPResizeDialog {
 public:
  explicit CKeskDConfigPage(UINT templateId) : m_templateId(templateId) {}

  UINT GetTemplateId() const { return m_templateId; }
  void SetOwner(CKeskDPageOwner* owner) { m_owner = owner; }

  virtual HRESULT OnSelected();
  virtual HRESULT OnDeselected();
  // The control has asked the argument for IQuorinApi already.
  virtual void SetQuorinApi(IQuorinApi* api);
  // Valid unless the page says otherwise; the hint is empty when valid.
  virtual bool GetValidationStatus(CString* hint);

  bool IsSelected() const { return m_selected; }
  IQuorinApi* GetApi() const { return m_api; }
  IProfileSettingsObjectMap* GetSettingsObjectMap() const { return m_map; }
  IXmlBstrSerializable* GetMeasurementSettings() const { return m_measurementSettings; }

 protected:
  // Holds map (when it differs from the held one) and its scanner measurement settings.
  void TakeSettingsObjectMap(IProfileSettingsObjectMap* map);

  CKeskDPageOwner* m_owner = nullptr;

 private:
  UINT m_templateId;
  bool m_selected = false;
  CComPtr<IQuorinApi> m_api;
  CComPtr<IProfileSettingsObjectMap> m_map;
  CComPtr<IXmlBstrSerializable> m_measurementSettings;
};

class CMeasSettingsDlg : public CKeskDConfigPage {
 public:
  static constexpr UINT IDD = 203;
  CMeasSettingsDlg() : CKeskDConfigPage(IDD) {}

  void SetSettingsObjectMap(IProfileSettingsObjectMap* map) { TakeSettingsObjectMap(map); }
  // The controls' values taken into the page; always valid.
  bool GetValidationStatus(CString* hint) override;
};

// The region-of-interest pages share template 205.
class CRoiSettingsBase : public CKeskDConfigPage {
 public:
  static constexpr UINT IDD = 205;
  CRoiSettingsBase() : CKeskDConfigPage(IDD) {}

  void SetSettingsObjectMap(IProfileSettingsObjectMap* map) { TakeSettingsObjectMap(map); }
  const RoiRates& GetRates() const { return m_rates; }

 protected:
  RoiRates m_rates;
};

class CRoiSettingsDlg : public CRoiSettingsBase {
 public:
  bool GetValidationStatus(CString* hint) override;

 private:
  int m_zPosition = 0;
  int m_yPosition = 0;
};

class CRoiSettingsG2Dlg : public CRoiSettingsBase {
 public:
  bool GetValidationStatus(CString* hint) override;
};

class CDiagnosticsDlg : public CKeskDConfigPage {
 public:
  static constexpr UINT IDD = 206;
  CDiagnosticsDlg() : CKeskDConfigPage(IDD) {}
};
