// The network objects the optical-CMM driver frames its messages over, with their sizes and
// time-outs; the caller gives each its peer. All are non-blocking.
//
//   use                    kind  send buffer  receive window  remainder  flow control  connect
//   discovery              UDP   1000         1000            2000 ms    1000 ms
//   router helper service  UDP   32768        32768           2000 ms    1000 ms
//   command connection     TCP   40000        40000           100 ms     1000 ms       250 ms
//   data connection        TCP   65535        65535           100 ms     1000 ms       1 s, no-delay
#pragma once

#include <cstdint>
#include <memory>

#include "localisers/QuorinOcmmDriver/k/knetobjectethernet.h"

std::unique_ptr<KNetObjectEthernetUDP> MakeDiscoveryNetObject(const char* peer,
                                                              std::uint16_t port);
std::unique_ptr<KNetObjectEthernetUDP> MakeRouterNetObject(const char* peer, std::uint16_t port);
// A connection that could not be opened is not open, its error tree telling why.
std::unique_ptr<KNetObjectEthernetTCP> MakeCommandNetObject(const char* host, std::uint16_t port);
std::unique_ptr<KNetObjectEthernetTCP> MakeDataNetObject(const char* host, std::uint16_t port);
