// The optical CMM's server on a client's machine, for the roads through the API: the server
// program installed as one that ends at once, the server simulator serving in its place on
// 127.0.0.1 (ephemeral ports), and the driver's setting of where its server is naming those
// ports; and the driver's settings documents, as a profile holds them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/oleaut/ccombstr.h"
#include "simulators/ocmm/ocmm_simulator.h"

namespace scene {

struct OcmmPorts {
  std::uint16_t discovery = 0, primary = 0, secondary = 0, router = 0;
};

// The installation key naming program as the server program.
bool InstallOcmmServerProgram(const std::u16string& program);
// The driver's setting: the echo requests to 127.0.0.1 at the discovery port, the replies
// unicast, the server's and the router helper's ports; cleared, the installation's defaults.
bool SetOcmmServerAddress(const OcmmPorts& ports);
void ClearOcmmServerAddress();

class OcmmServer {
 public:
  // hardwareReport: the server's HardwareConfigChanged archive once a client has connected.
  explicit OcmmServer(std::string hardwareReport);
  ~OcmmServer();
  OcmmServer(const OcmmServer&) = delete;
  OcmmServer& operator=(const OcmmServer&) = delete;

  // False with the reason.
  bool Start(std::string* reason);
  // Starts the simulator again on the ports it had, as a server started again serves where it
  // did (a driver reads where its server is once); false with the reason.
  bool Restart(std::string* reason);
  // Removes the setting and stops the simulator.
  void Stop();

  ocmmsim::Simulator& simulator() { return *m_simulator; }

  static CComBSTR ConnectionDocument();
  static CComBSTR MeasurementDocument(bool scanning, bool triggering);

 private:
  bool Serve(const OcmmPorts& ports, std::string* reason);

  std::string m_hardwareReport;
  std::unique_ptr<ocmmsim::Simulator> m_simulator;
  OcmmPorts m_ports;
};

}  // namespace scene
