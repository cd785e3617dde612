// The hand-held scanning road on a scene with a FARO arm, set up as a client's machine is: FARO's
// arm server stand-in (in this process) reporting the mount pose of the scene's path, the
// scanner controller simulator rendering the scene on 127.0.0.1 (ephemeral ports), each frame
// it takes while triggering is on pulsing the arm's trigger input as the scanner's sync output
// does and showing the line at the time of that pulse's position; the scanner's files, the
// qualification under the FARO arm's serial number, and the profile "faroscan" of the FARO driver
// and the line scanner in the persistence folder. A pulse's time is its run's first pulse's plus
// one frame period per pulse, so the arm's time stamps fit the frame rate the API expects.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "api/interfaces/quorinapi.h"
#include "harness/scene/scene_handheld.h"
#include "platform/com/comptr.h"
#include "simulators/scancontroller/scancontroller_simulator.h"
#include "simulators/scene/scene.h"

namespace scene {

// The buttons (the driver's numbering): 0 the measure button, the green one; 1 the other.
class FaroHandheldRoad : public PulsedRoad {
 public:
  static constexpr const char* kArmSerial = "U08-05-12-01234";

  // images per second: the scanner's frame rate, which the API expects the arm's trigger at.
  FaroHandheldRoad(std::shared_ptr<const Scene> scene, double imagesPerSecond);
  ~FaroHandheldRoad();
  FaroHandheldRoad(const FaroHandheldRoad&) = delete;
  FaroHandheldRoad& operator=(const FaroHandheldRoad&) = delete;

  // Scripts the arm server, starts the controller simulator and writes the files; false with
  // the reason.
  bool Start(std::string* reason);
  void Stop();

  const Scene& scene() const { return *m_scene; }
  // The API's persistence folder, ending with a separator.
  const std::string& persistenceFolder() const { return m_folder; }
  scansim::ScanControllerSimulator& controller() { return *m_controller; }

  // The profile "faroscan" loaded through the API's profile store: the FARO driver idle while
  // ready and triggered by the scanner when measuring, the line scanner on 127.0.0.1. Null
  // with the reason.
  CComPtr<IProfile> LoadProfile(IQuorinApi* api, std::string* reason);

  // Presses or releases a button of the arm; the number of the first pulse whose position
  // shows it.
  std::uint32_t SetButton(int button, bool pressed);

 private:
  // The scene time of pulse `number`, once the arm has fired its position.
  double Pulse(std::uint32_t number);
  // The arm server's time: seconds since it was scripted.
  double Now();

  std::shared_ptr<const Scene> m_scene;
  double m_imagesPerSecond;
  std::string m_folder;
  std::unique_ptr<scansim::ScanControllerSimulator> m_controller;
  std::chrono::steady_clock::time_point m_reset;
  std::mutex m_buttonsLock;  // the arm's samples read the buttons while a pulse holds m_lock
  LONG m_buttons = 0;
};

}  // namespace scene
