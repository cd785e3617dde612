// The plate qualification of the scene's plate on the whole road, as a client runs it through
// the API's COM interfaces: the hand-held road's deliverables and simulators (the arm playing
// the plate's steps, the scanner controller rendering the plate at the arm's time) with the
// scan runtime registered beside them, the plate qualification facet made by the API,
// configured with the plate's width and its events recorded, each step started with the arm's
// primary button, moved over the plate and ended with Continue once the facet allows it, and
// the result accepted into the persistence folder.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "api/interfaces/quorinapifacets.h"
#include "harness/scene/scene_api_scan.h"
#include "platform/com/comobject.h"
#include "platform/oleaut/invokeonly.h"
#include "simulators/scene/scene_plate.h"

namespace scene {

// The arm's path over the plate's steps: the step selected holds its start pose until its
// motion begins, then moves back and forth over the step; the velocity step's pass repeats.
class PlateStepPaths : public arvosim::ArmPath {
 public:
  explicit PlateStepPaths(const PlateScene& plate);

  // From now on the step's path, held at its start pose.
  void Select(int step);
  // The selected step's motion begins at start (seconds on the arm's clock).
  void Begin(double start);
  arvosim::JointAngles At(double seconds) const override;

 private:
  std::vector<std::shared_ptr<const arvosim::ArmPath>> m_paths;
  std::vector<double> m_durations;
  mutable std::mutex m_lock;
  int m_step = 0;
  double m_start = 1e30;
};

// A client's sink of the plate qualification facet's events: the user messages, the control
// updates, the hints and the finish, waited for with a bound.
class PlateEvents : public CComObjectRootEx<CComMultiThreadModel>, public platform::InvokeOnly<> {
 public:
  struct Message {
    std::string text;
    LONG type = 0;
  };

  BEGIN_COM_MAP(PlateEvents)
    COM_INTERFACE_ENTRY(IDispatch)
    COM_INTERFACE_ENTRY_IID(DIID__IMeasurementFacetHandheldPlateQualificationEvents, IDispatch)
  END_COM_MAP()

  HRESULT Invoke(DISPID dispid, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                 UINT*) override;

  std::vector<Message> Messages();
  Message LastMessage();
  // The times a control was updated to state so far.
  int Updates(LONG control, LONG state);
  // The hints so far, in order.
  std::vector<LONG> Hints();
  int Finished();
  // Each waits, up to seconds, until the count reaches n.
  bool WaitForUpdates(LONG control, LONG state, int n, double seconds);
  bool WaitForHints(std::size_t n, double seconds);
  bool WaitForFinished(int n, double seconds);

 private:
  int UpdatesLocked(LONG control, LONG state) const;
  template <class Done>
  bool Wait(Done done, double seconds);

  std::mutex m_lock;
  std::condition_variable m_changed;
  std::vector<Message> m_messages;
  std::vector<std::pair<LONG, LONG>> m_updates;  // control, state
  std::vector<LONG> m_hints;
  int m_finished = 0;
};

class PlateRoad {
 public:
  using Facet = CComPtr<IMeasurementFacetHandheldPlateQualification>;
  // The primary button measures a step (the second goes back).
  static constexpr int kPrimaryButton = 0;

  // images per second: the scanner's frame rate.
  explicit PlateRoad(double imagesPerSecond, double width = 200);
  ~PlateRoad();
  PlateRoad(const PlateRoad&) = delete;
  PlateRoad& operator=(const PlateRoad&) = delete;

  // The hand-held road's start (see ApiScan::Start) with the scan runtime registered too; the
  // road's own qualification files are removed, so that the persistence folder holds only
  // what the plate qualification writes. False with the reason.
  bool Start(const Deliverables& deliverables, const std::string& scanRuntime,
             std::string* reason);
  void Stop();

  const PlateScene& plate() const { return m_plate; }
  PlateStepPaths& paths() { return *m_paths; }
  ApiScan& scan() { return m_scan; }
  PlateEvents& events() { return *m_events; }

  // The profile loaded and both devices connected.
  bool Connect(std::string* reason);
  // The facet made by the API for its interface, configured with the plate's width, its
  // events advised to events(), initialised: in its Initial state, the device ready.
  Facet OpenFacet(std::string* reason);
  // A short press of the primary button, after the driver's double-click time has passed since
  // the press before.
  bool PressPrimary();
  // The primary button in the Initial state: the first side step.
  bool Begin(std::string* reason);
  // One step, entered already: its path selected, the primary button pressed, the motion begun
  // once the device measures, Continue activated once the facet enables it. seconds bounds the
  // wait for Continue.
  bool MeasureStep(IMeasurementFacetHandheldPlateQualification* facet, int step, double seconds,
                   std::string* reason);
  // Begin and the nine steps; the final state's message (the result, or why there is none).
  bool Qualify(IMeasurementFacetHandheldPlateQualification* facet, double secondsPerStep,
               PlateEvents::Message* result, std::string* reason);
  // Accept, and the finish event waited for.
  bool Accept(IMeasurementFacetHandheldPlateQualification* facet, std::string* reason);

 private:
  PlateScene m_plate;
  std::shared_ptr<PlateStepPaths> m_paths;
  ApiScan m_scan;
  CComPtr<PlateEvents> m_events;
  std::chrono::steady_clock::time_point m_lastPress{};
};

}  // namespace scene
