// ClientIdentity, how the driver introduces itself to the optical-CMM server (and how the server
// names the application that holds it when it refuses a connection).
#pragma once

#include <string>

struct ClientIdentity {
  int InstanceIdentifier = 0;
  int ApplicationCode = 0;
  std::string ApplicationVersion;
  std::string ApplicationDisplayName;
  std::string OrbisTCPProtocolVersion;
};
