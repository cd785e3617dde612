// The messages of discovery and connection set-up (little-endian; a string is a u16 byte count
// and the bytes):
//
//   1360 echoRequest   driver to the request group   string "<Request><Version>2</Version></Request>"
//   1361 echoReply     replier to driver             string: XML with Version (and IpAddressRemote)
//   1377 echoRoute     driver to replier             string: the route text
//   1422 manifest      first on the primary          i32 format 2; i32 client value; three strings
//   1423 accept        server on the primary         string refusal; string identity; u16 token;
//                                                    string trailing text
//   1424 token         first on the secondary        u16 token
//
// The driver only writes the manifest and the token and only reads the accept message.
#pragma once

#include <cstdint>
#include <string>

#include "localisers/QuorinOcmmDriver/k/kmessage.h"

class KMessageRemote2ParvoConfig_echoRequest : public KMessageString {
  K_DECLARE_CLASS(KMessageRemote2ParvoConfig_echoRequest)

 public:
  static constexpr const char* kText = "<Request><Version>2</Version></Request>";
  KMessageRemote2ParvoConfig_echoRequest() : KMessageString(kText, 0) {}
};

class KMessageParvoConfig2Remote_echoReply : public KMessageString {
  K_DECLARE_CLASS(KMessageParvoConfig2Remote_echoReply)

 public:
  using KMessageString::KMessageString;
  // OnEchoReply on the connector; 136102 appended on failure.
  int ReactToEvent(KDoubleConnectionConnector* connector) override;
  using KMessageString::ReactToEvent;
};

class KMessageRemote2ParvoConfig_echoRoute : public KMessageString {
  K_DECLARE_CLASS(KMessageRemote2ParvoConfig_echoRoute)

 public:
  using KMessageString::KMessageString;
};

class KMessageConnector2Acceptor_manifest : public KMessageEmpty {
  K_DECLARE_CLASS(KMessageConnector2Acceptor_manifest)

 public:
  KMessageConnector2Acceptor_manifest() = default;
  KMessageConnector2Acceptor_manifest(int clientValue, std::string first, std::string second)
      : m_clientValue(clientValue), m_first(std::move(first)), m_second(std::move(second)) {}
  std::uint32_t GetBodyLength() const override {
    return static_cast<std::uint32_t>(14 + m_first.size() + m_second.size() + m_third.size());
  }
  int EncodeBody(KEncodeCursor& cursor) const override;

 private:
  int m_format = 2;
  int m_clientValue = -1;
  std::string m_first;
  std::string m_second;
  std::string m_third;
};

class KMessageAcceptor2Connector_accept : public KMessageEmpty {
  K_DECLARE_CLASS(KMessageAcceptor2Connector_accept)

 public:
  const std::string& GetRefusalText() const { return m_refusal; }
  const std::string& GetIdentityText() const { return m_identity; }
  std::uint16_t GetToken() const { return m_token; }
  std::uint32_t GetBodyLength() const override {
    return static_cast<std::uint32_t>(8 + m_refusal.size() + m_identity.size() + m_trailing.size());
  }
  int DecodeBody(KDecodeCursor& cursor) override;

 private:
  std::string m_refusal;
  std::string m_identity;
  std::uint16_t m_token = 0;
  std::string m_trailing;
};

class KMessageConnector2Acceptor_token : public KMessageUnsignedShort {
  K_DECLARE_CLASS(KMessageConnector2Acceptor_token)

 public:
  using KMessageUnsignedShort::KMessageUnsignedShort;
};
