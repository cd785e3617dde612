// The hand-held scan of a scene as a client runs it, through the API's COM interfaces only:
// the deliverables registered as a client's machine has them, the root created by its ProgID
// and initialised on the road's persistence folder, the profile of the Arvo driver and the
// line scanner, Connect to both simulators on loopback, the hand-held scanning facet armed
// with patches on the arm's buttons, patches started and stopped with the simulated buttons
// and the trigger cycles retrieved. Each step is a call of its own (a test checks between
// them); Scan runs them all, retrieving the cycles while the patches run and timing each from
// its frame's capture to its retrieval.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "api/interfaces/quorinapi.h"
#include "api/interfaces/quorinapicycles.h"
#include "api/interfaces/quorinapifacets.h"
#include "platform/com/comptr.h"
#include "harness/scene/scene_handheld.h"

namespace scene {

// The libraries a client's machine registers: the API, the Arvo server, the scanner service,
// the line-scanner driver and the controls library.
struct Deliverables {
  std::string api, arvoServer, scannerService, scannerDriver, controls;
};

// One trigger cycle as the client retrieved it.
struct ScanCycle {
  ULONG number = 0;
  ULONG patch = 0;
  std::vector<ScanPoint3D> points;
  CycleItem6D toolPose{};
  // Seconds from the capture of the cycle's frame to the cycle's retrieval; negative when the
  // capture was not seen.
  double latency = -1;
};

// What a whole scan gave.
struct ScanRun {
  // The number of a cycle made for a pose after the patch's last scanner line: it has no points.
  static constexpr ULONG kNoLine = 0xFFFFFFFF;

  std::vector<ScanCycle> cycles;  // in the order retrieved
  std::vector<ULONG> ends;        // per patch, the number of the frame it ended with
  double seconds = 0;             // from the first start button to the last cycle retrieved
  // Per patch, from the capture of its first frame to that of its last, summed: the time the
  // scanner streamed the patches' frames.
  double streamSeconds = 0;
  // The images the scanner controller simulator sent from the first start button to the end
  // of the last patch (frames with and without a sync pulse).
  std::size_t imagesSent = 0;
  int Patches() const { return static_cast<int>(ends.size()); }
  std::size_t Frames() const;
  std::size_t Points() const;
  // The cycles with a scanner line.
  std::size_t Lines() const;
  // A patch has a cycle for every frame up to its end frame: the frames without one (the k-th
  // patch number, in ascending order, is the k-th patch's).
  std::size_t Lost() const;
  // A patch's cycles are its lines numbered 1, 2, ..., each once, then only poses without a
  // line and without points: the cycles that break that.
  std::size_t OutOfOrder() const;
};

struct ScanPlan {
  int patches = 1;
  double seconds = 2.1;  // of the arm's path per patch: longer than one sweep
  std::function<void(const std::string&)> progress;  // null: silent
  // Called before the first start button and after the last cycle retrieved (null: none).
  std::function<void()> started, finished;
  // Called with each sync pulse's number as the controller pulses, on its thread (null: none).
  std::function<void(std::uint32_t pulse)> pulsed;
};

class ApiScan {
 public:
  using Facet = CComPtr<IMeasurementFacetHandheldScanning>;
  static constexpr int kStartButton = HandheldRoad::kStartButton;
  static constexpr int kStopButton = HandheldRoad::kStopButton;

  // images per second: the scanner's frame rate (by default one the road's extraction keeps up
  // with on a loaded machine). The calling thread must be in the multithreaded apartment.
  explicit ApiScan(std::shared_ptr<const Scene> scene, double imagesPerSecond = 50);
  ~ApiScan();
  ApiScan(const ApiScan&) = delete;
  ApiScan& operator=(const ApiScan&) = delete;

  // Registers the deliverables, starts both simulators and creates and initialises the API.
  // False with the reason.
  bool Start(const Deliverables& deliverables, std::string* reason);
  // Releases the API and stops the simulators.
  void Stop();
  // Lets go of the API as a client that never calls ReleaseApi (nor Disconnect) does.
  void Abandon() { m_api.Release(); }

  HandheldRoad& road() { return m_road; }
  IQuorinApi* api() { return m_api; }

  CComPtr<IProfile> Profile(std::string* reason);
  bool Connect(IProfile* profile, std::string* reason);
  bool Disconnect(std::string* reason);
  // The hand-held scanning facet, configured with patches on the buttons, initialised on the
  // trigger channel and armed; null with the reason.
  Facet ArmedFacet(std::string* reason);
  // Initialises and arms the facet again (after a reconnection).
  static bool Rearm(IMeasurementFacetHandheldScanning* facet, std::string* reason);
  static DeviceState State(IMeasurementFacet* facet);

  // Waits (bounded) until the arm has sent n more frames.
  bool WaitForFrames(std::uint64_t n);
  // A short press of the button while the arm streams on its own.
  bool PressWhileStreaming(int button);
  // Waits (bounded) until the patch has started: measuring, the arm triggered by the
  // scanner's frames of a run of pulses after the first `runs`.
  bool PatchStarted(IMeasurementFacet* facet, std::uint32_t runs, std::string* reason);
  // One patch: the start button, the scanner's frames for `seconds` of the arm's path, the
  // stop button pressed over a few frames (well within the driver's long-press duration) and
  // released. The number of the frame whose arm frame shows the release, with which the patch
  // ends; 0 with the reason.
  ULONG Patch(IMeasurementFacetHandheldScanning* facet, double seconds, std::string* reason);
  // The cycles of patchNumber (0: any patch) until none comes for a second, once there are at
  // least `expected` of them or a minute has passed: a patch's last cycles come once the
  // scanner's run has ended, after the facet is ready again. False with the reason when a
  // retrieval fails (what was retrieved stays in *got).
  static bool RetrieveAll(IMeasurementFacetHandheldScanning* facet, ULONG patchNumber,
                          std::size_t expected, std::vector<ScanCycle>* got, std::string* reason);

  // Profile, Connect, the armed facet, the plan's patches with the cycles retrieved as they
  // come, Disconnect. False with the reason (what was retrieved stays in *run).
  bool Scan(const ScanPlan& plan, ScanRun* run, std::string* reason);

 private:
  class CaptureWatch;

  double m_imagesPerSecond;
  HandheldRoad m_road;
  CComPtr<IQuorinApi> m_api;
};

// A fresh platform root (registry, settings, profiles) in the temporary folder, QUORIN_ROOT
// while it lives, removed with it: a run on no machine's settings.
class MachineRoot {
 public:
  MachineRoot();
  ~MachineRoot();
  MachineRoot(const MachineRoot&) = delete;
  MachineRoot& operator=(const MachineRoot&) = delete;
  bool made() const { return !m_path.empty(); }
  const std::string& path() const { return m_path; }

 private:
  std::string m_path;
};

// The calling thread in the multithreaded apartment while it lives.
struct Apartment {
  Apartment();
  ~Apartment();
  Apartment(const Apartment&) = delete;
  Apartment& operator=(const Apartment&) = delete;
};

// The API error's message and details.
std::string ErrorText(IQuorinApiError* error);

}  // namespace scene
