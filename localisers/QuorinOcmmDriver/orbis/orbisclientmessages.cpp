// The client-to-server messages.
#include "localisers/QuorinOcmmDriver/orbis/orbisclientmessages.h"

#include "framework/k/kerrors.h"
#include "localisers/QuorinOcmmDriver/k/kcodeczlib.h"
#include "localisers/QuorinOcmmDriver/orbis/orbistcpconnectionclient.h"

// Sends the client's messages to the server on the command connection. Each GenerateEvent passes
// its message and two error codes to SendOnCommandConnection, which looks up the connection and
// sends. Two messages encode their bodies here: setSettings, whose document is compressed on
// construction, and the subscription to an output channel group.
K_REGISTER_CLASS(KMessageOrbisClient2OrbisServer_disconnect, KMessageEmpty,
                 kClassKMessageOrbisClient2OrbisServer_disconnect);
K_REGISTER_CLASS(KMessageOrbisClient2OrbisServer_acknowledgement, KMessageAcknowledgement,
                 kClassKMessageOrbisClient2OrbisServer_acknowledgement);
K_REGISTER_CLASS(KMessageOrbisClient2OrbisServer_queueStart, KMessageUnsignedShort,
                 kClassKMessageOrbisClient2OrbisServer_queueStart);
K_REGISTER_CLASS(KMessageOrbisClient2OrbisServer_queueTrigger, KMessageUnsignedShort,
                 kClassKMessageOrbisClient2OrbisServer_queueTrigger);
K_REGISTER_CLASS(KMessageOrbisClient2OrbisServer_queueStop, KMessageUnsignedShort,
                 kClassKMessageOrbisClient2OrbisServer_queueStop);
K_REGISTER_CLASS(KMessageOrbisClient2OrbisServer_queueResume, KMessageUnsignedShort,
                 kClassKMessageOrbisClient2OrbisServer_queueResume);
K_REGISTER_CLASS(KMessageOrbisClient2OrbisServer_getSettings, KMessageUnsignedShort,
                 kClassKMessageOrbisClient2OrbisServer_getSettings);
K_REGISTER_CLASS(KMessageOrbisClient2OrbisServer_setSettings, KMessageUnsignedShort,
                 kClassKMessageOrbisClient2OrbisServer_setSettings);
K_REGISTER_CLASS(KMessageOrbisClient2OrbisServer_subscribeToOutputChannelGroup, KMessageEmpty,
                 kClassKMessageOrbisClient2OrbisServer_subscribeToOutputChannelGroup);

// A null client and a client without a command connection are treated alike: both start a new
// error chain with noConnectionCode. A failed send appends sendCode to the existing chain instead.
// In both cases the message is the object the error names.
int SendOnCommandConnection(OrbisTCPConnectionClient* client, KMessage& message, int sendCode,
                            int noConnectionCode) {
  KNetObjectEthernetTCP* connection = client ? client->GetCommandConnection() : nullptr;
  if (!connection) return K_ROOT_ERROR(noConnectionCode, &message);
  if (connection->Send(message) != 0) return K_CASCADE_ERROR(sendCode, &message);
  return 0;
}

int KMessageOrbisClient2OrbisServer_disconnect::GenerateEvent(OrbisTCPConnectionClient* client) {
  // Each message class has its own pair of codes, the even one for a failed send and the next for
  // no connection: here 156200 and 156201.
  return SendOnCommandConnection(client, *this, 156200, 156201);
}
int KMessageOrbisClient2OrbisServer_acknowledgement::GenerateEvent(
    OrbisTCPConnectionClient* client) {
  return SendOnCommandConnection(client, *this, 156300, 156301);
}
int KMessageOrbisClient2OrbisServer_queueStart::GenerateEvent(OrbisTCPConnectionClient* client) {
  return SendOnCommandConnection(client, *this, 156400, 156401);
}
int KMessageOrbisClient2OrbisServer_queueTrigger::GenerateEvent(
    OrbisTCPConnectionClient* client) {
  return SendOnCommandConnection(client, *this, 156500, 156501);
}
int KMessageOrbisClient2OrbisServer_queueStop::GenerateEvent(OrbisTCPConnectionClient* client) {
  return SendOnCommandConnection(client, *this, 156600, 156601);
}
int KMessageOrbisClient2OrbisServer_queueResume::GenerateEvent(OrbisTCPConnectionClient* client) {
  return SendOnCommandConnection(client, *this, 156700, 156701);
}
int KMessageOrbisClient2OrbisServer_getSettings::GenerateEvent(OrbisTCPConnectionClient* client) {
  return SendOnCommandConnection(client, *this, 156800, 156801);
}

KMessageOrbisClient2OrbisServer_setSettings::KMessageOrbisClient2OrbisServer_setSettings(
    std::uint16_t requestId, std::string document)
    : KMessageUnsignedShort(requestId), m_document(std::move(document)) {
  // Encoding reads m_document because the parameter has already been moved from. Doing it here
  // means that EncodeBody, which is const, only has to copy finished bytes.
  KCodecZLib(9).Encode(m_compressed, m_document);
}

int KMessageOrbisClient2OrbisServer_setSettings::EncodeBody(KEncodeCursor& cursor) const {
  // The length is sent in 16 bits, so more than 65535 compressed bytes are refused; without this
  // test a size of 65536 would be sent as 0. The limit applies to the compressed form, so the
  // document itself may be longer.
  if (m_compressed.size() > 0xFFFF) return K_ROOT_ERROR(2114, this);
  // The room is checked before the first Put, so a body that does not fit is not begun.
  if (cursor.Remaining() < GetBodyLength()) return BadBody();
  // The order is request id, compressed length, compressed bytes: 100 compressed bytes take 2 + 2
  // + 100 = 104 bytes.
  cursor.PutU16(GetValue());
  cursor.PutU16(static_cast<std::uint16_t>(m_compressed.size()));
  cursor.PutBytes(m_compressed.data(), m_compressed.size());
  return 0;
}

int KMessageOrbisClient2OrbisServer_setSettings::GenerateEvent(OrbisTCPConnectionClient* client) {
  return SendOnCommandConnection(client, *this, 156900, 156901);
}

int KMessageOrbisClient2OrbisServer_subscribeToOutputChannelGroup::EncodeBody(
    KEncodeCursor& cursor) const {
  // Groups 0 to 2 are accepted. The test comes before the cast to unsigned, which would turn -1
  // into 4294967295.
  if (m_group < 0 || m_group > 2) return K_ROOT_ERROR(157003, this);
  // Four bytes for the group and two for the flag.
  if (cursor.Remaining() < 6) return BadBody();
  cursor.PutU32(static_cast<std::uint32_t>(m_group));
  cursor.PutU16(m_flag);
  return 0;
}

int KMessageOrbisClient2OrbisServer_subscribeToOutputChannelGroup::DecodeBody(KDecodeCursor&) {
  // Nothing is taken from the cursor, so the group and the flag keep their values and the call
  // succeeds for any body.
  return 0;
}

int KMessageOrbisClient2OrbisServer_subscribeToOutputChannelGroup::GenerateEvent(
    OrbisTCPConnectionClient* client) {
  return SendOnCommandConnection(client, *this, 157000, 157001);
}
