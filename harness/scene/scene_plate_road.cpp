// The plate qualification on the whole road.
#include "harness/scene/scene_plate_road.h"

#include <cmath>
#include <filesystem>
#include <thread>
#include <utility>

#include "platform/chars/utf.h"
#include "platform/com/objbase.h"
#include "platform/oleaut/ccombstr.h"

namespace scene {
namespace {

// Runs a plate qualification from the client's side, with simulated devices and the facet created
// through the API. PlateRoad presses the arm's button and activates the facet's controls,
// PlateStepPaths turns the arm's clock into joint angles for the selected step, and PlateEvents
// records what the facet reports so that PlateRoad can wait for it. The calls go Start, Connect,
// OpenFacet, Qualify, Accept. Each wait compares a running total with one read before the action
// that should raise it, so an event that arrives early still counts and an old one does not.
constexpr int kVelocityStep = 8;
constexpr double kBound = 10;  // seconds, of each wait for the facet or the road
// Seconds from the device's measuring to the step's motion: the first stripes see it still.
constexpr double kMotionLead = 0.3;
// Longer than the localiser driver's double-click time.
constexpr auto kPressGap = std::chrono::milliseconds(400);

bool Fail(std::string* reason, std::string text) {
  if (reason) *reason = std::move(text);
  return false;
}

// Taking the length from SysStringLen keeps characters after an embedded null; a null BSTR becomes
// an empty string.
std::string Utf8(BSTR text) {
  return text ? platform::Utf16ToUtf8(std::u16string(text, SysStringLen(text))) : std::string();
}

// The step's coverage cells, as the client shows them.
std::string Coverage(IMeasurementFacetHandheldPlateQualification* facet) {
  // At most 16 cells of each kind are asked for. The counts start at 0, so a call that leaves its
  // count alone adds no cells to the text.
  QualificationFovCoverageCell fov[16];
  QualificationLinearCoverageCell linear[16];
  ULONG fovCount = 0, linearCount = 0;
  facet->GetFovCoverage(16, &fovCount, fov, nullptr);
  facet->GetLinearCoverage(16, &linearCount, linear, nullptr);
  std::string text = "field of view covered";
  for (ULONG i = 0; i < fovCount; ++i) text += " " + std::to_string(fov[i].covered);
  text += ", along the plate";
  for (ULONG i = 0; i < linearCount; ++i) text += " " + std::to_string(linear[i].covered);
  return text;
}

}  // namespace

// The index in both vectors is the step number. They are filled only here, which is why At can
// read them after it has released the lock.
PlateStepPaths::PlateStepPaths(const PlateScene& plate) {
  for (int step = 0; step < PlateScene::kSteps; ++step) {
    m_paths.push_back(plate.Path(step));
    m_durations.push_back(plate.Duration(step));
  }
}

void PlateStepPaths::Select(int step) {
  std::lock_guard lock(m_lock);
  m_step = step;
  // With a start this far ahead, At gets a hugely negative time that passes its folding unchanged,
  // and the arm keeps the start pose until Begin sets a real start.
  m_start = 1e30;
}

void PlateStepPaths::Begin(double start) {
  std::lock_guard lock(m_lock);
  m_start = start;
}

arvosim::JointAngles PlateStepPaths::At(double seconds) const {
  int step = 0;
  double t = 0;
  {
    std::lock_guard lock(m_lock);
    step = m_step;
    t = seconds - m_start;
  }
  const double duration = m_durations[step];
  if (step == kVelocityStep && t > 0) {
    // The pass starts over instead of reversing: with a duration of 4 s, t = 9 gives 1. The t > 0
    // test matters because fmod keeps the sign and would fold the huge negative time of a held
    // step into the range just below 0.
    t = std::fmod(t, duration);
  } else if (t > duration) {
    // Back and forth over the step, as a user goes on until the field of view is covered.
    t = std::fmod(t, 2 * duration);
    // With a duration of 4 s, t = 6 is on the way back and gives 8 - 6 = 2, while t = 9 has folded
    // to 1 and moves forward again.
    if (t > duration) t = 2 * duration - t;
  }
  return m_paths[step]->At(t);
}

HRESULT PlateEvents::Invoke(DISPID dispid, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*,
                            EXCEPINFO*, UINT*) {
  // The arguments in declaration order.
  std::vector<LONG> values;
  std::string text;
  // IDispatch passes arguments last first, so the loop runs from the highest index down: for a
  // control update rgvarg[1] is the control and rgvarg[0] the state, and values ends as {control,
  // state}.
  for (UINT i = params->cArgs; i-- > 0;) {
    const VARIANT& argument = params->rgvarg[i];
    if (argument.vt == VT_I4) values.push_back(argument.lVal);
    if (argument.vt == VT_BSTR) text = Utf8(argument.bstrVal);
  }
  std::lock_guard lock(m_lock);
  switch (dispid) {
    case DISPID_Plate_OnUserMessage:
      // A type of -1 marks a message that came without a VT_I4 argument.
      m_messages.push_back({text, values.empty() ? -1 : values[0]});
      break;
    case DISPID_Plate_OnControlUpdate:
      if (values.size() == 2) m_updates.emplace_back(values[0], values[1]);
      break;
    case DISPID_Plate_OnUserHint:
      if (!values.empty()) m_hints.push_back(values[0]);
      break;
    case DISPID_Plate_OnQualificationFinished:
      ++m_finished;
      break;
    default:
      // Other events change nothing a waiter looks at, so they return without waking one.
      return S_OK;
  }
  m_changed.notify_all();
  return S_OK;
}

std::vector<PlateEvents::Message> PlateEvents::Messages() {
  std::lock_guard lock(m_lock);
  return m_messages;
}

PlateEvents::Message PlateEvents::LastMessage() {
  std::lock_guard lock(m_lock);
  return m_messages.empty() ? Message{} : m_messages.back();
}

// The caller holds m_lock, which is not recursive; Wait's predicates run with it held and so must
// use this rather than Updates. It counts the whole history: enabled, disabled, enabled gives 2
// for enabled.
int PlateEvents::UpdatesLocked(LONG control, LONG state) const {
  int n = 0;
  for (const auto& [c, s] : m_updates) n += c == control && s == state;
  return n;
}

int PlateEvents::Updates(LONG control, LONG state) {
  std::lock_guard lock(m_lock);
  return UpdatesLocked(control, state);
}

std::vector<LONG> PlateEvents::Hints() {
  std::lock_guard lock(m_lock);
  return m_hints;
}

int PlateEvents::Finished() {
  std::lock_guard lock(m_lock);
  return m_finished;
}

// The predicate is tested before the first sleep, so an event already recorded returns true at
// once; false means the time ran out with the predicate still unmet.
template <class Done>
bool PlateEvents::Wait(Done done, double seconds) {
  std::unique_lock lock(m_lock);
  return m_changed.wait_for(lock, std::chrono::duration<double>(seconds), done);
}

bool PlateEvents::WaitForUpdates(LONG control, LONG state, int n, double seconds) {
  return Wait([&] { return UpdatesLocked(control, state) >= n; }, seconds);
}

bool PlateEvents::WaitForHints(std::size_t n, double seconds) {
  return Wait([&] { return m_hints.size() >= n; }, seconds);
}

bool PlateEvents::WaitForFinished(int n, double seconds) {
  return Wait([&] { return m_finished >= n; }, seconds);
}

// The member order matters: m_paths is built from m_plate, and m_scan from both. The scene shares
// the m_paths object, so a later Select or Begin moves the arm that is already playing it.
PlateRoad::PlateRoad(double imagesPerSecond, double width)
    : m_plate(width),
      m_paths(std::make_shared<PlateStepPaths>(m_plate)),
      m_scan(std::make_shared<Scene>(m_plate.scene().WithPath(m_paths)), imagesPerSecond) {
  // CreateInstance hands out an object with no reference counted yet; assigning it to m_events
  // takes the first one and makes this road its owner.
  CComObject<PlateEvents>* made = nullptr;
  CComObject<PlateEvents>::CreateInstance(&made);
  m_events = made;
}

PlateRoad::~PlateRoad() { Stop(); }

bool PlateRoad::Start(const Deliverables& deliverables, const std::string& scanRuntime,
                      std::string* reason) {
  if (!RegisterDeliverable(scanRuntime)) return Fail(reason, "cannot register " + scanRuntime);
  if (!m_scan.Start(deliverables, reason)) return false;
  std::error_code error;
  // With the error_code overload a folder that cannot be opened gives an empty range instead of an
  // exception, and the check after the loop reports it.
  for (const auto& entry :
       std::filesystem::directory_iterator(m_scan.road().persistenceFolder(), error)) {
    const std::filesystem::path& path = entry.path();
    if (path.extension() == ".qlf" || path.extension() == ".svc") {
      std::filesystem::remove(path, error);
    }
  }
  if (error) return Fail(reason, "cannot remove the road's qualification files");
  return true;
}

void PlateRoad::Stop() { m_scan.Stop(); }

bool PlateRoad::Connect(std::string* reason) {
  CComPtr<IProfile> profile = m_scan.Profile(reason);
  return profile && m_scan.Connect(profile, reason);
}

PlateRoad::Facet PlateRoad::OpenFacet(std::string* reason) {
  CComPtr<IUnknown> made;
  CComPtr<IQuorinApiError> error;
  if (m_scan.api()->CreateMeasurementFacet(IID_IMeasurementFacetHandheldPlateQualification,
                                           &made, &error) != S_OK) {
    Fail(reason, "CreateMeasurementFacet: " + ErrorText(error));
    return nullptr;
  }
  Facet facet;
  facet = CComQIPtr<IMeasurementFacetHandheldPlateQualification>(made);
  CComQIPtr<IMeasurementFacetConfiguration> configuration(made);
  CComQIPtr<IConnectionPointContainer> container(made);
  CComPtr<IConnectionPoint> point;
  DWORD cookie = 0;
  // The sink is advised before Configure and Initialise, so that events raised during those calls
  // are recorded too.
  if (!facet || !configuration || !container ||
      container->FindConnectionPoint(DIID__IMeasurementFacetHandheldPlateQualificationEvents,
                                     &point) != S_OK ||
      point->Advise(m_events->GetUnknown(), &cookie) != S_OK) {
    Fail(reason, "the facet is no plate qualification facet with events");
    return nullptr;
  }
  const std::string settings = "<Settings><PlateWidth type=\"float\">" +
                               std::to_string(m_plate.plate().width()) +
                               "</PlateWidth></Settings>";
  // The pointer is reused as an out parameter, so whatever it holds is released first; otherwise
  // that reference would be overwritten and lost.
  error.Release();
  if (configuration->Configure(CComBSTR(platform::Utf8ToUtf16(settings).c_str()), &error) !=
      S_OK) {
    Fail(reason, "Configure: " + ErrorText(error));
    return nullptr;
  }
  error.Release();
  if (facet->Initialise(0, nullptr, &error) != S_OK) {
    Fail(reason, "Initialise: " + ErrorText(error));
    return nullptr;
  }
  return facet;
}

// If the press before returned 150 ms ago, this sleeps another 250 ms. For the first press
// m_lastPress is the clock's epoch, long past, so there is normally no wait.
bool PlateRoad::PressPrimary() {
  // A press that follows a release within the driver's double-click time is a double click.
  std::this_thread::sleep_until(m_lastPress + kPressGap);
  const bool pressed = m_scan.PressWhileStreaming(kPrimaryButton);
  m_lastPress = std::chrono::steady_clock::now();
  return pressed;
}

// This press only enters step 0; MeasureStep presses again to start measuring. The new hint is the
// sign that the step was entered.
bool PlateRoad::Begin(std::string* reason) {
  m_paths->Select(0);
  const std::size_t hints = m_events->Hints().size();
  if (!PressPrimary()) return Fail(reason, "the arm does not stream");
  if (!m_events->WaitForHints(hints + 1, kBound)) {
    return Fail(reason, "the primary button does not begin the first step");
  }
  return true;
}

bool PlateRoad::MeasureStep(IMeasurementFacetHandheldPlateQualification* facet, int step,
                            double seconds, std::string* reason) {
  const std::string name = "step " + std::to_string(step) + ": ";
  // A step's hint comes with its entry, within the call that entered it.
  const std::vector<LONG> hints = m_events->Hints();
  // The hint values run in step order from QualificationUserHintScanSide1, so step 3 expects that
  // value plus 3 as the latest hint.
  if (hints.empty() || hints.back() != QualificationUserHintScanSide1 + step) {
    return Fail(reason, name + "not the facet's step");
  }
  m_paths->Select(step);
  // Both baselines are read before the press. If Continue has been enabled 3 times so far, the
  // wait below needs the 4th, so an earlier step's enabling cannot end this one.
  const int enabled =
      m_events->Updates(QualificationControlContinueButton, QualificationControlStateEnabled);
  const std::uint32_t runs = m_scan.road().Runs();
  if (!PressPrimary()) return Fail(reason, name + "the arm does not stream");
  // Here reason must not be null, since the text PatchStarted left in it is read to put the step's
  // name in front.
  if (!m_scan.PatchStarted(facet, runs, reason)) return Fail(reason, name + *reason);
  // If the arm's clock reads 12.0 s, the motion starts at 12.3 s and the arm holds the start pose
  // until then.
  m_paths->Begin(m_scan.road().arm().Now() + kMotionLead);
  if (!m_events->WaitForUpdates(QualificationControlContinueButton,
                                QualificationControlStateEnabled, enabled + 1, seconds)) {
    return Fail(reason, name + "Continue is not enabled; " + Coverage(facet) +
                            "; the last message: " + m_events->LastMessage().text);
  }
  CComPtr<IQuorinApiError> error;
  // This call also enters the next step, whose hint the next MeasureStep checks first.
  if (facet->OnControlActivated(QualificationControlContinueButton, &error) != S_OK) {
    return Fail(reason, name + "Continue: " + ErrorText(error));
  }
  return true;
}

bool PlateRoad::Qualify(IMeasurementFacetHandheldPlateQualification* facet,
                        double secondsPerStep, PlateEvents::Message* result,
                        std::string* reason) {
  // A failed step ends the run and leaves result untouched. After the last Continue the message is
  // read without a wait, so it has to have arrived within that call.
  if (!Begin(reason)) return false;
  for (int step = 0; step < PlateScene::kSteps; ++step) {
    if (!MeasureStep(facet, step, secondsPerStep, reason)) return false;
  }
  *result = m_events->LastMessage();
  return true;
}

bool PlateRoad::Accept(IMeasurementFacetHandheldPlateQualification* facet,
                       std::string* reason) {
  const int finished = m_events->Finished();
  CComPtr<IQuorinApiError> error;
  if (facet->OnControlActivated(QualificationControlAcceptButton, &error) != S_OK) {
    return Fail(reason, "Accept: " + ErrorText(error));
  }
  if (!m_events->WaitForFinished(finished + 1, kBound)) {
    return Fail(reason, "no finish after Accept; the last message: " +
                            m_events->LastMessage().text);
  }
  return true;
}

}  // namespace scene
