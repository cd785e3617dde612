// The hand-held scanning road on a scene with a Romer-Cimcore arm, set up as a client's machine
// is: the WinRDS stand-in installed where the driver looks for it and playing the scene's path,
// the scanner controller simulator rendering the scene on 127.0.0.1 (ephemeral ports), each
// frame it takes while triggering is on pulsing the arm's trigger input as the scanner's sync
// output does and showing the line at the time of that pulse's position; the scanner's files,
// the qualification under the arm's configuration identity, and the profile "cimcorescan" of
// the Romer-Cimcore driver (command set 7) and the line scanner in the persistence folder. A
// pulse's time is its run's first pulse's plus one frame period per pulse, so the arm's time
// stamps fit the frame rate the API expects.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "api/interfaces/quorinapi.h"
#include "harness/scene/scene_handheld.h"
#include "platform/com/comptr.h"
#include "simulators/scancontroller/scancontroller_simulator.h"
#include "simulators/scene/scene.h"
#include "simulators/winrds/winrds_install.h"

namespace scene {

// The buttons (the driver's numbering): 0 the arm's second button, 1 its first.
class CimcoreHandheldRoad : public PulsedRoad {
 public:
  // name: the scene the stand-in plays (Scene::Named); images per second: the scanner's frame
  // rate, which the API expects the arm's trigger at.
  CimcoreHandheldRoad(const std::string& name, double imagesPerSecond);
  ~CimcoreHandheldRoad();
  CimcoreHandheldRoad(const CimcoreHandheldRoad&) = delete;
  CimcoreHandheldRoad& operator=(const CimcoreHandheldRoad&) = delete;

  // Installs and scripts the stand-in, starts the controller simulator and writes the files;
  // false with the reason.
  bool Start(std::string* reason);
  void Stop();

  const Scene& scene() const { return *m_scene; }
  // The API's persistence folder, ending with a separator.
  const std::string& persistenceFolder() const { return m_folder; }
  winrds::Sim& sim() { return *m_sim; }

  // The profile "cimcorescan" loaded through the API's profile store: the driver polling while
  // ready and scanning on the scanner's trigger when measuring, the line scanner on 127.0.0.1.
  // Null with the reason.
  CComPtr<IProfile> LoadProfile(IQuorinApi* api, std::string* reason);

  // Presses or releases a button of the arm; the number of the first pulse whose position
  // shows it.
  std::uint32_t SetButton(int button, bool pressed);

 private:
  // The scene time of pulse `number`, once the stand-in has taken its position.
  double Pulse(std::uint32_t number);

  std::string m_name;
  std::shared_ptr<const Scene> m_scene;
  double m_imagesPerSecond;
  std::string m_folder;
  std::unique_ptr<winrds::Sim> m_sim;
  std::unique_ptr<scansim::ScanControllerSimulator> m_controller;
};

}  // namespace scene
