// OrbisTCPClientConnector, the optical-CMM client's connector: it accepts the configured server
// (for "127.0.0.1" any of this computer's own addresses), introduces the client with its
// identity manifest, hands the two connections to the connection client and turns a refusal
// into the client's refused state with the identity and status the server sent.
//
// The identity manifest (the manifest's second text):
//   <ClientIdentity><InstanceIdentifier/><ApplicationCode/><ApplicationVersion/>
//   <ApplicationDisplayName/></ClientIdentity><OrbisTCPProtocolVersion/>
// A refusal's identity text: ClientIdentity with InstanceIdentifier, ApplicationCode,
// ApplicationVersion, ApplicationDisplayName, OrbisTCPProtocolVersion and an optional Status,
// each looked for after the one before.
#pragma once

#include <string>

#include "localisers/QuorinOcmmDriver/orbis/clientidentity.h"
#include "localisers/QuorinOcmmDriver/orbis/connectormessages.h"
#include "localisers/QuorinOcmmDriver/orbis/kdoubleconnectionconnector.h"

class OrbisTCPConnectionClient;

class OrbisTCPClientConnector : public KDoubleConnectionConnector {
 public:
  // The status a refusal without a Status element counts as.
  static constexpr int kUnknownRefusal = 7;

  OrbisTCPClientConnector(OrbisTCPConnectionClient* client, OrbisNetworkSettings network,
                          KStopwatch::Clock clock = {});
  ~OrbisTCPClientConnector() override;

  int PrepareManifest(const std::string& serverAddress, bool* accept, int* clientValue,
                      std::string* first, std::string* second) override;
  // 154002 as root without a client (both connections deleted); 154001 appended when the client
  // does not take them.
  int TransferDoubleConnection(const std::string& serverAddress, const std::string& identityText,
                               std::unique_ptr<KNetObjectEthernetTCP> primary,
                               std::unique_ptr<KNetObjectEthernetTCP> secondary) override;
  // 154004 as root for an identity text that lacks an element; 154003 appended when the client
  // does not record the refusal.
  int NotifyDenial(int code, const std::string& identityText) override;

  static std::string BuildIdentityManifest(const ClientIdentity& identity);
  // false when ClientIdentity or one of its first five children is missing.
  static bool ParseRefusalIdentity(const std::string& text, ClientIdentity* identity,
                                   int* status);

 private:
  OrbisTCPConnectionClient* m_client;
  KMessageRemote2ParvoConfig_echoRequest m_echoRequest;
};
