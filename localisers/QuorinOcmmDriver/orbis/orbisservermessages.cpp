// The server-to-client messages: their bodies and their reactions on the client.
#include "localisers/QuorinOcmmDriver/orbis/orbisservermessages.h"

#include <cstring>

#include "framework/k/kerrors.h"
#include "localisers/QuorinOcmmDriver/k/karchivexml.h"
#include "localisers/QuorinOcmmDriver/k/kcodeczlib.h"
#include "localisers/QuorinOcmmDriver/orbis/orbishardwareconfiguration.h"
#include "localisers/QuorinOcmmDriver/orbis/orbissettings.h"
#include "localisers/QuorinOcmmDriver/orbis/orbistcpconnectionclient.h"

// Registers the server's message classes, decodes the bodies that have their own layout and hands
// each arrival to the client. Decoding comes first and fills the message; ReactToEvent then passes
// its content to a client handler, where there is one, and a handler's failure is cascaded with
// the message's own code. The messages that carry an error chain put it in place of the thread's
// chain before any handler runs, so the handler finds the server's errors there. Decoders with
// several fields work on a copy of the cursor and move the caller's only on success.
K_REGISTER_CLASS(KMessageOrbisServer2OrbisClient_disconnect, KMessageEmpty,
                 kClassKMessageOrbisServer2OrbisClient_disconnect);
K_REGISTER_CLASS(KMessageOrbisServer2OrbisClient_acknowledgement, KMessageAcknowledgement,
                 kClassKMessageOrbisServer2OrbisClient_acknowledgement);
K_REGISTER_CLASS(KMessageOrbisServer2OrbisClient_error, KMessageString,
                 kClassKMessageOrbisServer2OrbisClient_error);
K_REGISTER_CLASS(KMessageOrbisServer2OrbisClient_resultSuccess, KMessageUnsignedShort,
                 kClassKMessageOrbisServer2OrbisClient_resultSuccess);
K_REGISTER_CLASS(KMessageOrbisServer2OrbisClient_resultFailure, KMessageUnsignedShort,
                 kClassKMessageOrbisServer2OrbisClient_resultFailure);
K_REGISTER_CLASS(KMessageOrbisServer2OrbisClient_cycle, KMessageEmpty,
                 kClassKMessageOrbisServer2OrbisClient_cycle);
K_REGISTER_CLASS(KMessageOrbisServer2OrbisClient_stateChange, KMessageUnsignedShort,
                 kClassKMessageOrbisServer2OrbisClient_stateChange);
K_REGISTER_CLASS(KMessageOrbisServer2OrbisClient_spontaneousError, KMessageString,
                 kClassKMessageOrbisServer2OrbisClient_spontaneousError);
K_REGISTER_CLASS(KMessageOrbisServer2OrbisClient_sendSettings, KMessageUnsignedShort,
                 kClassKMessageOrbisServer2OrbisClient_sendSettings);
K_REGISTER_CLASS(KMessageOrbisServer2OrbisClient_buttonEvent, KMessageEmpty,
                 kClassKMessageOrbisServer2OrbisClient_buttonEvent);
K_REGISTER_CLASS(KMessageOrbisServer2OrbisClient_HardwareConfigChanged, KMessageString,
                 kClassKMessageOrbisServer2OrbisClient_HardwareConfigChanged);

namespace {

// The bytes of a transmitted value of each kind (index = kind); 0 for an unknown kind.
constexpr std::uint32_t kValueBytes[6] = {0, 8, 24, 96, 8, 20};

// A string (u16 count, the bytes) at the cursor, only when the body holds all of it.
bool GetString(KDecodeCursor& cursor, std::string* text) {
  // Works on a copy, so a refused string leaves the caller's cursor in front of the count. A count
  // of 5 with 3 bytes left is refused; a count of 0 succeeds with an empty text.
  KDecodeCursor probe = cursor;
  std::uint16_t count = 0;
  if (!probe.GetU16(&count) || probe.Remaining() < count) return false;
  text->assign(reinterpret_cast<const char*>(probe.Position()), count);
  probe.Skip(count);
  cursor = probe;
  return true;
}

// The result of the read is not looked at, so the caller must have checked that eight bytes are
// left.
double GetF64(KDecodeCursor& cursor) {
  double value = 0;
  cursor.GetBytes(&value, sizeof(value));
  return value;
}

// The three reads are separate statements because C++ does not fix the order in which arguments
// are evaluated; inside the constructor call the coordinates could be mixed up. The w is 1 for a
// point and 0 for a direction.
Vector GetVector(KDecodeCursor& cursor, double w) {
  const double x = GetF64(cursor);
  const double y = GetF64(cursor);
  const double z = GetF64(cursor);
  return Vector(x, y, z, w);
}

// A new value of kind with the transmitted value read from the cursor, whose room is checked.
std::unique_ptr<KValue> ReadValue(std::uint8_t kind, bool withValue, KDecodeCursor& cursor) {
  // The kind must already be checked: the default branch takes everything but 1 to 4 as a
  // centroid. Without a transmitted value the object is still created, so that status and
  // timestamp have a place to go.
  switch (kind) {
    case 1: {
      auto value = std::make_unique<KValue1D>();
      if (withValue) value->SetValue(GetF64(cursor));
      return value;
    }
    case 2: {
      auto value = std::make_unique<KValue3D>();
      if (withValue) value->SetValue(GetVector(cursor, 1.0));
      return value;
    }
    case 3: {
      auto value = std::make_unique<KValue6D>();
      if (withValue) {
        // The origin comes first in the body but is the last argument of Frame.
        const Vector origin = GetVector(cursor, 1.0);
        const Vector x = GetVector(cursor, 0.0);
        const Vector y = GetVector(cursor, 0.0);
        const Vector z = GetVector(cursor, 0.0);
        value->GetValue() = Frame(x, y, z, origin);
      }
      return value;
    }
    case 4: {
      auto value = std::make_unique<KValueTime>();
      if (withValue) {
        KValueTime::Bytes bytes{};
        cursor.GetBytes(bytes.data(), bytes.size());
        value->SetValue(bytes);
      }
      return value;
    }
    default: {
      auto value = std::make_unique<KValueCentroid>();
      if (withValue) {
        value->SetValue(GetF64(cursor));
        value->SetQuality(GetF64(cursor));
        std::uint16_t minimum = 0, maximum = 0;
        cursor.GetU16(&minimum);
        cursor.GetU16(&maximum);
        value->SetIntensities(minimum, maximum);
      }
      return value;
    }
  }
}

// The server's error chain replaces the thread's (a text without § leaves it), then code.
int AdoptServerChain(const std::string& text, int code, const void* message) {
  KErrorHandler::SetErrorChainText(text);
  return K_CASCADE_ERROR(code, message);
}

}  // namespace

int KMessageOrbisServer2OrbisClient_disconnect::ReactToEvent(OrbisTCPConnectionClient* client) {
  client->OnDisconnectMessage();
  return 0;
}

int KMessageOrbisServer2OrbisClient_acknowledgement::ReactToEvent(OrbisTCPConnectionClient*) {
  return 0;
}

// No client handler is called here, and the cascaded code is the result of the reaction, whereas
// spontaneousError returns 0.
int KMessageOrbisServer2OrbisClient_error::ReactToEvent(OrbisTCPConnectionClient*) {
  return AdoptServerChain(GetText(), 154402, this);
}

int KMessageOrbisServer2OrbisClient_resultSuccess::ReactToEvent(
    OrbisTCPConnectionClient* client) {
  if (client->OnResultMessage(GetValue(), 0) != 0) return K_CASCADE_ERROR(154502, this);
  return 0;
}

// The request id is stored only after the text has been read as well, so a refused body changes
// neither.
int KMessageOrbisServer2OrbisClient_resultFailure::DecodeBody(KDecodeCursor& cursor) {
  KDecodeCursor probe = cursor;
  std::uint16_t requestId = 0;
  if (!probe.GetU16(&requestId) || !GetString(probe, &m_text)) return BadBody();
  SetValue(requestId);
  cursor = probe;
  return 0;
}

int KMessageOrbisServer2OrbisClient_resultFailure::ReactToEvent(
    OrbisTCPConnectionClient* client) {
  // The chain is adopted before the client is told, so that whoever handles the result finds the
  // server's errors in this thread. The 154602 passed on marks the request as failed, where
  // resultSuccess passes 0.
  AdoptServerChain(m_text, 154602, this);
  if (client->OnResultMessage(GetValue(), 154602) != 0) return K_CASCADE_ERROR(154602, this);
  return 0;
}

std::uint32_t KMessageOrbisServer2OrbisClient_cycle::GetBodyLength() const {
  // The fixed part is 4 bytes of group, 2 of flags and 4 of count; each item then adds its kind
  // byte. Two 3D values with flags 5 (value and status) give 10 + 2 + 48 + 8 = 68.
  std::uint32_t length = 10;
  const std::uint32_t count = static_cast<std::uint32_t>(m_values.size());
  length += count;
  if (m_flags & kFlagValues) {
    for (const auto& value : m_values) length += kValueBytes[value->GetKind()];
  }
  if (m_flags & kFlagStatus) length += 4 * count;
  if (m_flags & kFlagTimestamp) length += 4 * count;
  return length;
}

int KMessageOrbisServer2OrbisClient_cycle::DecodeBody(KDecodeCursor& cursor) {
  // Everything is decoded into locals first, so a body refused at its last item leaves the message
  // and the caller's cursor unchanged.
  KDecodeCursor probe = cursor;
  std::uint32_t group = 0, count = 0;
  std::uint16_t flags = 0;
  if (!probe.GetU32(&group) || !probe.GetU16(&flags) || !probe.GetU32(&count)) return BadBody();
  // Every item takes at least its kind byte: a count above what is left cannot be right.
  if (count > probe.Remaining()) return BadBody();
  const bool withValues = flags & kFlagValues;
  const std::uint32_t trailer = (flags & kFlagStatus ? 4 : 0) + (flags & kFlagTimestamp ? 4 : 0);
  std::vector<std::unique_ptr<KValue>> values;
  // The check above limits this reservation to the number of bytes left, so a wrong count cannot
  // ask for a huge block.
  values.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint8_t kind = 0;
    // The range test must precede the next line, where kind is the index into kValueBytes.
    if (!probe.GetU8(&kind) || kind < 1 || kind > 5) return BadBody();
    // This one check covers the rest of the item, which is why the reads below ignore their
    // results. A 3D value with flags 13 needs 24 + 4 + 4 = 32 bytes after its kind.
    if (probe.Remaining() < (withValues ? kValueBytes[kind] : 0) + trailer) return BadBody();
    std::unique_ptr<KValue> value = ReadValue(kind, withValues, probe);
    std::uint32_t word = 0;
    // Status comes before timestamp in the body, so these two blocks cannot change places.
    if (flags & kFlagStatus) {
      probe.GetU32(&word);
      value->SetStatus(static_cast<int>(word));
    }
    if (flags & kFlagTimestamp) {
      probe.GetU32(&word);
      value->SetTimestamp(static_cast<int>(word));
    }
    values.push_back(std::move(value));
  }
  // From here nothing can be refused. The move frees the values of an earlier decode, and pointers
  // to them end with it.
  m_group = group;
  m_flags = flags;
  m_values = std::move(values);
  cursor = probe;
  return 0;
}

// The client gets plain pointers in the order of the body, while the message keeps ownership. A
// handler must not delete them, and must copy what it needs beyond the message's life.
int KMessageOrbisServer2OrbisClient_cycle::ReactToEvent(OrbisTCPConnectionClient* client) {
  std::vector<KValue*> values;
  values.reserve(m_values.size());
  for (const auto& value : m_values) values.push_back(value.get());
  if (client->OnCycleMessage(GetGroup(), values) != 0) return K_CASCADE_ERROR(154902, this);
  return 0;
}

int KMessageOrbisServer2OrbisClient_stateChange::ReactToEvent(OrbisTCPConnectionClient* client) {
  if (client->OnOrbisStateChangeMessage(GetValue()) != 0) return K_CASCADE_ERROR(155002, this);
  return 0;
}

int KMessageOrbisServer2OrbisClient_spontaneousError::ReactToEvent(
    OrbisTCPConnectionClient* client) {
  // The chain has to be in place before OnErrorMessage, which gets no arguments. The reaction
  // itself counts as successful.
  AdoptServerChain(GetText(), 155102, this);
  client->OnErrorMessage();
  return 0;
}

int KMessageOrbisServer2OrbisClient_sendSettings::DecodeBody(KDecodeCursor& cursor) {
  KDecodeCursor probe = cursor;
  std::uint16_t requestId = 0;
  if (!probe.GetU16(&requestId) || !GetString(probe, &m_compressed)) return BadBody();
  SetValue(requestId);
  cursor = probe;
  // A damaged or oversized document leaves no text, which the reaction then fails to read.
  KCodecZLib(9, kMaxDocumentLength).Decode(m_document, m_compressed);
  // Success here means that the body was well formed, whatever became of the decompression.
  return 0;
}

int KMessageOrbisServer2OrbisClient_sendSettings::ReactToEvent(OrbisTCPConnectionClient* client) {
  if (client->OnReceiveSettings(m_document) != 0) return K_CASCADE_ERROR(155202, this);
  return 0;
}

int KMessageOrbisServer2OrbisClient_buttonEvent::DecodeBody(KDecodeCursor& cursor) {
  std::uint32_t button = 0;
  if (!cursor.GetU32(&button)) return BadBody();
  // A transmitted FFFFFFFF becomes -1, which is also the value of a message not yet decoded.
  m_button = static_cast<int>(button);
  return 0;
}

int KMessageOrbisServer2OrbisClient_buttonEvent::ReactToEvent(OrbisTCPConnectionClient* client) {
  if (client->OnButtonEventMessage(m_button) != 0) return K_CASCADE_ERROR(155301, this);
  return 0;
}

int KMessageOrbisServer2OrbisClient_HardwareConfigChanged::ReactToEvent(
    OrbisTCPConnectionClient* client) {
  KArchiveXML archive;
  OrBisHardwareConfiguration configuration;
  // The order matters: the text is loaded, the configuration read from it, and only a complete one
  // reaches the client. A failure at any of the three steps ends in 155401. The configuration is a
  // local, so the client must copy what it wants to keep.
  if (archive.LoadText(GetText(), 0) != 0 || configuration.ReadObject(archive) != 0 ||
      client->OnHardwareConfigChangedMessage(&configuration) != 0) {
    return K_CASCADE_ERROR(155401, this);
  }
  return 0;
}
