// The messages between the driver's router helper proxy and the local router service, one
// datagram each (little-endian; a string is a u16 byte count and the bytes). Requests, each
// answered by a message that carries the request's sequence as its reference:
//
//   934 GetNetworkStatus               nothing
//   937 AddIPAddress                   string: address
//   938 DeleteIPAddress                string: address
//   939 SetLANname                     string: name (never sent by the driver)
//   941 UpdateLANnetworkGateway        nothing (the reply wait travels with the object)
//   942 DeleteRoutes                   nothing
//   944 AddIPAddressWithInterface      string: first text; string: second text
//
// Replies and reports: 935 NetworkStatus (u8: 1 up), 936 acknowledgement, 940 gatewayIPaddress
// (string), 943 Error (string: the service's error chain).
#pragma once

#include <cstdint>
#include <string>

#include "localisers/QuorinOcmmDriver/k/kmessage.h"

// Every request waits this long for its reply unless it says otherwise.
inline constexpr std::uint32_t kRouterReplyWaitMs = 2003;

#define ROUTER_REQUEST(Class, Base)                           \
  class Class : public Base {                                 \
    K_DECLARE_CLASS(Class)                                    \
                                                              \
   public:                                                    \
    using Base::Base;                                         \
    int GenerateEvent(MorrowHelperProxy* proxy) override;     \
    using Base::GenerateEvent;                                \
  }

ROUTER_REQUEST(KMessage2RouterGetNetworkStatus, KMessageEmpty);
ROUTER_REQUEST(KMessage2RouterAddIPAddress, KMessageString);
ROUTER_REQUEST(KMessage2RouterDeleteIPAddress, KMessageString);
ROUTER_REQUEST(KMessage2RouterDeleteRoutes, KMessageEmpty);

#undef ROUTER_REQUEST

class KMessage2RouterSetLANname : public KMessageString {
  K_DECLARE_CLASS(KMessage2RouterSetLANname)

 public:
  using KMessageString::KMessageString;
};

class KMessage2RouterUpdateLANnetworkGateway : public KMessageEmpty {
  K_DECLARE_CLASS(KMessage2RouterUpdateLANnetworkGateway)

 public:
  explicit KMessage2RouterUpdateLANnetworkGateway(std::uint32_t replyWaitMs = 20000)
      : m_replyWaitMs(replyWaitMs) {}
  std::uint32_t GetReplyWaitMs() const { return m_replyWaitMs; }
  int GenerateEvent(MorrowHelperProxy* proxy) override;
  using KMessageEmpty::GenerateEvent;

 private:
  std::uint32_t m_replyWaitMs;
};

class KMessage2RouterAddIPAddressWithInterface : public KMessageEmpty {
  K_DECLARE_CLASS(KMessage2RouterAddIPAddressWithInterface)

 public:
  KMessage2RouterAddIPAddressWithInterface() = default;
  KMessage2RouterAddIPAddressWithInterface(std::string first, std::string second)
      : m_first(std::move(first)), m_second(std::move(second)) {}
  std::uint32_t GetBodyLength() const override {
    return static_cast<std::uint32_t>(4 + m_first.size() + m_second.size());
  }
  int EncodeBody(KEncodeCursor& cursor) const override;
  int GenerateEvent(MorrowHelperProxy* proxy) override;
  using KMessageEmpty::GenerateEvent;

 private:
  std::string m_first;
  std::string m_second;
};

class KMessageFromRouter_NetworkStatus : public KMessageByte {
  K_DECLARE_CLASS(KMessageFromRouter_NetworkStatus)

 public:
  using KMessageByte::KMessageByte;
  int ReactToEvent(MorrowHelperProxy* proxy) override;
  using KMessageByte::ReactToEvent;
};

class KMessageFromRouter_acknowledgement : public KMessageAcknowledgement {
  K_DECLARE_CLASS(KMessageFromRouter_acknowledgement)

 public:
  using KMessageAcknowledgement::KMessageAcknowledgement;
  int ReactToEvent(MorrowHelperProxy*) override { return 0; }
  using KMessageAcknowledgement::ReactToEvent;
};

class KMessageFromRouter_gatewayIPaddress : public KMessageString {
  K_DECLARE_CLASS(KMessageFromRouter_gatewayIPaddress)

 public:
  using KMessageString::KMessageString;
  int ReactToEvent(MorrowHelperProxy* proxy) override;
  using KMessageString::ReactToEvent;
};

class KMessageFromRouter_Error : public KMessageString {
  K_DECLARE_CLASS(KMessageFromRouter_Error)

 public:
  using KMessageString::KMessageString;
  // The service's chain becomes the thread's, then 94301: always fails.
  int ReactToEvent(MorrowHelperProxy* proxy) override;
  using KMessageString::ReactToEvent;
};
