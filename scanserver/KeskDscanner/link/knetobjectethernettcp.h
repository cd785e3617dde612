// The framed transport over a TCP socket: one per connection of a controller, created by the
// connector and owned by the connection client that attaches it. Its socket side is the K
// framework's (framework/k/knetobjecttcp.h); a failed client construction or option adds 2203.
#pragma once

#include "framework/k/knetobjecttcp.h"
#include "framework/k/ksockettcp.h"
#include "scanserver/KeskDscanner/link/knetobject.h"

class KNetObjectEthernetTCP : public KNetObjectTCP<KNetObjectEthernet, 2203> {
 public:
  using KNetObjectTCP::KNetObjectTCP;
};
