/*
 * Reaches a scanner through its calibration facet and sends laser settings to it for a page.
 * Initialise must succeed first: it fills the interface pointers that ApplyLaserProfile and
 * ShowLatestTrackingCycle check with IsReady, and Release drops them together. In between, the
 * sink turns the facet's tracking events into messages posted to the page window. The two Detect
 * methods use none of this state; each creates an adjuster, runs it and reads a percentage.
 */
#include "api/KeskDScannerCtrls/stlasersettings.h"

#include "api/KeskDScannerCtrls/ccomkeskdsettings.h"
#include "api/interfaces/quorin2dscanpreviewctrl.h"
#include "framework/controls/moduletext.h"
#include "framework/core/mexception.h"
#include "framework/filers/mfilertagged.h"
#include "framework/filers/mtaggedxmlfiler.h"
#include "platform/com/objbase.h"
#include "platform/oleaut/ccombstr.h"
#include "platform/ui/messages.h"
#include "scanserver/interfaces/scannerservice.h"

namespace {

constexpr UINT kExposureNotCreatedId = 15;
constexpr UINT kExposureNotRunId = 16;
constexpr UINT kLaserPowerNotCreatedId = 17;
constexpr UINT kLaserPowerNotRunId = 18;
constexpr UINT kLaserPowerNoResultId = 19;
constexpr UINT kExposureNoResultId = 20;

const TCHAR kProfileTag[] = _T("Profile");

// Lets the callers chain steps with &&: the first failure writes its text, with the HRESULT
// formatted in, and the remaining steps are skipped. On success the text is left alone.
bool Failed(HRESULT hr, UINT textId, CString* text) {
  if (SUCCEEDED(hr)) return false;
  text->Format(LoadModuleText(textId), static_cast<unsigned>(hr));
  return true;
}

// The scanner service's adjuster of the ProgID, asked for its interface.
template <class Adjuster>
HRESULT CreateAdjuster(const char16_t* progId, REFIID iid, Adjuster** adjuster) {
  CLSID clsid{};
  HRESULT hr = CLSIDFromProgID(progId, &clsid);
  if (FAILED(hr)) return hr;
  return CoCreateInstance(clsid, nullptr, CLSCTX_ALL, iid, reinterpret_cast<void**>(adjuster));
}

}  // namespace

// Posting returns at once, so the facet does not wait while the page fetches and draws the cycle.
// Without a target window the event is dropped and still reported as handled.
HRESULT cScannerCalibrationEventsSink::OnTrackingCycleAvailable() {
  HWND page = m_target.load();
  if (page && !PostMessage(page, kTrackingCycleMessage, 0, 0)) return E_FAIL;
  return S_OK;
}

stLaserSettings::stLaserSettings(stLaserSettingsPage* page) : m_page(page) {
  // CreateInstance hands out an object with a reference count of zero; this AddRef takes the
  // reference that the destructor gives back.
  if (SUCCEEDED(CComObject<cScannerCalibrationEventsSink>::CreateInstance(&m_sink))) m_sink->AddRef();
}

stLaserSettings::~stLaserSettings() {
  // Must come before the sink is let go, because unadvising still uses it.
  Release();
  if (m_sink) m_sink->Release();
}

bool stLaserSettings::IsReady() const {
  return m_facet && m_scannerModule && m_laserPower && m_dlpControl && m_laserProfiles;
}

bool stLaserSettings::Initialise(IUnknown* facet, IQuorinApiError** error) {
  // A ready object keeps its present facet whatever is passed in, so switching to another one
  // needs Release first.
  if (IsReady()) return true;
  if (facet != m_facet) {
    m_facet.Release();
    if (facet) facet->QueryInterface(IID_IMeasurementFacetScannerCalibration, reinterpret_cast<void**>(&m_facet));
  }
  if (!m_facet) return false;
  DeviceState state = DeviceStateDisconnected;
  Channel tracking = ScanningTracking;
  if (!m_page->GetKeskDMeasurementSettings() || FAILED(m_facet->GetState(&state, error)) ||
      state == DeviceStateDisconnected || state == DeviceStateError ||
      FAILED(m_facet->Initialise(1, &tracking, error))) {
    // Nothing but the facet has been taken at this point, so dropping it is enough for a later
    // call to start afresh.
    m_facet.Release();
    return false;
  }
  Advise();
  CComPtr<IUnknown> control, scanner;
  const bool ready =
      SUCCEEDED(m_facet->GetControl(&control, error)) && control &&
      SUCCEEDED(control->QueryInterface(IID_DICoMScannerModuleKeskD, reinterpret_cast<void**>(&m_scannerModule))) &&
      SUCCEEDED(m_scannerModule->GetScanner(&scanner)) && scanner &&
      SUCCEEDED(scanner->QueryInterface(IID_DICoKeskDstsLaserPower, reinterpret_cast<void**>(&m_laserPower))) &&
      SUCCEEDED(scanner->QueryInterface(IID_DICoKeskDstsDLPControl, reinterpret_cast<void**>(&m_dlpControl))) &&
      SUCCEEDED(scanner->QueryInterface(IID_DICoKeskDstsCapture, reinterpret_cast<void**>(&m_capture))) &&
      SUCCEEDED(scanner->QueryInterface(IID_DICoKeskDLaserProfiles, reinterpret_cast<void**>(&m_laserProfiles)));
  // A scanner that lacks one of the interfaces leaves some pointers filled, so everything is
  // undone, including the event connection made above.
  if (!ready) Release();
  return ready;
}

void stLaserSettings::Advise() {
  CComQIPtr<IConnectionPointContainer> container(m_facet);
  CComPtr<IConnectionPoint> point;
  if (!m_sink || !container ||
      FAILED(container->FindConnectionPoint(DIID__IMeasurementFacetScannerCalibrationEvents, &point))) {
    return;
  }
  // The target is set before advising so that the first event already finds its window.
  m_sink->SetTarget(m_page->GetPageWindow());
  m_advised = SUCCEEDED(point->Advise(static_cast<_IMeasurementFacetScannerCalibrationEvents*>(m_sink), &m_cookie));
}

void stLaserSettings::Unadvise() {
  if (!m_advised) return;
  // Clearing the target first stops new messages to the page even if an event arrives while the
  // connection is being ended.
  if (m_sink) m_sink->SetTarget(nullptr);
  CComQIPtr<IConnectionPointContainer> container(m_facet);
  CComPtr<IConnectionPoint> point;
  if (container && SUCCEEDED(container->FindConnectionPoint(DIID__IMeasurementFacetScannerCalibrationEvents, &point))) {
    point->Unadvise(m_cookie);
  }
  m_advised = false;
  m_cookie = 0;
}

void stLaserSettings::Release() {
  // Has to run while the facet is still held, since the connection point is looked up through it.
  Unadvise();
  m_facet.Release();
  m_scannerModule.Release();
  m_laserPower.Release();
  m_dlpControl.Release();
  m_capture.Release();
  m_laserProfiles.Release();
}

// The profile travels as XML: it is written under the "Profile" tag, read into an empty profile
// object made by the scanner, and that object is then applied. False means that one of these steps
// failed or the scanner is not ready.
bool stLaserSettings::ApplyLaserProfile(const MLaserProfileSettings& profile) {
  if (!m_page->GetKeskDMeasurementSettings() || !IsReady()) return false;
  MString text;
  try {
    MOutFilerTaggedXml writer(kSettingsDocumentRoot);
    MFilerTagged filer(nullptr, &writer);
    if (!profile.Write(filer, kProfileTag) || !writer.GetDocument(&text)) return false;
  } catch (const MException&) {
    return false;
  }
  CComPtr<IUnknown> created;
  if (FAILED(m_laserProfiles->CreateLaserProfile(&created)) || !created) return false;
  CComQIPtr<DISerializationBSTR> serialization(created);
  CComBSTR xml;
  // Attach takes over the allocated string, so it is freed on each way out.
  xml.Attach(text.AllocSysString());
  if (!serialization || FAILED(serialization->Read(xml))) return false;
  return SUCCEEDED(m_laserProfiles->ApplyLaserProfile(created));
}

void stLaserSettings::ShowLatestTrackingCycle() {
  if (!m_page->GetKeskDMeasurementSettings() || !IsReady()) return;
  CComPtr<ICycleScanning> cycle;
  CComPtr<IQuorinApiError> error;
  IDispatch* preview = m_page->GetScanPreview();
  if (FAILED(m_facet->RetrieveTrackingCycle(&cycle, &error)) || !cycle || !preview) return;
  VARIANT argument = {};
  argument.vt = VT_UNKNOWN;
  // The variant borrows the pointer without adding a reference; the smart pointer keeps the cycle
  // alive during the call, so the variant must not be cleared.
  argument.punkVal = cycle;
  DISPPARAMS params = {&argument, nullptr, 1, 0};
  preview->Invoke(DISPID_2DScanPreview_SetCycle, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr);
}

// The result starts at 0, and the text is written just when a step fails. Run must succeed before
// the optimal percentage is asked for.
bool stLaserSettings::DetectExposure(double* value, CString* text) {
  *value = 0;
  CComPtr<DIAutoAdjusterExposureTime> adjuster;
  return !Failed(CreateAdjuster(kAutoAdjusterRSWProgId, IID_DIAutoAdjusterExposureTime, &adjuster),
                 kExposureNotCreatedId, text) &&
         !Failed(adjuster->Run(0), kExposureNotRunId, text) &&
         !Failed(adjuster->GetOptimalExposurePercentage(value), kExposureNoResultId, text);
}

// Follows the same three steps as DetectExposure with the intensity adjuster and its own texts.
// The value is meaningful only when true is returned.
bool stLaserSettings::DetectLaserPower(double* value, CString* text) {
  CComPtr<DIAutoAdjusterIntensity> adjuster;
  return !Failed(CreateAdjuster(kAutoAdjusterIntensityProgId, IID_DIAutoAdjusterIntensity, &adjuster),
                 kLaserPowerNotCreatedId, text) &&
         !Failed(adjuster->Run(0), kLaserPowerNotRunId, text) &&
         !Failed(adjuster->GetOptimalLaserPowerPercentage(value), kLaserPowerNoResultId, text);
}
