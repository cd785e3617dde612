// The hand-held scanning road on a scene, set up as a client's machine is: the arm simulator
// playing the scene's path on 127.0.0.1 (an ephemeral port, named by the arm's address
// setting); the scanner controller simulator rendering the scene on 127.0.0.1 (ephemeral
// ports, named by the scanner driver's port setting), each frame it takes while triggering is
// on triggering the arm as the scanner's sync output does and showing the line at the time of
// the arm frame it triggered; and the files the system loads: the arm's settings, parameter
// and probe files, the scanner service's configuration (named by its registry value) with the
// scene's calibration beside it, and in the persistence folder the qualification and velocity
// files under the names the hand-held facet looks for and the profile "scan" of the Arvo driver
// and the line scanner. Nothing connects anywhere but loopback.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "api/interfaces/quorinapi.h"
#include "platform/com/comptr.h"
#include "platform/oleaut/ccombstr.h"
#include "simulators/arvo/arvo_simulator.h"
#include "simulators/scancontroller/scancontroller_simulator.h"
#include "simulators/scene/scene.h"
#include "simulators/scene/scene_image_source.h"

namespace scene {

// Registers a deliverable (its DllRegisterServer); false when it cannot be loaded or refuses.
bool RegisterDeliverable(const std::string& library);

// The scanner's side of a hand-held road, for a started controller simulator: the sensor it
// says it is, its ports and calibration map, the scanner service's configuration naming the
// scene's calibration (in the folder's "scanner/"), and in the folder the qualification with a
// velocity file beside it under the names the hand-held facet looks for:
// "<localiser identity>-<scanner>-<stamp>". False with the reason.
bool WriteScannerFiles(scansim::ScanControllerSimulator& controller, const Scene& scene,
                       const std::string& folder, const std::string& localiserIdentity,
                       std::string* reason);

// While it lives, the client's lifetick responder class is served in this process and registered
// under its ProgID (no deliverable registers one).
class LifetickClass {
 public:
  LifetickClass();
  ~LifetickClass();
  LifetickClass(const LifetickClass&) = delete;
  LifetickClass& operator=(const LifetickClass&) = delete;
  bool registered() const { return m_registered; }

 private:
  DWORD m_cookie = 0;
  bool m_registered = false;
};

// A profile of the localiser's and the scanner's drivers written as "<name>.profile" to the
// folder and loaded through the API's profile store, its documents empty. Null with the reason.
CComPtr<IProfile> StoredProfile(IQuorinApi* api, const std::string& folder, const std::string& name,
                                const GUID& localiser, const GUID& scanner, std::string* reason);
// Gives the profile the documents in turn; false with the reason at the first it refuses.
bool SetDocuments(IProfile* profile,
                  std::initializer_list<std::pair<ProfileSettingsType, CComBSTR>> documents,
                  std::string* reason);
// A road's scanner documents: the line scanner on 127.0.0.1, and the hand-held facet's default
// measurement settings with the scanner's trigger as given (by default the scanner's own).
CComBSTR ScannerConnectionDocument();
CComBSTR ScannerMeasurementDocument(bool triggerActiveHigh = true, ULONG minimumAssertTime_us = 0);

// The scanner's sync pulses a hand-held road counts as the controller pulses, and the buttons
// that start and stop a patch.
class PulsedRoad {
 public:
  static constexpr int kStartButton = 0;
  static constexpr int kStopButton = 1;

  // The runs of sync pulses so far: a run begins with the first pulse after triggering is
  // switched on.
  std::uint32_t Runs();
  // The pulses of the latest run, and the scene time their positions span: until a new run's
  // first pulse, those of the run before.
  std::uint32_t Pulses();
  double PulseSpan();
  // The scene times of the latest run's pulses, pulse n at n - 1 (NaN for one not seen).
  std::vector<double> PulseTimes();
  // Waits (bounded by seconds) until the pulses reach n; false when they do not.
  bool WaitForPulses(std::uint32_t n, double seconds);

 protected:
  PulsedRoad() = default;
  ~PulsedRoad() = default;

  // Changes a button under the lock; the number of the first pulse whose position shows it.
  std::uint32_t ChangeButton(const std::function<void()>& change);
  // Pulse `number` at its nominal time: its run's first pulse's plus one period per pulse, a
  // run starting at now() but no earlier than a period after the run before's last pulse.
  // Under the lock until take(nominal time) has had the arm take the position, so a button
  // changes between two pulses' positions; the pulse's time is what take returns.
  double NominalPulse(std::uint32_t number, double period, const std::function<double()>& now,
                      const std::function<double(double)>& take);
  // Keeps the time of pulse number of the run (a first pulse starts a new run); under the lock.
  void RecordPulse(std::uint32_t number, double time);

  std::mutex m_lock;  // a pulse and the buttons
  std::condition_variable m_pulsed;
  std::uint32_t m_runs = 0, m_pulses = 0;
  double m_firstPulseTime = 0, m_lastPulseTime = 0;
  std::vector<double> m_pulseTimes;
};

// The scene's frames for a pulsed road's controller: a frame that pulses the sync output first
// shows the line at pulse(its number), the scene time of that pulse's position; any other shows
// it at now().
class PulsedSceneSource : public scansim::ImageSource {
 public:
  PulsedSceneSource(std::shared_ptr<const Scene> scene, std::function<double(std::uint32_t)> pulse,
                    std::function<double()> now);
  void Render(const scansim::FrameInfo& frame, std::vector<std::uint8_t>& block) override;

 private:
  std::function<double(std::uint32_t)> m_pulse;
  std::function<double()> m_now;
  SceneImageSource m_source;
  double m_time = 0;  // the frame being rendered
};

class HandheldRoad : public PulsedRoad {
 public:
  // images per second: the scanner's frame rate.
  explicit HandheldRoad(std::shared_ptr<const Scene> scene, double imagesPerSecond = 200);
  ~HandheldRoad();
  HandheldRoad(const HandheldRoad&) = delete;
  HandheldRoad& operator=(const HandheldRoad&) = delete;

  // Writes the files and settings and starts both simulators; false with the reason.
  bool Start(std::string* reason);
  void Stop();
  // The arm driver's no-data limit in triggered capture, written by the next Start (by default
  // 10 s, so that slow machines get no spurious no-data errors).
  void SetNoDataLimit(DWORD milliseconds) { m_noDataLimitMs = milliseconds; }

  const Scene& scene() const { return *m_scene; }
  // The API's persistence folder, ending with a separator.
  const std::string& persistenceFolder() const { return m_folder; }
  arvosim::ArvoSimulator& arm() { return *m_arm; }
  scansim::ScanControllerSimulator& controller() { return *m_controller; }

  // The profile "scan" loaded through the API's profile store: the Arvo driver streaming when
  // ready and triggered by the scanner when measuring, the line scanner on 127.0.0.1 with its
  // default measurement settings. Null with the reason.
  CComPtr<IProfile> LoadProfile(IQuorinApi* api, std::string* reason);
  // The profile "touch" loaded the same way: the Arvo driver without a scanner, tracking when
  // ready and triggered by the arm's buttons when measuring. Null with the reason.
  CComPtr<IProfile> LoadTactileProfile(IQuorinApi* api, std::string* reason);
  // The hand-held facet's settings: patches start on the start button's short press and stop
  // on the stop button's, measurement needs the qualification.
  static std::u16string FacetSettings();

  // Presses or releases a button of the arm; the number of the first sync pulse whose arm
  // frame shows it.
  std::uint32_t SetButton(int button, bool pressed);
  // Called with each pulse's number as the controller pulses (before its frame is sent), on
  // the controller's thread; null: none. Not while the road pulses.
  void SetPulseListener(std::function<void(std::uint32_t number)> listener);

 private:
  class SyncedSource;
  void Pulse(std::uint32_t number, double* time);
  bool WriteArmFiles(std::string* reason);

  LifetickClass m_lifetick;
  std::shared_ptr<const Scene> m_scene;
  double m_imagesPerSecond;
  DWORD m_noDataLimitMs = 10000;
  std::string m_folder;
  std::unique_ptr<arvosim::ArvoSimulator> m_arm;
  std::unique_ptr<scansim::ScanControllerSimulator> m_controller;
  std::function<void(std::uint32_t)> m_pulseListener;
};

}  // namespace scene
