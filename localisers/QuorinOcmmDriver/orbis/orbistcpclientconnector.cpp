// The optical-CMM client's connector.
#include "localisers/QuorinOcmmDriver/orbis/orbistcpclientconnector.h"

#include "framework/core/klogger.h"
#include "framework/filers/mxmldocument.h"
#include "framework/k/kerrors.h"
#include "framework/k/ksocket.h"
#include "localisers/QuorinOcmmDriver/orbis/orbistcpconnectionclient.h"

// The echo request is built before the base reads its sequence: the base only keeps a reference.
OrbisTCPClientConnector::OrbisTCPClientConnector(OrbisTCPConnectionClient* client,
                                                 OrbisNetworkSettings network,
                                                 KStopwatch::Clock clock)
    : KDoubleConnectionConnector(m_echoRequest, std::move(network), std::move(clock)),
      m_client(client) {
  // GetInstance may return null; the connector then works without a registered name.
  if (KLogger* logger = KLogger::GetInstance()) {
    logger->RegisterName(154000, "OrbisTCPClientConnector");
  }
}

OrbisTCPClientConnector::~OrbisTCPClientConnector() = default;

// Nesting follows the cursor: EnterElement makes the next four elements children of ClientIdentity
// until LeaveElement steps back out.
std::string OrbisTCPClientConnector::BuildIdentityManifest(const ClientIdentity& identity) {
  MXmlDocument document;
  document.AddElement("ClientIdentity", "");
  document.EnterElement();
  document.AddElement("InstanceIdentifier", identity.InstanceIdentifier);
  document.AddElement("ApplicationCode", identity.ApplicationCode);
  document.AddElement("ApplicationVersion", identity.ApplicationVersion.c_str());
  document.AddElement("ApplicationDisplayName", identity.ApplicationDisplayName.c_str());
  document.LeaveElement();
  // Added after LeaveElement, so the protocol version is a sibling of ClientIdentity here, whereas
  // ParseRefusalIdentity looks for it among the children.
  document.AddElement("OrbisTCPProtocolVersion", identity.OrbisTCPProtocolVersion.c_str());
  return document.GetDocument();
}

bool OrbisTCPClientConnector::ParseRefusalIdentity(const std::string& text,
                                                   ClientIdentity* identity, int* status) {
  MXmlDocument document(text.c_str());
  if (!document.FindElement("ClientIdentity")) return false;
  const char* names[] = {"InstanceIdentifier", "ApplicationCode", "ApplicationVersion",
                         "ApplicationDisplayName", "OrbisTCPProtocolVersion"};
  std::string values[5];
  // The texts are gathered in a local array first, so a missing element returns false with
  // *identity and *status untouched. The order of names fixes the index used below, for example
  // values[2] is the application version.
  for (int i = 0; i < 5; ++i) {
    if (!document.FindChildElement(names[i])) return false;
    values[i] = document.GetTextAt(document.GetChildPosition());
  }
  identity->InstanceIdentifier = LeadingDecimal(values[0]);
  identity->ApplicationCode = LeadingDecimal(values[1]);
  identity->ApplicationVersion = values[2];
  identity->ApplicationDisplayName = values[3];
  identity->OrbisTCPProtocolVersion = values[4];
  *status = document.FindChildElement("Status")
                ? LeadingDecimal(document.GetTextAt(document.GetChildPosition()))
                : kUnknownRefusal;
  return true;
}

int OrbisTCPClientConnector::PrepareManifest(const std::string& serverAddress, bool* accept,
                                             int* clientValue, std::string* first,
                                             std::string* second) {
  *clientValue = -1;
  *first = "2.0";
  // A missing client or identity is no error: the method still returns 0 and refuses through
  // *accept, with *second left empty. The null tests come first in the condition because the
  // address check dereferences m_client.
  const ClientIdentity* identity = m_client ? m_client->GetIdentity() : nullptr;
  *accept = m_client && identity &&
            KSocket::IsAcceptedServerAddress(m_client->GetServerAddress().c_str(),
                                             serverAddress.c_str());
  *second = *accept ? BuildIdentityManifest(*identity) : std::string();
  return 0;
}

// Both connections arrive as owning pointers, so each return path settles their ownership without
// explicit deletes.
int OrbisTCPClientConnector::TransferDoubleConnection(
    const std::string&, const std::string&, std::unique_ptr<KNetObjectEthernetTCP> primary,
    std::unique_ptr<KNetObjectEthernetTCP> secondary) {
  if (!m_client) return K_ROOT_ERROR(154002, this);
  if (m_client->TakeConnections(std::move(primary), std::move(secondary)) != 0) {
    return K_CASCADE_ERROR(154001, this);
  }
  return 0;
}

// The numeric code is ignored; the status handed to the client comes from the identity text alone.
int OrbisTCPClientConnector::NotifyDenial(int, const std::string& identityText) {
  ClientIdentity reported;
  int status = kUnknownRefusal;
  // Parsing comes before the client is looked at, so a malformed text gives 154004 whether or not
  // there is a client.
  if (!ParseRefusalIdentity(identityText, &reported, &status)) return K_ROOT_ERROR(154004, this);
  if (!m_client || m_client->RecordDenial(reported, status) != 0) {
    return K_CASCADE_ERROR(154003, this);
  }
  return 0;
}
