// The hand-held scanning road on a scene with the optical CMM, set up as a client's machine is:
// the optical CMM's server (OcmmServer) reporting the line scanner as its active scanner probe,
// the scanner controller simulator rendering the scene on 127.0.0.1 (ephemeral ports), each
// frame it takes while triggering is on answered by the server's trigger cycle with the mount
// pose at that frame's time and showing the line at that time; the scanner's files, the
// qualification under the probe's serial number, and the profile "ocmmscan" of the optical-CMM
// driver and the line scanner in the persistence folder.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "api/interfaces/quorinapi.h"
#include "harness/scene/scene_handheld.h"
#include "harness/scene/scene_ocmm_server.h"
#include "platform/com/comptr.h"
#include "simulators/scancontroller/scancontroller_simulator.h"
#include "simulators/scene/scene.h"

namespace scene {

// The buttons (the driver's numbering for a scanner probe): 0 the probe's first, 1 its second.
class OcmmHandheldRoad : public PulsedRoad {
 public:
  static constexpr const char* kProbeSerial = "V-0731";

  // images per second: the scanner's frame rate, which the API expects the trigger at.
  OcmmHandheldRoad(std::shared_ptr<const Scene> scene, double imagesPerSecond);
  ~OcmmHandheldRoad();
  OcmmHandheldRoad(const OcmmHandheldRoad&) = delete;
  OcmmHandheldRoad& operator=(const OcmmHandheldRoad&) = delete;

  // Starts the server and the scanner controller simulator and writes the files; false with the
  // reason.
  bool Start(std::string* reason);
  void Stop();

  const Scene& scene() const { return *m_scene; }
  // The API's persistence folder, ending with a separator.
  const std::string& persistenceFolder() const { return m_folder; }
  ocmmsim::Simulator& server() { return m_server->simulator(); }

  // The profile "ocmmscan" loaded through the API's profile store: the driver scanning
  // untriggered while ready and on the scanner's trigger when measuring, the line scanner on
  // 127.0.0.1. Null with the reason.
  CComPtr<IProfile> LoadProfile(IQuorinApi* api, std::string* reason);

  // Presses or releases a button of the probe; the number of the last pulse before it (the
  // last of the patch a release of the stop button ends).
  std::uint32_t SetButton(int button, bool pressed);

 private:
  // The scene time of pulse `number`, once the server has sent its trigger cycle.
  double Pulse(std::uint32_t number);
  double Now() const;

  std::shared_ptr<const Scene> m_scene;
  double m_imagesPerSecond;
  std::string m_folder;
  std::unique_ptr<OcmmServer> m_server;
  std::unique_ptr<scansim::ScanControllerSimulator> m_controller;
  std::uint64_t m_resetUs = 0;
};

}  // namespace scene
