// The discovery and connection set-up messages.
#include "localisers/QuorinOcmmDriver/orbis/connectormessages.h"

#include "framework/k/kerrors.h"
#include "localisers/QuorinOcmmDriver/orbis/kdoubleconnectionconnector.h"

K_REGISTER_CLASS(KMessageRemote2ParvoConfig_echoRequest, KMessageString,
                 kClassKMessageRemote2ParvoConfig_echoRequest);
K_REGISTER_CLASS(KMessageParvoConfig2Remote_echoReply, KMessageString,
                 kClassKMessageParvoConfig2Remote_echoReply);
K_REGISTER_CLASS(KMessageRemote2ParvoConfig_echoRoute, KMessageString,
                 kClassKMessageRemote2ParvoConfig_echoRoute);
K_REGISTER_CLASS(KMessageConnector2Acceptor_manifest, KMessageEmpty,
                 kClassKMessageConnector2Acceptor_manifest);
K_REGISTER_CLASS(KMessageAcceptor2Connector_accept, KMessageEmpty,
                 kClassKMessageAcceptor2Connector_accept);
K_REGISTER_CLASS(KMessageConnector2Acceptor_token, KMessageUnsignedShort,
                 kClassKMessageConnector2Acceptor_token);

namespace {

// The count must fit 16 bits, so 65535 bytes is the longest text; a longer one is refused before
// anything is written. "ab" goes out as 02 00 61 62.
bool PutString(KEncodeCursor& cursor, const std::string& text) {
  return text.size() <= 0xFFFF && cursor.PutU16(static_cast<std::uint16_t>(text.size())) &&
         cursor.PutBytes(text.data(), text.size());
}

// On failure the count may already have been consumed, so callers that must not lose their place
// pass a copy of the cursor.
bool TakeString(KDecodeCursor& cursor, std::string* text) {
  std::uint16_t count = 0;
  if (!cursor.GetU16(&count) || cursor.Remaining() < count) return false;
  // Copies by count, so zero bytes inside the text survive.
  text->assign(reinterpret_cast<const char*>(cursor.Position()), count);
  cursor.Skip(count);
  return true;
}

}  // namespace

int KMessageParvoConfig2Remote_echoReply::ReactToEvent(KDoubleConnectionConnector* connector) {
  if (connector->OnEchoReply(GetText(), GetReference()) != 0) {
    return K_CASCADE_ERROR(136102, this);
  }
  return 0;
}

int KMessageConnector2Acceptor_manifest::EncodeBody(KEncodeCursor& cursor) const {
  // Lengths are checked before the first write, so an oversized text leaves the cursor untouched.
  if (m_first.size() > 0xFFFF || m_second.size() > 0xFFFF) return K_ROOT_ERROR(2114, this);
  // The room for the whole body is tested once, which is why the results of the writes below are
  // not looked at. Texts of 5 and 3 bytes need 14 + 5 + 3 = 22, the 14 being two 4-byte integers
  // and three 2-byte counts.
  if (cursor.Remaining() < GetBodyLength()) return BadBody();
  cursor.PutU32(static_cast<std::uint32_t>(m_format));
  cursor.PutU32(static_cast<std::uint32_t>(m_clientValue));
  PutString(cursor, m_first);
  PutString(cursor, m_second);
  PutString(cursor, m_third);
  return 0;
}

int KMessageAcceptor2Connector_accept::DecodeBody(KDecodeCursor& cursor) {
  // Parsing runs on a copy and into locals. Members and the caller's cursor change only once all
  // four parts have been read, so a short body leaves both as they were. The smallest valid body
  // is 8 bytes: three empty texts and the token.
  KDecodeCursor probe = cursor;
  std::string refusal, identity, trailing;
  std::uint16_t token = 0;
  if (!TakeString(probe, &refusal) || !TakeString(probe, &identity) || !probe.GetU16(&token) ||
      !TakeString(probe, &trailing)) {
    return BadBody();
  }
  m_refusal = std::move(refusal);
  m_identity = std::move(identity);
  m_token = token;
  m_trailing = std::move(trailing);
  cursor = probe;
  return 0;
}
