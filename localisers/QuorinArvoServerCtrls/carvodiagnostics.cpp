/*
 * Fills the diagnostics page from the driver's property document. UpdateDiagnostics resets the
 * texts and the availability flag, ReadDiagnostics fetches and parses the document, FillTexts
 * turns it into display texts, and ShowChildren then swaps between the edits and the unavailable
 * notice. The texts live in m_texts, whose order must match kTextIds, and are kept even while the
 * page has no window. A connection change runs the same path again with the held API.
 */
#include "localisers/QuorinArvoServerCtrls/carvodiagnostics.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ctime>

#include "api/interfaces/quorinapifacets.h"
#include "framework/controls/moduletext.h"
#include "framework/core/mtextfile.h"
#include "framework/driverfw/mcommonproperties.h"
#include "localisers/ArvoSettings/arvoproperties.h"
#include "localisers/ArvoSettings/arvosettings.h"

FLOW_CLASS(cArvoDiagnostics);

namespace {

constexpr UINT kUnknownTextId = 2;

template <class... Args>
MString Formatted(const TCHAR* format, Args... values) {
  MString text;
  text.Format(format, values...);
  return text;
}

// Carries the arguments of ShowChildren through the single LPARAM of the enumeration; ids is
// borrowed.
struct VisibilityScan {
  const std::vector<int>* ids;
  bool invert;
};

BOOL ShowChild(HWND child, LPARAM param) {
  const auto* scan = reinterpret_cast<const VisibilityScan*>(param);
  const bool member = std::find(scan->ids->begin(), scan->ids->end(), GetDlgCtrlID(child)) !=
                      scan->ids->end();
  ::ShowWindow(child, member != scan->invert ? SW_SHOW : SW_HIDE);
  // A FALSE here would end the enumeration and leave the remaining children as they were.
  return TRUE;
}

}  // namespace

MString ArvoCalibrationDateText(LONG date) {
  // The step through 32 unsigned bits prevents sign extension: a date of -1 becomes 4294967295, a
  // moment in 2106, not one second before 1970.
  const std::time_t seconds = static_cast<std::time_t>(static_cast<std::uint32_t>(date));
  std::tm local{};
  if (!localtime_r(&seconds, &local)) return MString();
  char text[129];
  // strftime answers 0 when the result does not fit, and the buffer's content is then unspecified;
  // building the string from length gives an empty text in that case.
  const std::size_t length = std::strftime(text, sizeof text, "%x", &local);
  return MString(MTextFile::DecodeUtf8(std::string(text, length)).c_str());
}

// Gives Text() a displayable value for every index before the first update.
cArvoDiagnostics::cArvoDiagnostics() {
  const MString unknown(LoadModuleText(kUnknownTextId).GetString());
  m_texts.fill(unknown);
}

HRESULT cArvoDiagnostics::SetSettingsObjectMap(IProfileSettingsObjectMap* map) {
  return HandOverTriggerLimits(map, &cArvoDiagnostics::ReadTriggerLimits);
}

std::optional<MTriggerLimits> cArvoDiagnostics::ReadTriggerLimits() {
  cArvoStaticSettings settings;
  settings.ReadOrGenerateFileWithDefaultsIfNotExist(cArvoStaticSettings::GetDefaultFilePath(),
                                                    nullptr);
  // The initialiser goes by position, with the maximum frequency ahead of the minimum.
  const cArvoTriggering& t = settings.ArvoTriggering;
  return MTriggerLimits{t.TriggerActiveState, t.MaxTriggerFrequency, t.MinTriggerFrequency,
                        t.TriggerWidth_us};
}

HRESULT cArvoDiagnostics::OnSelected() {
  Select();
  return S_OK;
}

HRESULT cArvoDiagnostics::OnDeselected() {
  Deselect();
  return S_OK;
}

// The reported state is ignored because ReadDiagnostics asks the API for the current one.
void cArvoDiagnostics::OnConnectionStateChangeImpl(ConnectionState) {
  UpdateDiagnostics(GetApi());
}

HRESULT cArvoDiagnostics::UpdateDiagnostics(IUnknown* api) {
  FLOW_METHOD(cArvoDiagnostics, "UpdateDiagnostics");
  // The reset comes before the read, so that an early return cannot leave the previous arm's
  // values or a stale available flag behind.
  m_available = false;
  m_texts.fill(MString(LoadModuleText(kUnknownTextId).GetString()));
  const HRESULT hr = ReadDiagnostics(api);
  // With m_available false, id 235 is a member and shows while the other children hide; with true
  // the test flips, hiding 235 and showing the others.
  if (m_hWnd) ShowChildren({kUnavailableId}, m_available);
  return hr;
}

// Must run after the reset in UpdateDiagnostics, because it takes m_texts[0] as the unknown text.
HRESULT cArvoDiagnostics::ReadDiagnostics(IUnknown* api) {
  CComQIPtr<IQuorinApi> quorinApi(api);
  if (!quorinApi) return E_INVALIDARG;
  // The API is held before the connection check, so that a page opened while disconnected can
  // still update when the arm connects.
  HoldApi(quorinApi);
  AdviseIfSelected();

  ConnectionState state = ConnectionStateDisconnected;
  CComPtr<IQuorinApiError> error;
  HRESULT hr = quorinApi->GetConnectionState(&state, &error);
  if (FAILED(hr)) return hr;
  // Being disconnected is no error: the result is S_OK, but m_available stays false and the notice
  // shows.
  if (state == ConnectionStateDisconnected) return S_OK;

  CComPtr<IUnknown> facet;
  // The smart pointer must be empty before its address goes out again, or the earlier error object
  // would be overwritten without a release.
  error.Release();
  hr = quorinApi->CreateMeasurementFacet(IID_IMeasurementFacetLocaliserCalibration, &facet,
                                         &error);
  if (FAILED(hr)) return hr;
  if (!facet) return E_FAIL;
  CComPtr<IMeasurementFacetLocaliserCalibration> calibration;
  hr = facet->QueryInterface(IID_IMeasurementFacetLocaliserCalibration,
                             reinterpret_cast<void**>(&calibration));
  if (FAILED(hr)) return hr;
  CComBSTR xml;
  error.Release();
  hr = calibration->GetLocaliserProperties(&xml, &error);
  if (FAILED(hr)) return hr;

  // A text the document lacks stays unknown: the text members start as the unknown text, the
  // numbers as a fresh set's "not reported" values, and a missing member keeps its start.
  const MString unknown = m_texts[0];
  MArvoDriverProperties driver;
  driver.description = driver.driverVersion = unknown;
  MArvoDeviceProperties device;
  device.displayName = device.serialNo = device.firmware = unknown;
  device.probeName = device.probeType = device.method = unknown;
  try {
    MPropertiesHelper::ReadXML(MString::FromBSTR(xml), driver, &device);
  } catch (const MException& failure) {
    LogDroppedPageError(failure);
    return E_FAIL;
  }
  // Reached only after the whole document has been parsed, so an unreadable one leaves no partial
  // texts.
  FillTexts(driver, device);
  if (m_hWnd) {
    for (std::size_t i = 0; i < kTextIds.size(); ++i) {
      SetDlgItemText(kTextIds[i], static_cast<const TCHAR*>(m_texts[i]));
    }
  }
  m_available = true;
  return S_OK;
}

void cArvoDiagnostics::FillTexts(const MArvoDriverProperties& driver,
                                 const MArvoDeviceProperties& device) {
  m_texts[0] = driver.description;
  m_texts[1] = driver.driverVersion;
  m_texts[2] = device.displayName;
  m_texts[3] = device.serialNo;
  m_texts[4] = device.firmware;
  // With a count of zero or less the entry keeps the unknown text from the reset; the tests below
  // work the same way.
  if (device.numJoints > 0) m_texts[5] = Formatted(_T("%u"), static_cast<unsigned>(device.numJoints));
  m_texts[6] = device.probeName;
  m_texts[7] = device.probeType;
  // Zero counts as reported and shows as "0.0 mm"; a negative or NaN diameter fails the test.
  if (device.probeDiameter >= 0.0) m_texts[8] = Formatted(_T("%.1f mm"), device.probeDiameter);
  if (device.isCalibrated) {
    // A fresh set supplies the date that means "not reported", so the value is not repeated here.
    const MArvoDeviceProperties none;
    m_texts[9] = device.method;
    if (device.date != none.date) m_texts[10] = ArvoCalibrationDateText(device.date);
    if (!std::isnan(device.stdDevError)) m_texts[11] = Formatted(_T("%.4f mm"), device.stdDevError);
    if (!std::isnan(device.condNum)) m_texts[12] = Formatted(_T("%.3f"), device.condNum);
  }
}

void cArvoDiagnostics::ShowChildren(const std::vector<int>& ids, bool invert) {
  VisibilityScan scan{&ids, invert};
  // EnumChildWindows returns only after the last callback, so passing the address of a local is
  // sound.
  EnumChildWindows(m_hWnd, &ShowChild, reinterpret_cast<LPARAM>(&scan));
}
