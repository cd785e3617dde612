// MorrowHelperProxy, the driver's client of the local router helper service, which sets the IP
// routes to an optical-CMM server on another computer: one request datagram at a time, each
// waited for until the service's message that references it (see routermessages.h). The
// sockets open on first use and stay open until an exchange fails on a closed socket. Only
// datagrams from the service's own address and port are taken in. Used by one thread; no lock.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "localisers/QuorinOcmmDriver/k/kmessageeventhandler.h"
#include "localisers/QuorinOcmmDriver/k/knetobjects.h"

class MorrowHelperBase {
 public:
  virtual ~MorrowHelperBase() = default;
  virtual std::string GetLANnetworkGateway() const { return m_gateway; }
  virtual int UpdateLANnetworkGateway(std::uint32_t replyWaitMs) = 0;
  virtual int TestNetworkConnection() = 0;
  virtual int AddRoute(const std::string& first, const std::string& second) = 0;
  virtual int AddRoute(const std::string& address) = 0;
  virtual int DeleteRoute(const std::string& address) = 0;
  virtual int DeleteRoutes() = 0;

 protected:
  std::string m_gateway = "0.0.0.0";
};

class MorrowHelperProxy : public MorrowHelperBase {
 public:
  MorrowHelperProxy(std::string serviceAddress, std::uint16_t servicePort);
  ~MorrowHelperProxy() override;

  // 93305 appended on failure.
  int UpdateLANnetworkGateway(std::uint32_t replyWaitMs) override;
  // 93302 appended on failure; a status of down after a good exchange is 93303 as a new tree.
  int TestNetworkConnection() override;
  // The route to a server: AddIPAddressWithInterface (first, second); 93300 appended on failure.
  int AddRoute(const std::string& first, const std::string& second) override;
  int AddRoute(const std::string& address) override;
  // 93301, 93312 appended on failure.
  int DeleteRoute(const std::string& address) override;
  int DeleteRoutes() override;

  // 0, or 93308 appended (93309 as root when the event handler cannot be made).
  int OpenSockets();
  void CloseSockets();
  bool AreSocketsOpen() const { return m_open; }
  bool GetNetworkStatus() const { return m_networkStatus; }

  // A request's exchange: sends it, then waits for its reply; messageCode appended on failure.
  int Exchange(KMessage& request, std::uint32_t replyWaitMs, int messageCode);
  // Opens the sockets when closed, then waits; 93304 appended on failure.
  int WaitForReplyOnNetworkConnection(std::uint16_t reference, std::uint32_t timeoutMs);
  // Every message that arrives; 93306 appended when its reaction fails.
  int ReactToEvent(KMessage* message);

  void SetNetworkStatus(bool up) { m_networkStatus = up; }
  void SetLANnetworkGateway(const std::string& address) { m_gateway = address; }

 private:
  // Steps 2 to 4 of every request: failureCode appended on failure.
  int Request(KMessage& request, int failureCode);

  std::string m_serviceAddress;
  std::uint16_t m_servicePort;
  bool m_networkStatus = false;
  bool m_open = false;
  std::unique_ptr<KNetObjectEthernetUDP> m_udp;
  std::unique_ptr<KMessageEventHandler<MorrowHelperProxy>> m_handler;
};
