// KMessage, the base of everything the optical-CMM link sends and receives, and the primitive
// messages every protocol message derives from. A message carries the header fields the network
// object fills (sequence, reference) and encodes and decodes its own body at a bounded cursor;
// the bodies (little-endian):
//
//   KMessageEmpty (151), KMessageAcknowledgement (152)   nothing
//   KMessageByte (157)                                   the byte
//   KMessageUnsignedShort (155)                          u16
//   KMessageUnsignedLong (159)                           u32
//   KMessageString (153)                                 u16 byte count, the bytes (no terminator)
//   KMessageNBytes (158)                                 the bytes of the array
//
// A bare KMessage has no body and neither encodes nor decodes (1). The components that send and
// handle messages dispatch on them: the sender calls GenerateEvent with itself, the receiver
// ReactToEvent; a message overrides the overloads of the components it belongs to, and every
// other overload fails with the component's code as a new tree (no flow event).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "framework/k/kcursor.h"
#include "localisers/QuorinOcmmDriver/k/kanyobject.h"

// The cursors of the link's message bodies: integers travel little-endian.
using KEncodeCursor = KWriteCursorOf<KByteOrder::kLittleEndian>;
using KDecodeCursor = KReadCursorOf<KByteOrder::kLittleEndian>;

class OrbisTCPConnectionClient;
class MorrowHelperProxy;
class KDoubleConnectionConnector;

class KMessage : public KAnyObject {
  K_DECLARE_CLASS(KMessage)

 public:
  explicit KMessage(std::uint16_t reference = 0) : m_reference(reference) {}

  std::uint16_t GetSequence() const { return m_sequence; }
  void SetSequence(std::uint16_t sequence) { m_sequence = sequence; }
  std::uint16_t GetReference() const { return m_reference; }
  void SetReference(std::uint16_t reference) { m_reference = reference; }

  // The bytes EncodeBody writes and DecodeBody reads, from the current content; taken in full
  // (a text longer than a frame holds is not cut).
  virtual std::uint32_t GetBodyLength() const { return 0; }
  // Writes the body at the cursor and moves it past; 0 or a K error code.
  virtual int EncodeBody(KEncodeCursor& cursor) const;
  // Reads the body at the cursor, which ends with the frame; 0 or a K error code (a body that
  // does not fit its frame: 2107 as a new tree).
  virtual int DecodeBody(KDecodeCursor& cursor);

  virtual int GenerateEvent(OrbisTCPConnectionClient* client);
  virtual int GenerateEvent(MorrowHelperProxy* proxy);
  virtual int ReactToEvent(OrbisTCPConnectionClient* client);
  virtual int ReactToEvent(MorrowHelperProxy* proxy);
  virtual int ReactToEvent(KDoubleConnectionConnector* connector);

 protected:
  // The code of a body that does not fit its frame, as a new tree.
  int BadBody() const;

 private:
  std::uint16_t m_sequence = 0;
  std::uint16_t m_reference;
};

class KMessageEmpty : public KMessage {
  K_DECLARE_CLASS(KMessageEmpty)

 public:
  using KMessage::KMessage;
  int EncodeBody(KEncodeCursor& cursor) const override;
  int DecodeBody(KDecodeCursor& cursor) override;
};

class KMessageAcknowledgement : public KMessageEmpty {
  K_DECLARE_CLASS(KMessageAcknowledgement)

 public:
  using KMessageEmpty::KMessageEmpty;
};

class KMessageByte : public KMessage {
  K_DECLARE_CLASS(KMessageByte)

 public:
  explicit KMessageByte(std::uint8_t value = 0, std::uint16_t reference = 0)
      : KMessage(reference), m_value(value) {}
  std::uint8_t GetValue() const { return m_value; }
  void SetValue(std::uint8_t value) { m_value = value; }
  std::uint32_t GetBodyLength() const override { return 1; }
  int EncodeBody(KEncodeCursor& cursor) const override;
  int DecodeBody(KDecodeCursor& cursor) override;

 private:
  std::uint8_t m_value;
};

class KMessageUnsignedShort : public KMessage {
  K_DECLARE_CLASS(KMessageUnsignedShort)

 public:
  explicit KMessageUnsignedShort(std::uint16_t value = 0, std::uint16_t reference = 0)
      : KMessage(reference), m_value(value) {}
  std::uint16_t GetValue() const { return m_value; }
  void SetValue(std::uint16_t value) { m_value = value; }
  std::uint32_t GetBodyLength() const override { return 2; }
  int EncodeBody(KEncodeCursor& cursor) const override;
  int DecodeBody(KDecodeCursor& cursor) override;

 private:
  std::uint16_t m_value;
};

class KMessageUnsignedLong : public KMessage {
  K_DECLARE_CLASS(KMessageUnsignedLong)

 public:
  explicit KMessageUnsignedLong(std::uint32_t value = 0, std::uint16_t reference = 0)
      : KMessage(reference), m_value(value) {}
  std::uint32_t GetValue() const { return m_value; }
  void SetValue(std::uint32_t value) { m_value = value; }
  std::uint32_t GetBodyLength() const override { return 4; }
  int EncodeBody(KEncodeCursor& cursor) const override;
  int DecodeBody(KDecodeCursor& cursor) override;

 private:
  std::uint32_t m_value;
};

class KMessageString : public KMessage {
  K_DECLARE_CLASS(KMessageString)

 public:
  KMessageString() = default;
  KMessageString(std::string text, std::uint16_t reference)
      : KMessage(reference), m_text(std::move(text)) {}
  const std::string& GetText() const { return m_text; }
  void SetText(std::string text) { m_text = std::move(text); }
  std::uint32_t GetBodyLength() const override {
    return static_cast<std::uint32_t>(m_text.size()) + 2;
  }
  // A text of more than 65535 bytes cannot be counted: 2114 as a new tree.
  int EncodeBody(KEncodeCursor& cursor) const override;
  int DecodeBody(KDecodeCursor& cursor) override;

 private:
  std::string m_text;
};

class KMessageNBytes : public KMessage {
  K_DECLARE_CLASS(KMessageNBytes)

 public:
  static constexpr std::uint32_t kMaxLength = 65535;

  using KMessage::KMessage;
  std::uint16_t GetLength() const { return static_cast<std::uint16_t>(m_bytes.size()); }
  const std::uint8_t* GetBytes() const { return m_bytes.data(); }
  // Copies count bytes to position, the array growing to hold them; bytes that would lie past
  // kMaxLength are not stored.
  void SetBytes(std::uint32_t position, std::uint32_t count, const std::uint8_t* source);
  // Stores one byte (the array growing to position + 1); answers the position.
  std::uint32_t SetByte(std::uint32_t position, std::uint8_t value);
  std::uint32_t GetBodyLength() const override {
    return static_cast<std::uint32_t>(m_bytes.size());
  }
  int EncodeBody(KEncodeCursor& cursor) const override;
  // Takes the rest of the frame.
  int DecodeBody(KDecodeCursor& cursor) override;

 private:
  std::vector<std::uint8_t> m_bytes;
};
