/*
 * Runs the wizard for qualification with a handheld plate, as the front end of a measurement facet
 * of the API. Events of the facet and the API come in through two relays, which only post window
 * messages; the message handlers then fetch data and draw on the dialog's thread. The facet
 * decides which controls are shown or enabled, and button clicks travel back to it through
 * Activate. OnInitDialog prepares the controls first and then has the facet created, subscribed
 * to, configured and started, in that order. The subscription flags tell the clean-up what has to
 * be undone.
 */
#include "api/QuorinCtrls/cqualificationplatedlg.h"

#include <memory>
#include <string>

#include "api/QuorinCtrls/quorinctrlslog.h"
#include "api/QuorinCtrls/quorinctrlstexts.h"
#include "framework/controls/moduletext.h"
#include "framework/core/tracing.h"
#include "framework/filers/mtaggedxmlfiler.h"
#include "platform/com/atlerror.h"
#include "platform/oleaut/ccombstr.h"
#include "platform/oleaut/ccomvariant.h"
#include "platform/oleaut/recordinfo.h"
#include "platform/registry/registry.h"
#include "platform/ui/commctrl.h"
#include "platform/ui/mfc/afxmodule.h"
#include "platform/ui/sound.h"
#include "platform/ui/window.h"

FLOW_CLASS(CQualificationPlateDlg);

namespace {

// Text resources for DisplayResourceError. kCannotSubscribe serves both event subscriptions, and
// kNoQualificationInterface also covers a failed Configure.
constexpr UINT kNoRecordType = 4, kCannotSubscribe = 78, kNoQualificationInterface = 79;
constexpr UINT kComError = 246;
// The gap, in pixels, that ApplyFillRules leaves between neighbouring controls and at the right
// edge.
constexpr int kRuleMargin = 4;
const char16_t* const kSoundsKey = u"Software\\Quorin\\API\\Sounds";

// Facet control to dialog control; 0 where no dialog control shows it.
constexpr UINT kControlMap[] = {CQualificationPlateDlg::kStart, CQualificationPlateDlg::kBack,
                                CQualificationPlateDlg::kAccept, 0, IDCANCEL,
                                CQualificationPlateDlg::kRetry, CQualificationPlateDlg::kPicture,
                                CQualificationPlateDlg::kPreview, CQualificationPlateDlg::kLinearCoverage,
                                CQualificationPlateDlg::kStepProgress};
// Hint to PNG resource.
constexpr UINT kHintPictures[] = {249, 250, 251, 252, 253, 254, 255, 256, 257};

// The last step percentage reported, kept across wizards.
int g_lastStepPercentage = 0;

// The coverage the facet reports, read on the dialog's thread.
QualificationFovCoverageCell g_fovCells[CQualificationPlateDlg::kCoverageCells];
QualificationLinearCoverageCell g_linearCells[CQualificationPlateDlg::kCoverageCells];

// Returns the default for a null key, a missing value, a type other than REG_SZ or a text that
// does not fit the buffer.
MString RegistryText(HKEY key, const char16_t* name, const char16_t* deflt) {
  char16_t text[260] = {};
  // One character is held back so that the zeroed buffer stays terminated even if the stored value
  // is not: 520 - 2 = 518 bytes, or 259 characters.
  DWORD size = sizeof text - sizeof(char16_t);
  DWORD type = 0;
  if (!key || RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text), &size) != ERROR_SUCCESS ||
      type != REG_SZ) {
    return MString(deflt);
  }
  return MString(text);
}

// Connects sink to the source's connection point for the given event interface. A null source, a
// source without connection points and an unknown event interface all give E_NOINTERFACE. The
// cookie is needed again by Unadvise.
HRESULT Advise(IUnknown* source, REFIID events, IUnknown* sink, DWORD* cookie) {
  CComQIPtr<IConnectionPointContainer> container(source);
  CComPtr<IConnectionPoint> point;
  if (!container || FAILED(container->FindConnectionPoint(events, &point))) return E_NOINTERFACE;
  return point->Advise(sink, cookie);
}

// Counterpart of Advise. The source must still be held when this is called, and a source that no
// longer offers the connection point is passed over silently.
void Unadvise(IUnknown* source, REFIID events, DWORD cookie) {
  CComQIPtr<IConnectionPointContainer> container(source);
  CComPtr<IConnectionPoint> point;
  if (container && SUCCEEDED(container->FindConnectionPoint(events, &point))) point->Unadvise(cookie);
}

// Reads an event argument as a number, where 0 is the first declared one. IDispatch passes
// arguments in reverse order, so with two arguments Arg(params, 0) reads rgvarg[1] and Arg(params,
// 1) reads rgvarg[0]. A missing or unconvertible argument gives 0, which callers cannot tell from
// a real 0.
LONG Arg(DISPPARAMS* params, UINT fromEnd) {
  VARIANT value;
  VariantInit(&value);
  if (!params || fromEnd >= params->cArgs ||
      FAILED(VariantChangeType(&value, &params->rgvarg[params->cArgs - 1 - fromEnd], 0, VT_I4))) {
    return 0;
  }
  return value.lVal;
}

}  // namespace

BEGIN_MESSAGE_MAP(CQualificationPlateDlg, CXTPResizeDialog)
  ON_BN_CLICKED(CQualificationPlateDlg::kStart, &CQualificationPlateDlg::OnBnClickedStart)
  ON_BN_CLICKED(CQualificationPlateDlg::kBack, &CQualificationPlateDlg::OnBnClickedBack)
  ON_BN_CLICKED(CQualificationPlateDlg::kAccept, &CQualificationPlateDlg::OnBnClickedAccept)
  ON_BN_CLICKED(CQualificationPlateDlg::kRetry, &CQualificationPlateDlg::OnBnClickedRetry)
  ON_MESSAGE(CQualificationPlateDlg::UM_USER_MESSAGE, &CQualificationPlateDlg::OnUserMessageMsg)
  ON_MESSAGE(CQualificationPlateDlg::UM_CONTROL_UPDATE, &CQualificationPlateDlg::OnControlUpdateMsg)
  ON_MESSAGE(CQualificationPlateDlg::UM_USER_HINT, &CQualificationPlateDlg::OnUserHintMsg)
  ON_MESSAGE(CQualificationPlateDlg::UM_GLOBAL_PROGRESS, &CQualificationPlateDlg::OnGlobalProgressMsg)
  ON_MESSAGE(CQualificationPlateDlg::UM_FOV_COVERAGE_UPDATE, &CQualificationPlateDlg::OnFovCoverageUpdateMsg)
  ON_MESSAGE(CQualificationPlateDlg::UM_LINEAR_COVERAGE_UPDATE, &CQualificationPlateDlg::OnLinearCoverageUpdateMsg)
  ON_MESSAGE(CQualificationPlateDlg::UM_STEP_PROGRESS, &CQualificationPlateDlg::OnStepProgressMsg)
  ON_MESSAGE(CQualificationPlateDlg::UM_TRACKING_CYCLE_AVAILABLE, &CQualificationPlateDlg::OnTrackingCycleAvailableMsg)
  ON_MESSAGE(CQualificationPlateDlg::UM_QUALIFICATION_FINISHED, &CQualificationPlateDlg::OnQualificationFinishedMsg)
  ON_MESSAGE(CQualificationPlateDlg::UM_VIRTUAL_CONTINUE, &CQualificationPlateDlg::OnVirtualContinue)
  ON_MESSAGE(CQualificationPlateDlg::UM_SPONTANEOUS_ERROR, &CQualificationPlateDlg::HandleSpontaneousError)
  ON_WM_SIZE()
END_MESSAGE_MAP()

CQualificationPlateDlg::CQualificationPlateDlg(IQuorinApi* api, double plateWidth, CWnd* parent)
    : CXTPResizeDialog(IDD, parent),
      m_api(api),
      m_plateWidth(plateWidth),
      m_soundBlip(_T("SoundBlip.wav")),
      m_soundSuccess(_T("SoundSuccess.wav")),
      m_facetEvents(CEventsRelay::Create(
          IID__IMeasurementFacetHandheldPlateQualificationEvents,
          [this](DISPID dispid, DISPPARAMS* params) { OnFacetEvent(dispid, params); })),
      m_apiEvents(CEventsRelay::Create(IID__IQuorinApiEvents, [this](DISPID dispid, DISPPARAMS*) {
        // A spontaneous error ends the wizard; the API's client hears of it itself.
        if (dispid == DISPID_QuorinApi_OnSpontaneousError) PostMessage(UM_SPONTANEOUS_ERROR);
      })) {
  // LoadIcon returns a shared icon, so the dialog does not have to destroy it.
  m_icon = ::LoadIcon(AfxGetResourceHandle(), MAKEINTRESOURCE(kIcon));
}

// The relays' handlers capture this, so they are detached before anything else is taken down. The
// connections are undone next, while m_facet and m_api are still held, because Unadvise has to
// query them. Only then are the pointers released.
CQualificationPlateDlg::~CQualificationPlateDlg() {
  m_facetEvents->Detach();
  m_apiEvents->Detach();
  Unsubscribe();
  if (m_apiSubscribed) Unadvise(m_api, IID__IQuorinApiEvents, m_apiCookie);
  m_facet.Release();
  m_api.Release();
  // A null sound stops whatever Play started asynchronously and is still running.
  if (m_soundsEnabled) PlaySoundW(nullptr, nullptr, 0);
}

// Translates each facet event into one posted message and touches no control itself. Numbers
// travel in WPARAM and LPARAM. The coverage and tracking events carry no data along; their
// handlers ask the facet for it later.
void CQualificationPlateDlg::OnFacetEvent(DISPID dispid, DISPPARAMS* params) {
  FLOW_METHOD_VALUES(CQualificationPlateDlg, "OnFacetEvent", dispid, 0, this);
  switch (dispid) {
    case DISPID_Plate_OnUserMessage: {
      // The text is copied: the facet's thread never waits for the dialog.
      auto text = std::make_unique<MString>();
      // The text is the first of two arguments and therefore sits at index 1. If the arguments
      // look different, an empty text is posted.
      if (params && params->cArgs == 2 && params->rgvarg[1].vt == VT_BSTR) {
        *text = MString::FromBSTR(params->rgvarg[1].bstrVal);
      }
      // A successful post hands the string over to OnUserMessageMsg, which deletes it. If the post
      // fails, the unique_ptr keeps the string and frees it here.
      if (PostMessage(UM_USER_MESSAGE, reinterpret_cast<WPARAM>(text.get()), Arg(params, 1))) text.release();
      break;
    }
    case DISPID_Plate_OnControlUpdate:
      if (m_hWnd) PostMessage(UM_CONTROL_UPDATE, Arg(params, 0), Arg(params, 1));
      break;
    case DISPID_Plate_OnUserHint:
      PostMessage(UM_USER_HINT, Arg(params, 0));
      break;
    case DISPID_Plate_OnGlobalProgress:
      PostMessage(UM_GLOBAL_PROGRESS, Arg(params, 0), Arg(params, 1));
      break;
    case DISPID_Plate_OnFovCoverageUpdate:
      PostMessage(UM_FOV_COVERAGE_UPDATE);
      break;
    case DISPID_Plate_OnLinearCoverageUpdate:
      PostMessage(UM_LINEAR_COVERAGE_UPDATE);
      break;
    case DISPID_Plate_OnStepProgress:
      PostMessage(UM_STEP_PROGRESS, Arg(params, 0));
      break;
    case DISPID_Plate_OnTrackingCycleAvailable:
      if (m_hWnd) PostMessage(UM_TRACKING_CYCLE_AVAILABLE);
      break;
    case DISPID_Plate_OnQualificationFinished:
      PostMessage(UM_QUALIFICATION_FINISHED);
      break;
    default:
      break;
  }
}

BOOL CQualificationPlateDlg::OnInitDialog() {
  FLOW_METHOD(CQualificationPlateDlg, "OnInitDialog");
  CXTPResizeDialog::OnInitDialog();
  // The two pairs are the shares of the dialog's growth by which a control's top left and bottom
  // right corners move. If the dialog grows by 200 x 100, the picture's top left corner moves by
  // (0, 30) and its bottom right corner by (100, 100).
  SetResize(kOverallProgress, {0, 0}, {1, 0});
  SetResize(kPicture, {0, 0.3}, {0.5, 1});
  SetResize(kStepProgress, {0, 1}, {0.5, 1});
  SetResize(kRetry, {0, 1}, {0, 1});
  for (UINT id : {kBack, kStart, kAccept}) SetResize(id, {0.25, 1}, {0.25, 1});
  SetResize(IDCANCEL, {0.5, 1}, {0.5, 1});
  SetResize(kLinearCoverage, {0.5, 0}, {0.5, 1});
  m_userMessage.SubclassDlgItem(kUserMessage, this);
  m_linearCoverage.SubclassDlgItem(kLinearCoverage, this);
  m_picture.SubclassDlgItem(kPicture, this);
  // The preview has to be attached before Initialise runs, because Initialise already sends
  // control updates that reach m_preview.
  m_preview.Attach(platform::olectl::FindTemplateSite(::GetDlgItem(m_hWnd, kPreview)));
  ::ShowWindow(::GetDlgItem(m_hWnd, kBack), SW_HIDE);
  ::ShowWindow(::GetDlgItem(m_hWnd, kAccept), SW_HIDE);
  m_picture.SetBitmap(nullptr);
  ::InvalidateRect(m_picture.m_hWnd, nullptr, TRUE);
  SetIcon(m_icon, TRUE);
  SetIcon(m_icon, FALSE);
  // The step bar keeps this range, as it shows percentages. The overall bar gets a new upper limit
  // with each global progress message.
  for (UINT bar : {kOverallProgress, kStepProgress}) {
    ::SendDlgItemMessage(m_hWnd, bar, PBM_SETRANGE, 0, MAKELPARAM(0, 100));
    ::SendDlgItemMessage(m_hWnd, bar, PBM_SETPOS, 0, 0);
  }
  // Initialise has already told the user what failed, so the dialog only closes.
  if (!Initialise()) {
    EndDialog(IDCANCEL);
    return FALSE;
  }
  ::ShowWindow(m_hWnd, SW_SHOWMAXIMIZED);
  return TRUE;
}

// Each failing step shows its own message and returns false. What was subscribed up to then is
// left in place, and the destructor undoes it by the two flags.
bool CQualificationPlateDlg::Initialise() {
  // The record description of Position2D is needed later by DrawFovCoverage, which passes polygon
  // corners as a SAFEARRAY of records.
  HRESULT hr = GetRecordInfoFromGuids(LIBID_QuorinApi, 1, 0, 0x0409, RECORDID_Position2D, &m_position2D);
  if (FAILED(hr)) {
    DisplayResourceError(kNoRecordType, hr);
    return false;
  }
  if (FAILED(hr = Advise(m_api, IID__IQuorinApiEvents, m_apiEvents, &m_apiCookie))) {
    DisplayResourceError(kCannotSubscribe, hr);
    return false;
  }
  m_apiSubscribed = true;
  CComPtr<IUnknown> facet;
  CComPtr<IQuorinApiError> error;
  hr = m_api->CreateMeasurementFacet(IID_IMeasurementFacetHandheldPlateQualification, &facet, &error);
  if (FAILED(hr)) {
    DisplayError(hr, error, 0);
    return false;
  }
  if (FAILED(hr = facet->QueryInterface(IID_IMeasurementFacetHandheldPlateQualification,
                                        reinterpret_cast<void**>(&m_facet.p)))) {
    DisplayResourceError(kNoQualificationInterface, hr);
    return false;
  }
  // Subscribing comes before Configure and the facet's own Initialise, so that events raised by
  // those calls already reach the dialog.
  if (FAILED(hr = Advise(m_facet, IID__IMeasurementFacetHandheldPlateQualificationEvents, m_facetEvents,
                         &m_facetCookie))) {
    DisplayResourceError(kCannotSubscribe, hr);
    return false;
  }
  m_facetSubscribed = true;
  if (!Configure()) return false;
  // Starts with every facet control hidden, using the same handler as the facet's events. From
  // then on the facet's updates decide what appears.
  for (LONG control = 0; control < static_cast<LONG>(std::size(kControlMap)); ++control) {
    OnControlUpdateMsg(static_cast<WPARAM>(control), QualificationControlStateHidden);
  }
  Channel channel = ScanningTracking;
  // The pointer is emptied before its address is passed again, since the callee overwrites it
  // without releasing the old object.
  error.Release();
  if (FAILED(hr = m_facet->Initialise(1, &channel, &error))) {
    DisplayError(hr, error, 0);
    return false;
  }
  ReadSoundSettings();
  return true;
}

// Hands the plate width to the facet as a small XML document with the tag Settings. The width is
// written just as the constructor received it.
bool CQualificationPlateDlg::Configure() {
  CComQIPtr<IMeasurementFacetConfiguration> configuration(m_facet);
  // Stays in force when the facet has no configuration interface, so that case is reported in the
  // same way as a refused configuration.
  HRESULT hr = E_NOINTERFACE;
  if (configuration) {
    MOutFilerTaggedXml settings(_T("Settings"));
    MString text;
    settings.WriteDouble(_T("PlateWidth"), m_plateWidth);
    settings.GetDocument(&text);
    CComBSTR xml(static_cast<const TCHAR*>(text));
    CComPtr<IQuorinApiError> error;
    hr = configuration->Configure(xml, &error);
  }
  if (FAILED(hr)) DisplayResourceError(kNoQualificationInterface, hr);
  return SUCCEEDED(hr);
}

void CQualificationPlateDlg::ReadSoundSettings() {
  HKEY key = nullptr;
  // KEY_WOW64_32KEY selects the 32-bit registry view, whatever the bitness of the process.
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSoundsKey, 0, KEY_READ | KEY_WOW64_32KEY, &key) != ERROR_SUCCESS) {
    // With a null key the reads below fall back to the default file names, and m_soundsEnabled
    // keeps its value.
    key = nullptr;
  }
  DWORD enabled = 1, size = sizeof enabled, type = 0;
  // Only a REG_DWORD counts: 0 turns the sounds off and any other number turns them on.
  if (key && RegQueryValueExW(key, u"QualificationSound", nullptr, &type, reinterpret_cast<BYTE*>(&enabled),
                              &size) == ERROR_SUCCESS && type == REG_DWORD) {
    m_soundsEnabled = enabled != 0;
  }
  m_soundBlip = RegistryText(key, u"SoundBlip", u"SoundBlip.wav");
  m_soundSuccess = RegistryText(key, u"SoundSuccess", u"SoundSuccess.wav");
  if (key) RegCloseKey(key);
}

// Returns at once while the sound plays on. SND_NODEFAULT keeps a missing file silent instead of
// playing the system's default sound.
void CQualificationPlateDlg::Play(const MString& sound) const {
  // The path is a value of the call, never part of a command.
  if (m_soundsEnabled) PlaySoundW(sound, nullptr, SND_FILENAME | SND_ASYNC | SND_NODEFAULT);
}

LRESULT CQualificationPlateDlg::OnUserMessageMsg(WPARAM text, LPARAM) {
  // Takes over the string released by OnFacetEvent and frees it on return.
  const std::unique_ptr<MString> message(reinterpret_cast<MString*>(text));
  m_userMessage.SetWindowText(*message);
  ::RedrawWindow(m_userMessage.m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
  return 0;
}

// Applies a state reported by the facet. Two controls are special cases, the others go through
// kControlMap, and numbers beyond the table change no control.
LRESULT CQualificationPlateDlg::OnControlUpdateMsg(WPARAM control, LPARAM state) {
  if (control == QualificationControlFovCoverage) {
    try {
      // The polygons are shown only in the enabled state; disabled hides them just as hidden does.
      m_preview.SetDisplayUserPolygons(state == QualificationControlStateEnabled);
    } catch (const COleDispatchException&) {
      // The preview refused the call; the next one is tried.
    }
  } else if (control == QualificationControlContinueButton) {
    // Continue has no button to click. Being enabled is taken as the click itself, and it is
    // posted so that this update ends before OnVirtualContinue calls the facet.
    if (state == QualificationControlStateEnabled) PostMessage(UM_VIRTUAL_CONTINUE);
  } else if (control < std::size(kControlMap)) {
    const HWND window = ::GetDlgItem(m_hWnd, kControlMap[control]);
    ::ShowWindow(window, state == QualificationControlStateHidden ? SW_HIDE : SW_SHOW);
    // A hidden control keeps its enabled state, while a disabled one is shown greyed.
    if (state != QualificationControlStateHidden) {
      ::EnableWindow(window, state == QualificationControlStateEnabled);
    }
  }
  // Hiding or showing the picture or the linear coverage frees or takes space that their
  // neighbours fill.
  ApplyFillRules();
  return 0;
}

// Shows the picture for a hint. The table has nine entries, so hint 9 or a negative one, which
// becomes a huge WPARAM, loads nothing and leaves the picture with an empty bitmap object.
LRESULT CQualificationPlateDlg::OnUserHintMsg(WPARAM hint, LPARAM) {
  auto bitmap = std::make_unique<CGdiPlusBitmapResource>();
  if (hint < std::size(kHintPictures)) {
    bitmap->Load(kHintPictures[hint], _T("PNG"), AfxGetResourceHandle());
  }
  m_picture.SetBitmap(std::move(bitmap));
  ::InvalidateRect(m_picture.m_hWnd, nullptr, TRUE);
  return 0;
}

// The step count becomes the bar's upper limit, so step 3 of 12 fills a quarter. The limit is cut
// to 16 bits by the message format.
LRESULT CQualificationPlateDlg::OnGlobalProgressMsg(WPARAM step, LPARAM total) {
  ::SendDlgItemMessage(m_hWnd, kOverallProgress, PBM_SETRANGE, 0, MAKELPARAM(0, static_cast<WORD>(total)));
  ::SendDlgItemMessage(m_hWnd, kOverallProgress, PBM_SETPOS, step, 0);
  return 0;
}

LRESULT CQualificationPlateDlg::OnStepProgressMsg(WPARAM percentage, LPARAM) {
  const int p = static_cast<int>(percentage);
  // Sounds only on a new high since the last 0. From a mark of 0, the sequence 10, 20, 15, 20, 30
  // sounds at 10, 20 and 30; the 15 moves the bar back but leaves the mark at 20.
  if (p > g_lastStepPercentage) {
    Play(m_soundBlip);
    g_lastStepPercentage = p;
  } else if (p == 0) {
    g_lastStepPercentage = 0;
  }
  ::SendDlgItemMessage(m_hWnd, kStepProgress, PBM_SETPOS, percentage, 0);
  return 0;
}

LRESULT CQualificationPlateDlg::OnFovCoverageUpdateMsg(WPARAM, LPARAM) {
  ULONG length = 0, required = 0;
  // Reads the coverage as it is now, not as it was when the event was raised. The facet writes at
  // most kCoverageCells cells and returns their number in length.
  if (m_facet && SUCCEEDED(m_facet->GetFovCoverage(kCoverageCells, &length, g_fovCells, &required))) {
    DrawFovCoverage(static_cast<int>(length), g_fovCells);
  }
  return 0;
}

LRESULT CQualificationPlateDlg::OnLinearCoverageUpdateMsg(WPARAM, LPARAM) {
  ULONG length = 0, required = 0;
  if (m_facet && SUCCEEDED(m_facet->GetLinearCoverage(kCoverageCells, &length, g_linearCells, &required))) {
    DrawLinearCoverage(static_cast<int>(length), g_linearCells);
  }
  return 0;
}

// Rebuilds the coverage picture from scratch: the polygons of the previous update are deleted by
// their ids, then one polygon is created per cell.
void CQualificationPlateDlg::DrawFovCoverage(int count, const QualificationFovCoverageCell* cells) {
  // Each call is caught, so one refused id never leaves the list stale.
  for (LONG id : m_polygonIds) {
    try {
      m_preview.DeletePolygon(id);
    } catch (const COleDispatchException&) {
      // The preview refused the call; the next one is tried.
    }
  }
  m_polygonIds.clear();
  for (int i = 0; i < count; ++i) {
    const QualificationFovCoverageCell& cell = cells[i];
    try {
      const LONG id = m_preview.CreatePolygon();
      // Recorded right after creation, so the next update deletes this polygon even if one of the
      // following calls throws.
      m_polygonIds.push_back(id);
      m_preview.SetPolygonBorderColor(id, 192, 192, 192);
      // The covered share becomes the green level: 0.5 gives 127 and 1.0 gives 255. A cell with no
      // coverage is drawn as an outline only.
      m_preview.SetPolygonFillColor(id, 0, static_cast<BYTE>(static_cast<int>(cell.covered * 255.0f) & 0xFF), 0);
      m_preview.SetPolygonFilled(id, cell.covered > 0.0f);
      CComVariant corners;
      corners.parray = SafeArrayCreateVectorEx(VT_RECORD, 0, 4, m_position2D);
      if (!corners.parray) continue;
      // The type is set only once the array exists. From here on the variant owns the array and
      // destroys it on every way out of this round, including continue and an exception.
      corners.vt = VT_ARRAY | VT_RECORD;
      Position2D* points = nullptr;
      if (FAILED(SafeArrayAccessData(corners.parray, reinterpret_cast<void**>(&points)))) continue;
      points[0] = {cell.x1, cell.y1};
      points[1] = {cell.x2, cell.y2};
      points[2] = {cell.x3, cell.y3};
      points[3] = {cell.x4, cell.y4};
      // The lock must be given back before the array is passed on, because a locked SAFEARRAY
      // cannot be destroyed.
      SafeArrayUnaccessData(corners.parray);
      m_preview.SetPolygonPoints(id, corners, true);
    } catch (const COleDispatchException&) {
      // The preview refused the call; the next one is tried.
    }
  }
  if (const COleControlSite* site = m_preview.GetSite()) {
    ::RedrawWindow(site->GetControlHwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
  }
}

void CQualificationPlateDlg::DrawLinearCoverage(int count, const QualificationLinearCoverageCell* cells) {
  m_linearCoverage.SetCells(count, cells);
  ::RedrawWindow(m_linearCoverage.m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

LRESULT CQualificationPlateDlg::OnTrackingCycleAvailableMsg(WPARAM, LPARAM) {
  if (!m_facet) return 0;
  CComPtr<ICycleScanning> cycle;
  CComPtr<IQuorinApiError> error;
  // Success may still come without a cycle, so both are checked. A failure shows no message, and
  // the preview keeps what it has.
  if (SUCCEEDED(m_facet->RetrieveTrackingCycle(&cycle, &error)) && cycle) {
    try {
      m_preview.SetCycle(cycle);
    } catch (const COleDispatchException&) {
      // The preview refused the call; the next one is tried.
    }
  }
  return 0;
}

// Posted by OnControlUpdateMsg when Continue becomes enabled; answers the facet as if the user had
// clicked.
LRESULT CQualificationPlateDlg::OnVirtualContinue(WPARAM, LPARAM) {
  Play(m_soundSuccess);
  Activate(QualificationControlContinueButton);
  return 0;
}

// Switches the facet off, then ends the subscription and closes. A failing Disable is shown but
// does not keep the dialog open. The result is IDCANCEL, as on every other way out, so the caller
// cannot tell a finished run from a cancelled one by it.
LRESULT CQualificationPlateDlg::OnQualificationFinishedMsg(WPARAM, LPARAM) {
  CComPtr<IQuorinApiError> error;
  const HRESULT hr = m_facet ? m_facet->Disable(&error) : S_OK;
  if (FAILED(hr)) DisplayError(hr, error, 0);
  Unsubscribe();
  EndDialog(IDCANCEL);
  return 0;
}

// Closes without calling the facet; its subscription is left to the destructor.
LRESULT CQualificationPlateDlg::HandleSpontaneousError(WPARAM, LPARAM) {
  EndDialog(IDCANCEL);
  return 0;
}

// The flag makes a second call do nothing, which matters because both the finished handler and the
// destructor come here.
void CQualificationPlateDlg::Unsubscribe() {
  if (!m_facetSubscribed) return;
  Unadvise(m_facet, IID__IMeasurementFacetHandheldPlateQualificationEvents, m_facetCookie);
  m_facetSubscribed = false;
}

void CQualificationPlateDlg::OnBnClickedStart() { Activate(QualificationControlStartButton); }
void CQualificationPlateDlg::OnBnClickedBack() { Activate(QualificationControlBackButton); }
void CQualificationPlateDlg::OnBnClickedAccept() { Activate(QualificationControlAcceptButton); }
void CQualificationPlateDlg::OnBnClickedRetry() { Activate(QualificationControlRetryButton); }
// Cancel, Escape and the close box do not end the dialog directly. The facet is told, and the
// dialog stays open until a message such as the finished one closes it. Without a facet nobody
// could answer, so it closes at once.
void CQualificationPlateDlg::OnCancel() {
  if (!m_facet) {
    EndDialog(IDCANCEL);
    return;
  }
  Activate(QualificationControlCancelButton);
}

// Needs m_facet to be set. A refused activation leads to the retry loop of HandleFacetError.
void CQualificationPlateDlg::Activate(QualificationControl control) {
  FLOW_METHOD_VALUES(CQualificationPlateDlg, "Activate", control, 0, this);
  CComPtr<IQuorinApiError> error;
  const HRESULT hr = m_facet->OnControlActivated(control, &error);
  if (FAILED(hr)) HandleFacetError(hr, error);
}

// Offers Retry until the facet starts or the user gives up, which closes the dialog. Retry
// initialises the facet again; it does not repeat the activation that failed. Each new failure
// replaces the error shown in the next round.
void CQualificationPlateDlg::HandleFacetError(HRESULT hr, IQuorinApiError* error) {
  CComPtr<IQuorinApiError> current(error);
  for (;;) {
    if (DisplayError(hr, current, MB_RETRYCANCEL) != IDRETRY) {
      EndDialog(IDCANCEL);
      return;
    }
    current.Release();
    Channel channel = ScanningTracking;
    hr = m_facet->Initialise(1, &channel, &current);
    if (SUCCEEDED(hr)) return;
  }
}

// Only E_FAIL is taken to come with an API error object. Any other code gets the system's text and
// returns IDCANCEL, so HandleFacetError offers no retry for it. The flags choose the buttons, and
// 0 means just OK.
int CQualificationPlateDlg::DisplayError(HRESULT hr, IQuorinApiError* error, UINT extraFlags) {
  if (hr != E_FAIL) {
    DisplayResourceError(kComError, hr);
    return IDCANCEL;
  }
  CComBSTR message, details;
  if (error) error->GetDetails(&message, &details);
  const MString text = MString::FromBSTR(message);
  // The detailed codes go to the log only; the user sees the message alone.
  ControlsLog(MLogError, _T("DisplayError()"),
              text + _T("\nError codes:\n") + MString::FromBSTR(details));
  return ::MessageBox(m_hWnd, text, ModuleText(57344), extraFlags | MB_ICONERROR);
}

void CQualificationPlateDlg::DisplayResourceError(UINT id, HRESULT hr) {
  std::u16string system = platform::HResultMessage(hr);
  // System messages usually end with a line break, which would tear the sentence the detail is
  // inserted into.
  while (!system.empty() && (system.back() == u'\r' || system.back() == u'\n' || system.back() == u' ')) {
    system.pop_back();
  }
  MString detail(system.c_str());
  // Without a system text the code itself is shown, padded to eight hex digits.
  if (detail.IsEmpty()) detail.Format(_T("0x%08lX"), static_cast<unsigned long>(hr));
  ::MessageBox(m_hWnd, Formatted(id, detail), ModuleText(57344), MB_OK | MB_ICONERROR);
}

void CQualificationPlateDlg::OnSize(UINT type, int cx, int cy) {
  // The base class moves the controls by their shares first; the fill rules then correct that
  // result, so the order matters.
  CXTPResizeDialog::OnSize(type, cx, cy);
  ApplyFillRules();
}

// Lets two controls fill the space of a hidden neighbour. It runs after each resize and each
// control update, and it skips a pair whose windows do not exist yet.
void CQualificationPlateDlg::ApplyFillRules() {
  const auto place = [this](UINT id) {
    RECT rect{};
    ::GetWindowRect(::GetDlgItem(m_hWnd, id), &rect);
    // Child windows are placed in client coordinates, while GetWindowRect gives screen
    // coordinates.
    ScreenToClient(&rect);
    return rect;
  };
  const HWND message = ::GetDlgItem(m_hWnd, kUserMessage), picture = ::GetDlgItem(m_hWnd, kPicture);
  if (message && picture) {
    RECT target = place(kUserMessage);
    const RECT neighbour = place(kPicture);
    // With the picture at 120 to 300, the message ends at 116 while the picture is visible and at
    // 300 while it is hidden. IsWindowVisible also takes the parents into account, so before the
    // dialog is shown the picture counts as hidden.
    target.bottom = ::IsWindowVisible(picture) ? neighbour.top - kRuleMargin : neighbour.bottom;
    target.right = neighbour.right;
    ::SetWindowPos(message, nullptr, target.left, target.top, target.right - target.left,
                   target.bottom - target.top, SWP_NOZORDER | SWP_NOACTIVATE);
    ::InvalidateRect(message, nullptr, TRUE);
  }
  const HWND preview = ::GetDlgItem(m_hWnd, kPreview), bar = ::GetDlgItem(m_hWnd, kLinearCoverage);
  if (preview && bar) {
    RECT client{};
    ::GetClientRect(m_hWnd, &client);
    const RECT neighbour = place(kLinearCoverage);
    // With the linear coverage at 400 to 440, the preview starts at 444, or at 400 when the
    // coverage is hidden.
    RECT target{::IsWindowVisible(bar) ? neighbour.right + kRuleMargin : neighbour.left, neighbour.top,
                client.right - kRuleMargin, neighbour.bottom};
    // A hosted control is resized through its site, so that the control learns its new rectangle.
    // Without a site only the placeholder window is moved.
    if (COleControlSite* site = m_preview.GetSite()) {
      site->Resize(target);
      ::RedrawWindow(preview, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    } else {
      ::SetWindowPos(preview, nullptr, target.left, target.top, target.right - target.left,
                     target.bottom - target.top, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    ::InvalidateRect(preview, nullptr, TRUE);
  }
}
