// Opens the two TCP connections of a controller and hands the transports to the control and
// the data connection client. One is built for each connect and discarded afterwards.
#pragma once

#include <cstdint>

#include "scanserver/KeskDscanner/link/kframe.h"

class KKeskDControlConnectionClient;
class KKeskDDataConnectionClient;

class cKeskDConnector {
 public:
  // The buffer sizes and time-outs of the two connections.
  static constexpr std::uint32_t kControlSendSize = 256, kControlReceiveSize = 65562;
  static constexpr std::uint32_t kDataSendSize = 256, kDataReceiveSize = 1572882;
  static constexpr std::uint32_t kTimeoutMs = 5000;
  // The largest image block a data frame can carry: the frame's header and the block's
  // length field take the rest of the receive buffer.
  static constexpr std::uint32_t kLargestImage = kDataReceiveSize - kframe::kHeaderSize - 4;

  explicit cKeskDConnector(std::uint16_t controlPort = kframe::kControlPort,
                           std::uint16_t dataPort = kframe::kDataPort)
      : m_controlPort(controlPort), m_dataPort(dataPort) {}
  virtual ~cKeskDConnector() = default;

  // Detaches both clients, opens both connections, attaches them; 0, or the connector's code
  // with both clients detached.
  int Connect(const char* address, KKeskDControlConnectionClient* control,
              KKeskDDataConnectionClient* data);

 private:
  std::uint16_t m_controlPort;
  std::uint16_t m_dataPort;
};
