// The sensor device object against the controller simulator on loopback: its client pointed at
// the simulator's two ports of 127.0.0.1, and the scanner service's configuration file named in
// the registry, where the driver and the service look for it.
#pragma once

#include <string>

#include "framework/filers/mregistryfiler.h"
#include "scanserver/KeskDscanner/objects/ccokeskd.h"
#include "scanserver/interfaces/scannerservice.h"
#include "simulators/scancontroller/scancontroller_simulator.h"

namespace objtest {

inline bool PointAtSimulator(CCoKeskD& sensor, const scansim::ScanControllerSimulator& simulator) {
  cKeskDClient* client = sensor.GetClient();
  client->SetServerPorts(simulator.ControlPort(), simulator.DataPort());
  return client->SetServerAddress("127.0.0.1");
}

inline void NameConfigurationFile(const std::string& file) {
  IOutFilerTaggedRegistry registry(MString(kScannerServiceKey) + _T("\\") + kConfigurationSubKey);
  registry.SetRootKey(1);
  registry.WriteString(kConfigurationFileValue, MString(file.c_str()));
}

}  // namespace objtest
