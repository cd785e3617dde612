/*
 * Fills the diagnostics page from the driver's calibration handle and runs the probe and arm
 * commands. Each button handler passes its work to Command, which shows a raised MException in the
 * error box and then sets the probe controls again. Inside, Connected supplies the handle or
 * raises, a failed HRESULT becomes an MException, and UpdateDiagnostics reads everything back from
 * the driver. The autodetect box on the page is the state that decides whether a probe number can
 * be entered by hand.
 */
#include "localisers/QuorinCimcoreDriverCtrls/cdiagnosticsdlg.h"

#include <algorithm>
#include <cfloat>

#include "framework/controls/merrordialog.h"
#include "framework/controls/moduletext.h"
#include "localisers/CimcoreSettings/cimcoreproperties.h"
#include "localisers/CimcoreSettings/cimcoresettings.h"
#include "platform/ui/commctrl.h"

FLOW_CLASS(CDiagnosticsDlg);

namespace {

constexpr UINT kProbeTypeNoneId = 100;
constexpr UINT kProbeTypeUnknownId = 115;

MString Unsigned(ULONG value) {
  MString text;
  text.Format(_T("%u"), static_cast<unsigned>(value));
  return text;
}

}  // namespace

// Counts how many shifts empty the value, which is the position of its highest set bit. So 0 gives
// 100, 1 gives 101 and 4 (binary 100) gives 103; lower bits don't matter, so 5 gives 103 too. From
// 15 bits on, the result stays at 115.
UINT ProbeTypeTextId(ULONG type) {
  UINT bits = 0;
  while (type) {
    ++bits;
    type >>= 1;
  }
  return std::min(kProbeTypeNoneId + bits, kProbeTypeUnknownId);
}

BEGIN_MESSAGE_MAP(CDiagnosticsDlg, CommonQuorinApiEventsSinkBase)
  ON_BN_CLICKED(CDiagnosticsDlg::kAutodetectId, &CDiagnosticsDlg::OnCheckAutoDetect)
  ON_BN_CLICKED(CDiagnosticsDlg::kActivateId, &CDiagnosticsDlg::OnBtnActivate)
  ON_BN_CLICKED(CDiagnosticsDlg::kCalibrateId, &CDiagnosticsDlg::OnBtnCalibrate)
  ON_BN_CLICKED(CDiagnosticsDlg::kProfileSettingsId, &CDiagnosticsDlg::OnBtnProfileSettings)
  ON_BN_CLICKED(CDiagnosticsDlg::kSpecialFunctionsId, &CDiagnosticsDlg::OnBtnSpecialFunctions)
  ON_BN_CLICKED(CDiagnosticsDlg::kRefreshId, &CDiagnosticsDlg::OnBtnRefresh)
  ON_EN_CHANGE(CDiagnosticsDlg::kProbeNumberId, &CDiagnosticsDlg::OnProbeNumberChanged)
END_MESSAGE_MAP()

BOOL CDiagnosticsDlg::OnInitDialog() {
  CDriverDiagnosticsPage::OnInitDialog();
  // The edit must be subclassed before the range and the decimals are set, as those work on the
  // attached control.
  if (HWND edit = ::GetDlgItem(m_hWnd, kProbeNumberId)) m_probeNumber.SubclassWindow(edit);
  // The field takes whole numbers with no real upper limit. The limit of 255 comes from the
  // up-down control and from the check in OnBtnActivate.
  m_probeNumber.SetRange(0.0, DBL_MAX);
  m_probeNumber.SetDecimals(0);
  if (HWND upDown = ::GetDlgItem(m_hWnd, kUpDownId)) ::SendMessage(upDown, UDM_SETRANGE32, 0, 255);
  RefreshProbeControls();
  return TRUE;
}

void CDiagnosticsDlg::UnsubclassChildren() {
  // The edit may be missing from the dialog, in which case it was never subclassed.
  if (m_probeNumber.m_hWnd) m_probeNumber.UnsubclassWindow();
  CDriverDiagnosticsPage::UnsubclassChildren();
}

std::vector<int> CDiagnosticsDlg::InformationControlIds() const {
  // Holds the buttons as well as the texts, but not the error window, 233.
  return {217, 221, 204, 222, 205, 226, 206, 227, 207, 218, 220, 208, 223, 210, 224, 228, 225,
          232, 219, 211, 202, 201, 230, 211, 229, 215, 231, 212, 216, 214, 209, 234, 213};
}

std::optional<MTriggerLimits> CDiagnosticsDlg::ReadTriggerLimits() {
  MCimcoreStaticSettings settings;
  // The limits come from the settings file, not from the arm, so they can be read without a
  // connection. The call may write the file: if there is none, it is made with the defaults.
  settings.ReadOrGenerateFileWithDefaultsIfNotExist(MCimcoreStaticSettings::GetDefaultFilePath(),
                                                    nullptr);
  const MCimcoreTriggeringSettings& t = settings.Triggering;
  return MTriggerLimits{t.TriggerActiveState, t.MaxTriggerFrequency, t.MinTriggerFrequency,
                        t.MinAssertTime_us};
}

void CDiagnosticsDlg::SetText(int id, const MString& text) {
  // Does nothing without a window, which lets UpdateDiagnostics set its first texts before it
  // tests for one.
  if (m_hWnd) SetDlgItemText(id, static_cast<const TCHAR*>(text));
}

// Needs a handle, as GetHandle() is used here without a test; the command handlers make sure of it
// through Connected.
void CDiagnosticsDlg::UpdateDiagnostics() {
  static constexpr const TCHAR* kMethod = _T("UpdateDiagnostics");
  // Everything is read before the first text is set. If one of the reads raises, the page keeps
  // its former values and never shows a mix of old and new.
  const CComBSTR xml = GetProperties();
  MCimcoreDriverProperties driver;
  MCimcoreDeviceProperties device;
  MPropertiesHelper::ReadXML(MString::FromBSTR(xml), driver, &device);
  ProbeInfo probe{};
  HRESULT hr = GetHandle()->GetProbeInfo(&probe);
  if (FAILED(hr)) ThrowComError(hr, GetHandle(), stCimcoreDiagnosticsDlgTraits::kClassName, kMethod, _T("GetProbeInfo"));
  VARIANT_BOOL autodetect = VARIANT_FALSE;
  hr = GetHandle()->GetProbeAutodetection(&autodetect);
  if (FAILED(hr)) {
    ThrowComError(hr, GetHandle(), stCimcoreDiagnosticsDlgTraits::kClassName, kMethod, _T("GetProbeAutodetection"));
  }
  SetText(kDriverVersionId, driver.driverVersion);
  SetText(kWinRdsVersionId, driver.winRdsVersion);
  SetText(kRxxcVersionId, driver.rxxcVersion);
  SetText(kXdatVersionId, driver.xdatVersion);
  SetText(kArmTypeId, device.displayName);
  SetText(kSerialNumberId, device.configurationIdentity);
  SetText(kRunCodeId, Unsigned(device.runCodeVersion));
  SetText(kUsbFirmwareId, Unsigned(device.usbFirmwareVersion));
  if (!m_hWnd) return;
  // The number first: its change clears the type and the diameter.
  m_probeNumber.SetValue(static_cast<double>(static_cast<LONG>(probe.probeCode)));
  SetText(kProbeTypeId, MString(LoadModuleText(ProbeTypeTextId(probe.type)).GetString()));
  MString diameter;
  diameter.Format(_T("%.2lf"), probe.probeDiameter);
  SetText(kDiameterId, diameter);
  // Setting the box from code sends no BN_CLICKED, so this doesn't start OnCheckAutoDetect again.
  CheckDlgButton(kAutodetectId, autodetect == VARIANT_TRUE ? BST_CHECKED : BST_UNCHECKED);
  // Comes after the box is set, because it takes the enabled state from the box.
  RefreshProbeControls();
}

void CDiagnosticsDlg::RefreshProbeControls() {
  if (!m_hWnd) return;
  // The number, its up-down and the activate button are for choosing a probe by hand, so they are
  // off while autodetect is checked.
  const BOOL manual = IsDlgButtonChecked(kAutodetectId) != BST_CHECKED;
  for (int id : {kProbeNumberId, kUpDownId, kActivateId}) {
    if (HWND control = ::GetDlgItem(m_hWnd, id)) ::EnableWindow(control, manual);
  }
}

// Raises NoConnection under the name of the calling handler, so the error box tells which command
// failed.
ICimcoreCalibrationHandle& CDiagnosticsDlg::Connected(const TCHAR* method) {
  if (!GetHandle()) ThrowError(stCimcoreDiagnosticsDlgTraits::kClassName, method, _T("NoConnection"));
  return *GetHandle();
}

template <class Step>
void CDiagnosticsDlg::Command(const TCHAR* method, Step step) {
  try {
    step(method);
  } catch (const MException& error) {
    MErrorDialog(error, this).DoModal();
  }
  // Reached after a failure as well, so the controls agree with the autodetect box however the
  // command ended.
  RefreshProbeControls();
}

void CDiagnosticsDlg::OnCheckAutoDetect() {
  FLOW_METHOD(CDiagnosticsDlg, "OnCheckAutoDetect");
  Command(_T("OnCheckAutoDetect"), [this](const TCHAR* method) {
    // The click has already changed the box, so this is the new state. Box and number are both
    // read now, since UpdateDiagnostics overwrites them.
    const bool autodetect = IsDlgButtonChecked(kAutodetectId) == BST_CHECKED;
    const LONG number = static_cast<LONG>(m_probeNumber.GetValue());
    ICimcoreCalibrationHandle& handle = Connected(method);
    const HRESULT hr = handle.SetProbeAutodetection(autodetect ? VARIANT_TRUE : VARIANT_FALSE);
    if (FAILED(hr)) {
      ThrowComError(hr, &handle, stCimcoreDiagnosticsDlgTraits::kClassName, method, _T("SetProbeAutodetectionFailed"));
    }
    // With autodetect off, the number in the field becomes the active probe, so the driver and the
    // page start from the same choice.
    if (!autodetect) handle.SetActiveProbeNumber(number);
    UpdateDiagnostics();
  });
}

void CDiagnosticsDlg::OnBtnActivate() {
  FLOW_METHOD(CDiagnosticsDlg, "OnBtnActivate");
  Command(_T("OnBtnActivate"), [this](const TCHAR* method) {
    // The number is checked before the connection, so a wrong entry is reported even when nothing
    // is connected. Text that is no number, or one outside 0 to 255, ends in
    // CDataExchange::Failed.
    int number = 0;
    try {
      CDataExchange dx(this, TRUE);
      DDX_Text(&dx, kProbeNumberId, number);
      DDV_MinMaxInt(&dx, number, 0, 255);
    } catch (const CDataExchange::Failed&) {
      // Leaves only the lambda: Command still refreshes the controls, and no second box appears.
      return;  // the range prompt has been shown
    }
    ICimcoreCalibrationHandle& handle = Connected(method);
    const HRESULT hr = handle.SetActiveProbeNumber(number);
    if (FAILED(hr)) {
      ThrowComError(hr, &handle, stCimcoreDiagnosticsDlgTraits::kClassName, method, _T("SetActiveProbeNumberFailed"));
    }
    UpdateDiagnostics();
  });
}

void CDiagnosticsDlg::OnBtnCalibrate() {
  FLOW_METHOD(CDiagnosticsDlg, "OnBtnCalibrate");
  Command(_T("OnBtnCalibrate"), [this](const TCHAR* method) {
    ICimcoreCalibrationHandle& handle = Connected(method);
    // The interface takes the page's window as a LONG. Window handles keep to 32 significant bits
    // on 64-bit Windows too, so the cast loses nothing.
    const HRESULT hr = handle.CalibrateActiveProbe(static_cast<LONG>(reinterpret_cast<INT_PTR>(m_hWnd)));
    if (FAILED(hr)) ThrowComError(hr, &handle, stCimcoreDiagnosticsDlgTraits::kClassName, method, _T("CalibrateActiveProbeFailed"));
    UpdateDiagnostics();
  });
}

void CDiagnosticsDlg::OnBtnProfileSettings() {
  FLOW_METHOD(CDiagnosticsDlg, "OnBtnProfileSettings");
  Command(_T("OnBtnProfileSettings"), [this](const TCHAR* method) {
    ICimcoreCalibrationHandle& handle = Connected(method);
    const HRESULT hr = handle.EditProfileSettings(static_cast<LONG>(reinterpret_cast<INT_PTR>(m_hWnd)));
    if (FAILED(hr)) ThrowComError(hr, &handle, stCimcoreDiagnosticsDlgTraits::kClassName, method, _T("EditProfileSettingsFailed"));
    UpdateDiagnostics();
  });
}

void CDiagnosticsDlg::OnBtnSpecialFunctions() {
  FLOW_METHOD(CDiagnosticsDlg, "OnBtnSpecialFunctions");
  Command(_T("OnBtnSpecialFunctions"), [this](const TCHAR* method) {
    ICimcoreCalibrationHandle& handle = Connected(method);
    const HRESULT hr = handle.SpecialFunctions(static_cast<LONG>(reinterpret_cast<INT_PTR>(m_hWnd)));
    if (FAILED(hr)) ThrowComError(hr, &handle, stCimcoreDiagnosticsDlgTraits::kClassName, method, _T("SpecialFunctionsFailed"));
    UpdateDiagnostics();
  });
}

void CDiagnosticsDlg::OnBtnRefresh() {
  FLOW_METHOD(CDiagnosticsDlg, "OnBtnRefresh");
  Command(_T("OnBtnRefresh"), [this](const TCHAR* method) {
    // Called only for its error: without a connection it raises before UpdateDiagnostics uses the
    // handle.
    Connected(method);
    UpdateDiagnostics();
  });
}

void CDiagnosticsDlg::OnProbeNumberChanged() {
  // EN_CHANGE can arrive while the dialog is still being built, before these controls exist. Later
  // it comes from typing, the up-down or UpdateDiagnostics itself. The shown type and diameter
  // belong to the former number, so they are cleared until the driver is read again.
  if (::GetDlgItem(m_hWnd, kUpDownId) && ::GetDlgItem(m_hWnd, kDiameterId)) {
    SetText(kProbeTypeId, MString());
    SetText(kDiameterId, MString());
  }
}
