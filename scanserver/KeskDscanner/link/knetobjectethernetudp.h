// The framed transport over a UDP socket: frames go to the peer name and port; the sender of
// the last datagram received is kept. Its socket side is the K framework's
// (framework/k/knetobjectudp.h).
#pragma once

#include "framework/k/knetobjectudp.h"
#include "framework/k/ksocketudp.h"
#include "scanserver/KeskDscanner/link/knetobject.h"

class KNetObjectEthernetUDP : public KNetObjectUDP<KNetObjectEthernet> {
 public:
  using KNetObjectUDP::KNetObjectUDP;
};
