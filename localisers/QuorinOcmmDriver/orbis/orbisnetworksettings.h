// Where the optical-CMM link finds its peers: the discovery request group and port, the group
// the replies come on, the server's command and data ports and the router helper service. The
// defaults are the installation's; an owner (and a test, on loopback with ephemeral ports) gives
// its own. An empty or unicast reply group joins no group: replies are then awaited unicast.
#pragma once

#include <cstdint>
#include <string>

struct OrbisNetworkSettings {
  std::string requestGroup = "225.0.0.39";
  std::uint16_t discoveryPort = 10006;
  std::string replyGroup = "225.0.0.40";
  std::uint16_t primaryPort = 50040;
  std::uint16_t secondaryPort = 50041;
  std::string routerAddress = "127.0.0.1";
  std::uint16_t routerPort = 22022;
};
