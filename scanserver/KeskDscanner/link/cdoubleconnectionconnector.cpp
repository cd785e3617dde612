// The double connection connector.
#include "scanserver/KeskDscanner/link/cdoubleconnectionconnector.h"

#include "scanserver/KeskDscanner/link/kerrors.h"
#include "scanserver/KeskDscanner/link/knetobjectethernettcp.h"

// Each step builds one transport and tests whether it opened; a step that fails deletes its own
// transport and nulls the pointer. Go runs the primary step before the secondary and, on failure,
// deletes what is left, so the caller gets two transports or two null pointers. The ports reach
// the steps through members that Go sets first, so a step called on its own uses the ports of the
// last Go, or 0 before any.
cDoubleConnectionConnector::cDoubleConnectionConnector(
    std::uint32_t primarySendSize, std::uint32_t primaryReceiveSize,
    std::uint32_t secondarySendSize, std::uint32_t secondaryReceiveSize,
    std::uint32_t primaryReceiveTimeoutMs, std::uint32_t primarySendTimeoutMs,
    std::uint32_t secondaryReceiveTimeoutMs, std::uint32_t secondarySendTimeoutMs)
    : m_primarySendSize(primarySendSize),
      m_primaryReceiveSize(primaryReceiveSize),
      m_secondarySendSize(secondarySendSize),
      m_secondaryReceiveSize(secondaryReceiveSize),
      m_primaryReceiveTimeoutMs(primaryReceiveTimeoutMs),
      m_primarySendTimeoutMs(primarySendTimeoutMs),
      m_secondaryReceiveTimeoutMs(secondaryReceiveTimeoutMs),
      m_secondarySendTimeoutMs(secondarySendTimeoutMs) {}

int cDoubleConnectionConnector::Go(const char* host, std::uint16_t primaryPort,
                                   std::uint16_t secondaryPort, KNetObjectEthernetTCP** primary,
                                   KNetObjectEthernetTCP** secondary) {
  m_primaryPort = primaryPort;
  m_secondaryPort = secondaryPort;
  *primary = nullptr;
  *secondary = nullptr;
  int result = ConnectPrimary(host, primary);
  // The secondary is tried only once the primary is open, so the code returned is that of the
  // first step to fail.
  if (result == 0) result = ConnectSecondary(host, secondary);
  if (result != 0) {
    // When the secondary failed, *primary is still an open transport while *secondary was nulled
    // by its step. Deleting a null pointer does nothing, so neither is deleted twice.
    delete *primary;
    delete *secondary;
    *primary = nullptr;
    *secondary = nullptr;
  }
  return result;
}

int cDoubleConnectionConnector::ConnectPrimary(const char* host, KNetObjectEthernetTCP** primary) {
  *primary = new KNetObjectEthernetTCP(host, m_primaryPort, m_primaryReceiveSize,
                                       m_primaryReceiveSize, true, false, 0, 0, kConnectSeconds, 0,
                                       m_primaryReceiveTimeoutMs, m_primarySendTimeoutMs);
  // A constructor returns no result, so IsOpen is what tells whether the connection came up.
  if (!(*primary)->IsOpen()) {
    delete *primary;
    *primary = nullptr;
    return KCascadeError(142107, this, __LINE__, 142100);
  }
  return 0;
}

int cDoubleConnectionConnector::ConnectSecondary(const char* host,
                                                 KNetObjectEthernetTCP** secondary) {
  *secondary = new KNetObjectEthernetTCP(host, m_secondaryPort, m_secondarySendSize,
                                         m_secondaryReceiveSize, true, true, 0, 0,
                                         kConnectSeconds, 0, m_secondaryReceiveTimeoutMs,
                                         m_secondarySendTimeoutMs);
  if (!(*secondary)->IsOpen()) {
    delete *secondary;
    *secondary = nullptr;
    return KCascadeError(142108, this, __LINE__, 142100);
  }
  return 0;
}
