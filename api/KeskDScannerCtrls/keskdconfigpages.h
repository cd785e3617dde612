// The dialog pages that fill the line-scanner configuration controls, one per control: what
// each keeps of the host's calls (the API, the settings object map and the scanner measurement
// settings in it, whether the page is shown) and the values its validity is judged on.
#pragma once

#include <vector>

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

// The region-of-interest pages share template 205: a scan rate box, Z and Y trackbars over
// fixed steps (position 0 is 100%) with their scale labels. The scanner is not reached by
// these pages yet, so their controls stay disabled and the rate stays unknown.
class CRoiSettingsBase : public CKeskDConfigPage {
 public:
  static constexpr UINT IDD = 205;
  static constexpr int kScanRateId = 227;
  static constexpr int kRateLabelId = 228;
  static constexpr int kRoiGroupId = 230;
  static constexpr int kZGroupId = 245;
  static constexpr int kYGroupId = 244;
  static constexpr int kZTrackbarId = 231;
  static constexpr int kYTrackbarId = 232;
  static constexpr int kYScaleIds[] = {233, 234};
  static constexpr int kZScaleIds[] = {235, 236, 237, 238};

  void SetSettingsObjectMap(IProfileSettingsObjectMap* map);
  HRESULT OnSelected() override;
  void SetQuorinApi(IQuorinApi* api) override;
  const RoiRates& GetRates() const { return m_rates; }

 protected:
  CRoiSettingsBase(std::vector<double> zSteps) : CKeskDConfigPage(IDD), m_zSteps(std::move(zSteps)) {}

  BOOL OnInitDialog() override;
  // The trigger range of the measurement settings into the rates (0 when the settings object is
  // not this library's), then the rate shown.
  virtual void LoadFromSettings();
  // The scan rate box's whole number.
  virtual int ShownRate() const = 0;
  void EnableControls();
  void Report();

  RoiRates m_rates;
  const std::vector<double> m_ySteps = {100, 50};
  const std::vector<double> m_zSteps;
  int m_zPosition = 0;
  int m_yPosition = 0;
};

class CRoiSettingsDlg : public CRoiSettingsBase {
 public:
  CRoiSettingsDlg() : CRoiSettingsBase({100, 78, 50, 25}) {}
  bool GetValidationStatus(CString* hint) override;

 protected:
  void LoadFromSettings() override;
  // Rounded up.
  int ShownRate() const override;

 private:
  // "frames per second" with the allowed range of rates when the localiser gives one.
  void UpdateRateRangeLabel();
};

class CRoiSettingsG2Dlg : public CRoiSettingsBase {
 public:
  CRoiSettingsG2Dlg() : CRoiSettingsBase({100, 50}) {}
  bool GetValidationStatus(CString* hint) override;

 protected:
  BOOL OnInitDialog() override;
  // Rounded to the nearest, halves up.
  int ShownRate() const override;
};

class CDiagnosticsDlg : public CKeskDConfigPage {
 public:
  static constexpr UINT IDD = 206;
  CDiagnosticsDlg() : CKeskDConfigPage(IDD) {}
};
