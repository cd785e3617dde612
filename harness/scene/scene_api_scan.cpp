// The hand-held scan of a scene through the API's COM interfaces.
#include "harness/scene/scene_api_scan.h"

#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "platform/chars/utf.h"
#include "platform/com/comobject.h"
#include "platform/com/objbase.h"
#include "platform/oleaut/ccombstr.h"

namespace scene {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto kBound = 10s;  // of each wait for a state

bool Fail(std::string* reason, std::string text) {
  if (reason) *reason = std::move(text);
  return false;
}

// The condition is tried before the deadline is looked at, so it is checked at least once and
// still counts if it came true during the last sleep.
template <class Done>
bool Eventually(Done done, Clock::duration bound = kBound) {
  const auto deadline = Clock::now() + bound;
  while (!done()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// The caller's buffer is reused from cycle to cycle and grows here when too small. With 2048 slots
// and a cycle of 3000 points, the first GetPoints reports 3000 required, the buffer is resized and
// the second call fetches them. If the last call does not give S_OK, the points stay empty while
// number, patch and pose are kept.
ScanCycle Take(ICycleScanning* cycle, std::vector<ScanPoint3D>& buffer) {
  ScanCycle got;
  cycle->GetCycleNumber(&got.number);
  cycle->GetPatchNumber(&got.patch);
  cycle->GetToolPose(&got.toolPose);
  ULONG length = 0, required = 0;
  HRESULT hr = cycle->GetPoints(static_cast<ULONG>(buffer.size()), &length, buffer.data(), &required);
  if (required > buffer.size()) {
    buffer.resize(required);
    hr = cycle->GetPoints(static_cast<ULONG>(buffer.size()), &length, buffer.data(), &required);
  }
  if (hr == S_OK) got.points.assign(buffer.begin(), buffer.begin() + length);
  return got;
}

}  // namespace

MachineRoot::MachineRoot() {
  std::string pattern = (std::filesystem::temp_directory_path() / "quorin-scan-XXXXXX").string();
  // mkdtemp replaces the X's in place, so the pattern has to be a writable string. On failure
  // m_path stays empty, which made() reports, and QUORIN_ROOT is left as it was.
  if (mkdtemp(pattern.data())) m_path = pattern;
  if (!m_path.empty()) setenv("QUORIN_ROOT", m_path.c_str(), 1);
}

MachineRoot::~MachineRoot() {
  std::error_code ignored;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  if (!m_path.empty()) std::filesystem::remove_all(m_path, ignored);
}

Apartment::Apartment() { CoInitializeEx(nullptr, COINIT_MULTITHREADED); }
Apartment::~Apartment() { CoUninitialize(); }

// Message and details are joined without a separator. A null result becomes an empty string, as
// std::u16string cannot be built from a null pointer.
std::string ErrorText(IQuorinApiError* error) {
  if (!error) return "no error object";
  CComBSTR message, details;
  error->GetDetails(&message, &details);
  message += details;
  return platform::Utf16ToUtf8(
      std::u16string(message ? static_cast<const char16_t*>(message) : u""));
}

std::size_t ScanRun::Points() const {
  std::size_t n = 0;
  for (const ScanCycle& c : cycles) n += c.points.size();
  return n;
}

// Frames are numbered from 1 within each patch, so a patch's end number is also its frame count:
// ends of 100 and 120 give 220.
std::size_t ScanRun::Frames() const {
  std::size_t n = 0;
  for (ULONG end : ends) n += end;
  return n;
}

std::size_t ScanRun::Lines() const {
  return static_cast<std::size_t>(std::count_if(
      cycles.begin(), cycles.end(), [](const ScanCycle& c) { return c.number != kNoLine; }));
}

// Pose-only cycles count as their frame's cycle. With ends {100, 80}, 98 cycles of patch 3 and 80
// of patch 5, patch 3 is matched with 100 and patch 5 with 80, so 2 are lost. The comparison
// before the subtraction keeps a patch with surplus cycles from wrapping the unsigned difference.
std::size_t ScanRun::Lost() const {
  std::map<ULONG, std::size_t> perPatch;
  for (const ScanCycle& c : cycles) ++perPatch[c.patch];
  std::size_t lost = 0, k = 0;
  for (const auto& [patch, n] : perPatch) {
    if (k < ends.size()) lost += ends[k] > n ? ends[k] - n : 0;
    ++k;
  }
  // Ends left over have no patch number among the cycles, so all their frames are lost.
  for (; k < ends.size(); ++k) lost += ends[k];
  return lost;
}

std::size_t ScanRun::OutOfOrder() const {
  struct Patch {
    ULONG next = 1;
    bool posesBegan = false;
  };
  std::map<ULONG, Patch> patches;
  std::size_t wrong = 0;
  for (const ScanCycle& c : cycles) {
    Patch& p = patches[c.patch];
    if (c.number == kNoLine) {
      p.posesBegan = true;
      if (!c.points.empty()) ++wrong;
    } else {
      // The expected number restarts from the one just seen, so a single gap counts once: in 1, 2,
      // 4, 5 the 4 is wrong and the 5 is right again. A line after a pose-only cycle is wrong
      // whatever its number.
      if (p.posesBegan || c.number != p.next) ++wrong;
      p.next = c.number + 1;
    }
  }
  return wrong;
}

// The time of each sync pulse, taken as the controller pulses, per run of pulses (a patch): the
// capture of the frame the pulse numbers. The road numbers the pulses anew when triggering is switched on.
class ApiScan::CaptureWatch {
 public:
  CaptureWatch(HandheldRoad& road, std::function<void(std::uint32_t)> pulsed)
      : m_road(road), m_pulsed(std::move(pulsed)) {
    m_runs.reserve(16);
    m_road.SetPulseListener([this](std::uint32_t number) { Pulsed(number); });
  }
  // The listener holds a pointer to this object, so it must be taken off the road before the
  // members go.
  ~CaptureWatch() { m_road.SetPulseListener(nullptr); }
  // The capture time of pulse `number` of run `run` (0 the first), if seen.
  bool Captured(std::size_t run, ULONG number, Clock::time_point* at) {
    std::lock_guard lock(m_lock);
    // Pulses are numbered from 1 and stored from index 0. A pose-only cycle's kNoLine is beyond
    // any run's size, so it finds no capture and its latency stays negative.
    if (run >= m_runs.size() || number == 0 || number > m_runs[run].size()) return false;
    *at = m_runs[run][number - 1];
    return true;
  }

 private:
  // On the controller's thread as it pulses, before the frame is sent.
  void Pulsed(std::uint32_t number) {
    // The time is read before the lock is taken, so waiting for a reader in Captured does not make
    // the capture look later.
    const Clock::time_point at = Clock::now();
    std::lock_guard lock(m_lock);
    // Pulse 1 opens a new run; the empty check covers a watch that first hears a later pulse. If
    // that is pulse 5, entries 1 to 5 all get its time, which keeps the index at number - 1.
    if (number == 1 || m_runs.empty()) {
      m_runs.emplace_back();
      // Room for 65536 pulses, some 21 minutes at 50 images per second, spares the controller's
      // thread reallocations within a patch.
      m_runs.back().reserve(1 << 16);
    }
    while (m_runs.back().size() < number) m_runs.back().push_back(at);
    // The callback runs with m_lock held, so a slow one holds up both the controller's thread and
    // the retriever's lookups.
    if (m_pulsed) m_pulsed(number);
  }

  HandheldRoad& m_road;
  std::function<void(std::uint32_t)> m_pulsed;
  std::mutex m_lock;
  std::vector<std::vector<Clock::time_point>> m_runs;
};

ApiScan::ApiScan(std::shared_ptr<const Scene> scene, double imagesPerSecond)
    : m_imagesPerSecond(imagesPerSecond), m_road(std::move(scene), imagesPerSecond) {}

ApiScan::~ApiScan() { Stop(); }

// The order matters: the libraries are registered before the ProgID is looked up, and the road is
// started before its persistence folder is handed to the API. A failure part way leaves what was
// started for Stop, which the destructor calls.
bool ApiScan::Start(const Deliverables& deliverables, std::string* reason) {
  for (const std::string* library :
       {&deliverables.api, &deliverables.arvoServer, &deliverables.scannerService,
        &deliverables.scannerDriver, &deliverables.controls}) {
    if (!RegisterDeliverable(*library)) return Fail(reason, "cannot register " + *library);
  }
  if (!m_road.Start(reason)) return false;
  CLSID clsid{};
  if (CLSIDFromProgID(u"QuorinApi.QuorinApi", &clsid) != S_OK ||
      CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IQuorinApi,
                       reinterpret_cast<void**>(&m_api.p)) != S_OK) {
    return Fail(reason, "cannot create QuorinApi.QuorinApi");
  }
  CComPtr<IQuorinApiSettings> settings;
  if (m_api->CreateApiSettings(&settings) != S_OK) return Fail(reason, "no API settings");
  settings->put_Locale(CComBSTR(u"en-US"));
  settings->put_PersistencePath(
      CComBSTR(platform::Utf8ToUtf16(m_road.persistenceFolder()).c_str()));
  CComPtr<IQuorinApiError> error;
  if (m_api->InitialiseApi(settings, &error) != S_OK) {
    return Fail(reason, "InitialiseApi: " + ErrorText(error));
  }
  return true;
}

void ApiScan::Stop() {
  // The API is released while the simulators still run. After Abandon the pointer is null and
  // ReleaseApi is skipped.
  if (m_api) m_api->ReleaseApi(nullptr);
  m_api.Release();
  m_road.Stop();
}

CComPtr<IProfile> ApiScan::Profile(std::string* reason) { return m_road.LoadProfile(m_api, reason); }

bool ApiScan::Connect(IProfile* profile, std::string* reason) {
  CComPtr<IQuorinApiError> error;
  if (m_api->Connect(profile, &error) != S_OK) return Fail(reason, "Connect: " + ErrorText(error));
  return true;
}

bool ApiScan::Disconnect(std::string* reason) {
  CComPtr<IQuorinApiError> error;
  if (m_api->Disconnect(&error) != S_OK) return Fail(reason, "Disconnect: " + ErrorText(error));
  return true;
}

ApiScan::Facet ApiScan::ArmedFacet(std::string* reason) {
  CComPtr<IUnknown> made;
  CComPtr<IQuorinApiError> error;
  if (m_api->CreateMeasurementFacet(IID_IMeasurementFacetHandheldScanning, &made, &error) != S_OK) {
    Fail(reason, "CreateMeasurementFacet: " + ErrorText(error));
    return nullptr;
  }
  Facet facet;
  facet = CComQIPtr<IMeasurementFacetHandheldScanning>(made);
  CComQIPtr<IMeasurementFacetConfiguration> configuration(made);
  if (!facet || !configuration) {
    Fail(reason, "the facet is no hand-held scanning facet");
    return nullptr;
  }
  // The pointer is emptied before its address is passed again, so an error object from the earlier
  // call is not overwritten and leaked.
  error.Release();
  if (configuration->Configure(CComBSTR(HandheldRoad::FacetSettings().c_str()), &error) != S_OK) {
    Fail(reason, "Configure: " + ErrorText(error));
    return nullptr;
  }
  if (!Rearm(facet, reason)) return nullptr;
  return facet;
}

bool ApiScan::Rearm(IMeasurementFacetHandheldScanning* facet, std::string* reason) {
  Channel channels[] = {ScanningTrigger};
  CComPtr<IQuorinApiError> error;
  if (facet->Initialise(1, channels, &error) != S_OK) {
    return Fail(reason, "Initialise: " + ErrorText(error));
  }
  error.Release();
  if (facet->Arm(&error) != S_OK) return Fail(reason, "Arm: " + ErrorText(error));
  return true;
}

DeviceState ApiScan::State(IMeasurementFacet* facet) {
  // Starting from the error state means that a GetState that writes nothing is not taken for ready
  // or measuring.
  DeviceState state = DeviceStateError;
  facet->GetState(&state, nullptr);
  return state;
}

bool ApiScan::WaitForFrames(std::uint64_t n) {
  arvosim::ArmModel& arm = m_road.arm().model();
  const std::uint64_t until = arm.streamFrames() + n;
  return Eventually([&] { return arm.streamFrames() >= until; });
}

bool ApiScan::PressWhileStreaming(int button) {
  m_road.SetButton(button, true);
  const bool pressed = WaitForFrames(3);
  m_road.SetButton(button, false);
  // The button is released even when the first wait failed, and the second wait comes first in the
  // expression so that it runs in that case too.
  return WaitForFrames(3) && pressed;
}

bool ApiScan::PatchStarted(IMeasurementFacet* facet, std::uint32_t runs, std::string* reason) {
  if (!Eventually([&] { return State(facet) == DeviceStateMeasuring; })) {
    return Fail(reason, "the start button does not start a patch");
  }
  arvosim::ArmModel& arm = m_road.arm().model();
  // Slave mode alone is not enough: the run count must also have passed the one read before the
  // press, so that an earlier patch's pulses are not taken for this one's.
  if (!Eventually([&] { return arm.mode() == arvosim::Mode::kSlave && m_road.Runs() > runs; })) {
    return Fail(reason, "the scanner's frames do not trigger the arm");
  }
  return true;
}

ULONG ApiScan::Patch(IMeasurementFacetHandheldScanning* facet, double seconds, std::string* reason) {
  // The pulses and their span are the previous patch's until this patch's first pulse.
  const std::uint32_t runs = m_road.Runs();
  if (!PressWhileStreaming(kStartButton)) {
    Fail(reason, "the arm does not stream");
    return 0;
  }
  if (!PatchStarted(facet, runs, reason)) return 0;
  // A span needs two pulses. The bound is longer than the usual one because the path itself may
  // take many seconds.
  if (!Eventually([&] { return m_road.Pulses() >= 2 && m_road.PulseSpan() >= seconds; }, 60s)) {
    Fail(reason, "the scanner's frames do not cover the path");
    return 0;
  }
  // Over the frames of half a second, from one to three: well within the long press's second.
  const auto hold =
      static_cast<std::uint32_t>(std::clamp(static_cast<int>(m_imagesPerSecond / 2), 1, 3));
  // The hold is 3 pulses at 50 images per second (25, clamped), 2 at 5 and 1 at 1. If the press
  // first shows at pulse 106, the release waits for pulse 109.
  const std::uint32_t pressed = m_road.SetButton(kStopButton, true);
  const bool held = m_road.WaitForPulses(pressed + hold, 10);
  // The release comes before the check of the wait, so a failure does not leave the button down.
  const std::uint32_t released = m_road.SetButton(kStopButton, false);
  if (!held) {
    Fail(reason, "the scanner's frames stopped during the stop button's press");
    return 0;
  }
  if (!Eventually([&] { return State(facet) == DeviceStateReady; })) {
    Fail(reason, "the stop button does not end the patch");
    return 0;
  }
  return released;
}

bool ApiScan::RetrieveAll(IMeasurementFacetHandheldScanning* facet, ULONG patchNumber,
                          std::size_t expected, std::vector<ScanCycle>* got, std::string* reason) {
  std::vector<ScanPoint3D> buffer(2048);
  const auto deadline = Clock::now() + 60s;
  std::size_t count = 0;
  for (;;) {
    // This is settled before the retrieval, so an empty wait ends the loop only if the count or
    // the deadline had been reached when that wait began. Cycles that keep coming are still taken
    // after that.
    const bool enough = count >= expected || Clock::now() >= deadline;
    CComPtr<ICycleScanning> cycle;
    CComPtr<IQuorinApiError> error;
    if (facet->RetrieveTriggerCycle(1000, patchNumber, &cycle, &error) != S_OK) {
      return Fail(reason, "RetrieveTriggerCycle: " + ErrorText(error));
    }
    if (!cycle && enough) return true;
    if (!cycle) continue;
    got->push_back(Take(cycle, buffer));
    ++count;
  }
}

bool ApiScan::Scan(const ScanPlan& plan, ScanRun* run, std::string* reason) {
  const auto say = [&](const std::string& text) {
    if (plan.progress) plan.progress(text);
  };
  CComPtr<IProfile> profile = Profile(reason);
  if (!profile || !Connect(profile, reason)) return false;
  say("connected to the arm and the scanner controller on 127.0.0.1");
  Facet facet = ArmedFacet(reason);
  if (!facet) return false;
  say("hand-held scanning facet armed: patches on buttons " + std::to_string(kStartButton) +
      " (start) and " + std::to_string(kStopButton) + " (stop)");

  // The cycles are retrieved as they come, on a thread of their own, while this one presses
  // the buttons.
  CaptureWatch watch(m_road, plan.pulsed);
  std::map<ULONG, std::size_t> runOfPatch;  // the API's patch number: the run of pulses
  std::atomic<bool> scanning{true};
  std::atomic<std::size_t> retrieved{0};
  std::atomic<std::size_t> expected{0};  // the frames of the patches, once they are done
  Clock::time_point lastCycle{};  // read once the retriever has ended
  std::thread retriever([&] {
    // COM is initialised per thread, so the retriever needs an apartment of its own.
    Apartment apartment;
    std::vector<ScanPoint3D> buffer(2048);
    // Once the patches are done, the last cycles come when the scanner's run has ended: until
    // none comes for a second once every frame of the patches has one (five seconds before),
    // for 30 s at most.
    std::optional<Clock::time_point> drainUntil;
    for (bool more = true; more;) {
      if (!scanning && !drainUntil) drainUntil = Clock::now() + 30s;
      // The short wait while patches run lets the loop notice their end quickly; the longer ones
      // give late cycles time to arrive.
      const ULONG wait = !drainUntil ? 20 : retrieved >= expected ? 1000 : 5000;
      CComPtr<ICycleScanning> cycle;
      const HRESULT hr = facet->RetrieveTriggerCycle(wait, 0, &cycle, nullptr);
      // Taken before the points are copied, so the copying is not part of the latency.
      const Clock::time_point at = Clock::now();
      // A cycle that arrives with the deadline passed is still stored below before the loop ends.
      if (drainUntil && at > *drainUntil) more = false;
      if (FAILED(hr)) std::this_thread::sleep_for(20ms);  // not waited in the facet
      if (!cycle) {
        if (drainUntil) more = false;
        continue;
      }
      ScanCycle got = Take(cycle, buffer);
      // Patches are matched to runs in order of first appearance: if patch 7 comes first it gets
      // run 0, then patch 9 gets run 1, and a later cycle of patch 7 finds 0 again.
      const auto known = runOfPatch.try_emplace(got.patch, runOfPatch.size()).first->second;
      Clock::time_point captured;
      if (watch.Captured(known, got.number, &captured)) {
        got.latency = std::chrono::duration<double>(at - captured).count();
      }
      run->cycles.push_back(std::move(got));
      lastCycle = at;
      ++retrieved;
    }
  });
  if (plan.started) plan.started();
  const Clock::time_point begin = Clock::now();
  const std::size_t sentBefore = m_road.controller().ImagesSent();
  bool ok = true;
  for (int p = 1; p <= plan.patches && ok; ++p) {
    const ULONG frames = Patch(facet, plan.seconds, reason);
    ok = frames > 0;
    if (!ok) break;
    run->ends.push_back(frames);
    say("patch " + std::to_string(p) + ": " + std::to_string(frames) + " frames, " +
        std::to_string(retrieved.load()) + " cycles retrieved so far");
  }
  run->imagesSent = m_road.controller().ImagesSent() - sentBefore;
  for (std::size_t p = 0; p < run->ends.size(); ++p) {
    Clock::time_point first, last;
    if (watch.Captured(p, 1, &first) && watch.Captured(p, run->ends[p], &last)) {
      run->streamSeconds += std::chrono::duration<double>(last - first).count();
    }
  }
  // This must be stored before scanning is cleared: a retriever that saw the end first would
  // compare with 0 and settle for the one-second wait while cycles are still due.
  expected = run->Frames();
  scanning = false;
  // Until this join the retriever owns run->cycles and lastCycle; this thread touches neither
  // before it.
  retriever.join();
  // With no cycle retrieved lastCycle is still the clock's zero, and the maximum makes the
  // duration 0 instead of negative.
  run->seconds = std::chrono::duration<double>(std::max(lastCycle, begin) - begin).count();
  if (plan.finished) plan.finished();
  facet.Release();
  std::string disconnected;
  // After a failed patch the text of a failing Disconnect goes to a local string, so the caller
  // keeps the first reason.
  if (!Disconnect(ok ? reason : &disconnected)) return false;
  return ok;
}

}  // namespace scene
