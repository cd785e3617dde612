// Opens the two TCP connections of a controller, primary (control) then secondary (data), as
// framed transports; both or neither. The transports belong to the caller once Go succeeds.
#pragma once

#include <cstdint>

class KNetObjectEthernetTCP;

class cDoubleConnectionConnector {
 public:
  // The connect time-out of each connection.
  static constexpr long kConnectSeconds = 1;

  // The primary send size is kept but not used: the primary transport takes its receive size
  // for both buffers.
  cDoubleConnectionConnector(std::uint32_t primarySendSize, std::uint32_t primaryReceiveSize,
                             std::uint32_t secondarySendSize, std::uint32_t secondaryReceiveSize,
                             std::uint32_t primaryReceiveTimeoutMs,
                             std::uint32_t primarySendTimeoutMs,
                             std::uint32_t secondaryReceiveTimeoutMs,
                             std::uint32_t secondarySendTimeoutMs);
  virtual ~cDoubleConnectionConnector() = default;

  // 0 with both transports; else 142107 (primary failed) or 142108 (secondary failed), added
  // above the transport's errors, with neither (an opened primary is closed again).
  int Go(const char* host, std::uint16_t primaryPort, std::uint16_t secondaryPort,
         KNetObjectEthernetTCP** primary, KNetObjectEthernetTCP** secondary);
  int ConnectPrimary(const char* host, KNetObjectEthernetTCP** primary);
  int ConnectSecondary(const char* host, KNetObjectEthernetTCP** secondary);

 private:
  std::uint16_t m_primaryPort = 0;
  std::uint16_t m_secondaryPort = 0;
  [[maybe_unused]] std::uint32_t m_primarySendSize;
  std::uint32_t m_primaryReceiveSize;
  std::uint32_t m_secondarySendSize;
  std::uint32_t m_secondaryReceiveSize;
  std::uint32_t m_primaryReceiveTimeoutMs;
  std::uint32_t m_primarySendTimeoutMs;
  std::uint32_t m_secondaryReceiveTimeoutMs;
  std::uint32_t m_secondarySendTimeoutMs;
};
