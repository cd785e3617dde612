// The dialog pages that fill the line-scanner configuration controls, one per control: what
// each keeps of the host's calls (the API, the settings object map and the scanner measurement
// settings in it, whether the page is shown) and the values its validity is judged on.
#pragma once

#include <vector>

#include "api/KeskDScannerCtrls/cquorinapieventssinksimple.h"
#include "api/KeskDScannerCtrls/croidisplayctrl.h"
#include "api/KeskDScannerCtrls/roivalidity.h"
#include "api/KeskDScannerCtrls/stlasersettings.h"
#include "api/KeskDScannerCtrls/stroisettings.h"
#include "api/interfaces/quorinctrls.h"
#include "framework/controls/c2dscanpreviewctrl.h"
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
  explicit CKeskDConfigPage(UINT templateId);
  ~CKeskDConfigPage() override;

  UINT GetTemplateId() const { return m_templateId; }
  void SetOwner(CKeskDPageOwner* owner) { m_owner = owner; }

  virtual HRESULT OnSelected();
  virtual HRESULT OnDeselected();
  // The control has asked the argument for IQuorinApi already. The page's sink leaves the
  // held API's events and joins the new one's; failures to do so are ignored.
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
  // The API's scanner calibration facet handed to initialise; an error object that came back
  // from the creation or from initialise is shown while the page is selected.
  template <class Initialise>
  void ConnectFacet(Initialise initialise) {
    CComPtr<IUnknown> facet;
    CComPtr<IQuorinApiError> error;
    if (SUCCEEDED(m_api->CreateMeasurementFacet(IID_IMeasurementFacetScannerCalibration, &facet, &error))) {
      initialise(facet.p, &error);
    }
    if (error && m_selected) ShowApiError(error);
  }
  // The error's message in an error box.
  void ShowApiError(IQuorinApiError* error);
  BOOL OnInitDialog() override;
  void OnDestroy();
  // The API's new connection state, posted by the sink.
  virtual void OnConnectionStateChange(ConnectionState) {}
  DECLARE_MESSAGE_MAP()

  CKeskDPageOwner* m_owner = nullptr;

 private:
  using Sink = cQuorinApiEventsSinkSimple<CKeskDConfigPage>;

  LRESULT OnConnectionStateMessage(WPARAM state, LPARAM);
  void Unadvise();

  UINT m_templateId;
  CComObject<Sink>* m_sink = nullptr;
  DWORD m_cookie = 0;
  bool m_selected = false;
  CComPtr<IQuorinApi> m_api;
  CComPtr<IProfileSettingsObjectMap> m_map;
  CComPtr<IXmlBstrSerializable> m_measurementSettings;
};

// The laser settings of a profile: its named laser profiles and the four values of one, each
// change applied at once to the connected scanner. Trackbars are inverted (top is 100); the
// exposure 1..100 is stored as 0..99. "$CUSTOM" follows the values set by hand.
class CMeasSettingsDlg : public CKeskDConfigPage, public stLaserSettingsPage {
 public:
  static constexpr UINT IDD = 203;
  static constexpr int kExposureTrackbarId = 203;
  static constexpr int kExposureEditId = 205;
  static constexpr int kLaserPowerTrackbarId = 206;
  static constexpr int kDetectId = 207;
  static constexpr int kLaserPowerEditId = 208;
  static constexpr int kProfileBoxId = 209;
  static constexpr int kSaveAsId = 210;
  static constexpr int kDeleteId = 211;
  static constexpr int kAutomaticId = 224;
  static constexpr int kReflectionFilterId = 253;
  static constexpr int kPreviewGroupId = 215;
  static constexpr int kPreviewId = 106;

  CMeasSettingsDlg() : CKeskDConfigPage(IDD) {}
  ~CMeasSettingsDlg() override;

  void SetSettingsObjectMap(IProfileSettingsObjectMap* map);
  HRESULT OnSelected() override;
  HRESULT OnDeselected() override;
  void SetQuorinApi(IQuorinApi* api) override;
  // The controls' values taken into the page; always valid.
  bool GetValidationStatus(CString* hint) override;

  CCoMKeskDMeasSettings* GetKeskDMeasurementSettings() override;
  HWND GetPageWindow() override { return m_hWnd; }
  // The 2D scan preview control of the template (null when it was not made).
  IDispatch* GetScanPreview() override { return m_previewDispatch; }

  int m_laserPower = 1;
  int m_exposure = 1;
  int m_automatic = FALSE;
  int m_reflectionFilter = TRUE;

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  void OnConnectionStateChange(ConnectionState state) override;
  void OnVScroll(UINT code, UINT position, CScrollBar* bar);
  // After the layout the preview takes the client area of group 215, inset by 3 pixels at the
  // left and top and 20 at the right and bottom; the page is redrawn with its children.
  void OnSize(UINT type, int cx, int cy);
  LRESULT OnTrackingCycle(WPARAM, LPARAM);
  void OnLaserPowerChange() { OnEditChange(kLaserPowerEditId, kLaserPowerTrackbarId, &m_laserPower); }
  void OnExposureChange() { OnEditChange(kExposureEditId, kExposureTrackbarId, &m_exposure); }
  void OnLaserPowerLeft() { OnEditLeft(kLaserPowerTrackbarId, m_laserPower); }
  void OnExposureLeft() { OnEditLeft(kExposureTrackbarId, m_exposure); }
  void OnCheckClicked();
  void OnDetect();
  void OnSaveAs();
  void OnDelete();
  void ApplySelectedProfile();
  DECLARE_MESSAGE_MAP()

 private:
  MLaserProfileSettingsList* GetProfiles();
  MLaserProfileSettings BuildProfileFromControls() const;
  void ApplyToScanner();
  void FillProfileList();
  void ShowProfile(const MLaserProfileSettings& profile);
  void OnValuesChanged(bool store, bool rewrite);
  void SelectMatchingProfile();
  void EnableControls(bool enable);
  void Report();
  void ReadTrackbars();
  void WriteEdits();
  void SetTrackbars();
  void OnEditChange(int editId, int trackbarId, int* value);
  void OnEditLeft(int trackbarId, const int& value);
  bool DetectExposure();
  void DetectLaserPower();
  bool ConnectScanner();
  void ErrorBox(UINT textId, const CString& first, const CString& second = CString());

  void PlacePreview();

  stLaserSettings m_access{this};
  C2DScanPreviewCtrl m_preview;
  CComPtr<IDispatch> m_previewDispatch;
  ConnectionState m_lastState = ConnectionStateConnected;
};

// The region-of-interest pages share template 205: a scan rate box, Z and Y trackbars over
// fixed steps (position 0 is 100%) with their scale labels. While selected with a connected
// scanner they hold its facet, compute the frame rate of the chosen region and keep the choice
// in the measurement settings; otherwise their controls are disabled.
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
  // The trackbars' choice kept in the settings; the scanner left.
  HRESULT OnDeselected() override;
  void SetQuorinApi(IQuorinApi* api) override;
  const RoiRates& GetRates() const { return m_rates; }
  const CRoiDisplayCtrl& GetRoiDisplay() const { return m_display; }

 protected:
  // Connected while selected: the scanner reached again; any other state leaves it.
  void OnConnectionStateChange(ConnectionState state) override;
  void OnVScroll(UINT code, UINT position, CScrollBar* bar);
  void OnHScroll(UINT code, UINT position, CScrollBar* bar);
  // The display laid over group 230 again after the layout.
  void OnSize(UINT type, int cx, int cy);
  // A trackbar moved: its choice computed, kept and judged.
  virtual void OnScroll();
  DECLARE_MESSAGE_MAP()

  explicit CRoiSettingsBase(std::vector<double> zSteps) : CKeskDConfigPage(IDD), m_zSteps(std::move(zSteps)) {}

  BOOL OnInitDialog() override;
  // The localiser's maximum rate into the rates; with the scanner, its minimum rate too, the stored
  // region snapped to the steps, its frame rate computed and a snapped value written back; then the
  // rate shown. Without the scanner the minimum stays as it was (0 at first): an unknown rate is valid.
  virtual void LoadFromSettings();
  // The scan rate box's whole number.
  virtual int ShownRate() const = 0;
  // The localiser's trigger frequencies from the measurement settings (0 when the settings
  // object is not this library's).
  double MinimumTriggerFrequency();
  double MaximumTriggerFrequency();
  // The facet created and the scanner reached, unless it is already.
  void ConnectScanner();
  // The trackbars' steps and the frame rate of their region, when the scanner computes it.
  void ReadSliders();
  // The display's region (0, 0: none), redrawn.
  void ShowRegion(double z, double y);
  // The display exactly over group 230, one pixel wider.
  void PlaceRoiDisplay();
  void StoreInSettings();
  void ShowRate();
  void EnableControls();
  void Report();
  // The frame rate computed into the rates.
  virtual void TakeFrameRate(double rate) { m_rates.frameRate = rate; }

  stRoiSettings m_access{this};
  CRoiDisplayCtrl m_display;
  RoiRates m_rates;
  const std::vector<double> m_ySteps = {100, 50};
  const std::vector<double> m_zSteps;
  int m_zPosition = 0;
  int m_yPosition = 0;
};

class CRoiSettingsDlg : public CRoiSettingsBase {
 public:
  CRoiSettingsDlg() : CRoiSettingsBase({100, 78, 50, 25}) {}
  // Clears the warning given once on the first trackbar move.
  ~CRoiSettingsDlg() override;
  bool GetValidationStatus(CString* hint) override;

 protected:
  void LoadFromSettings() override;
  // Warns once that a changed field of view needs a qualification update.
  void OnScroll() override;
  // Rounded up.
  int ShownRate() const override;

 private:
  // The localiser's trigger range into the rates; "frames per second" with the allowed range of
  // rates when the localiser gives one.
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
  // With the effective rate below the localiser's maximum.
  void TakeFrameRate(double rate) override;
};

// What the connected scanner reports about itself, read through a hand-held scanning facet
// made for each update: refreshed on each connection (again on a repeated one only while
// selected), "Unknown (not connected)" otherwise.
class CDiagnosticsDlg : public CKeskDConfigPage {
 public:
  static constexpr UINT IDD = 206;
  static constexpr int kValueIds[] = {235, 236, 237, 242, 243, 244};
  CDiagnosticsDlg() : CKeskDConfigPage(IDD) {}

  // Then the API's connection state, when it gives one.
  void SetQuorinApi(IQuorinApi* api) override;

 protected:
  BOOL OnInitDialog() override;
  void OnConnectionStateChange(ConnectionState state) override;

 private:
  void ShowNotConnected();
  // A failure to reach the properties ends in one error box and the not-connected texts.
  void UpdateScannerProperties();
  void ShowFailure(HRESULT hr, UINT failTextId, IQuorinApiError* error);

  ConnectionState m_lastState = ConnectionStateError;
};
