// KMessage, the base of everything that crosses the link, and the generic payload classes
// whose body layouts the controller messages use. A message owns the header fields the
// transport fills (sequence, reference) and encodes and decodes its body at a bounded cursor.
#pragma once

#include <cstdint>
#include <string>

#include "scanserver/KeskDscanner/link/kanyobject.h"
#include "scanserver/KeskDscanner/link/kframe.h"

class KKeskDDataConnectionClient;

// Issuers and recipients of events that the driver's messages never take part in.
template <int N>
struct KEventIssuer;
template <int N>
struct KEventRecipient;

// What a decoder answers for a body that does not fit its layout: the frame is badly encoded.
inline constexpr int kBadlyEncodedBody = 2107;

class KMessage : public KAnyObject {
  K_CLASS(KMessage)

 public:
  // The default time-out of a waiter whose message gives 0.
  static constexpr std::uint32_t kDefaultTimeoutMs = 40000;

  explicit KMessage(std::uint16_t reference = 0, std::int32_t timeoutMs = 0)
      : m_reference(reference), m_timeoutMs(timeoutMs) {}

  std::uint16_t GetSequenceNumber() const { return m_sequence; }
  void SetSequenceNumber(std::uint16_t sequence) { m_sequence = sequence; }
  std::uint16_t GetReference() const { return m_reference; }
  void SetReference(std::uint16_t reference) { m_reference = reference; }
  std::int32_t GetTimeoutMs() const { return m_timeoutMs; }

  // Bytes Encode writes and Decode reads, from the object's current content.
  virtual std::uint32_t GetBodyLength() const { return 0; }
  // Writes the body at the cursor; 0 or a K error code (KMessage itself: 1).
  virtual int Encode(KWriteCursor& cursor) const;
  // Reads the body at the cursor, bounded by the frame's end; 0 or a K error code
  // (KMessage itself: 1; a body too short for its layout: kBadlyEncodedBody).
  virtual int Decode(KReadCursor& cursor);

  // Events: every default fails (15064 for issuers, 15065 for recipients). Only the data
  // connection client's overload is ever overridden and called.
  virtual int GenerateEvent(KEventIssuer<1>* issuer);
  virtual int GenerateEvent(KEventIssuer<2>* issuer);
  virtual int GenerateEvent(KEventIssuer<3>* issuer);
  virtual int GenerateEvent(KEventIssuer<4>* issuer);
  virtual int GenerateEvent(KEventIssuer<5>* issuer);
  virtual int GenerateEvent(KEventRecipient<1>* recipient);
  virtual int GenerateEvent(KKeskDDataConnectionClient* recipient);
  virtual int GenerateEvent(KEventRecipient<3>* recipient);
  virtual int GenerateEvent(KEventRecipient<4>* recipient);
  virtual int GenerateEvent(KEventRecipient<5>* recipient);

  // One progress message of a long exchange: may change the exchange's time-out and set a
  // message to send back. The default fails with 1.
  virtual int ProcessProgress(KMessage* progress, std::uint32_t* timeoutMs, KMessage** response);

  // Messages whose body ends in a large opaque block may have the transport read the block
  // straight from the socket into their destination. GetDirectPrefixLength is the size of the
  // body's part before the block (0: no direct path). BeginDirectDecode decodes that prefix,
  // checks it against the frame's body length and gives the destination and the block's size;
  // 0 or the same codes as Decode. FinishDirectDecode runs once the block has arrived.
  virtual std::uint32_t GetDirectPrefixLength() const { return 0; }
  virtual int BeginDirectDecode(KReadCursor& prefix, std::uint32_t bodyLength,
                                std::uint8_t** destination, std::uint32_t* blockLength);
  virtual void FinishDirectDecode() {}

 private:
  std::uint16_t m_sequence = 0;
  std::uint16_t m_reference;
  std::int32_t m_timeoutMs;
};

class KMessageEmpty : public KMessage {
  K_CLASS(KMessageEmpty)

 public:
  using KMessage::KMessage;
  std::uint32_t GetBodyLength() const override { return 0; }
  int Encode(KWriteCursor&) const override { return 0; }
  int Decode(KReadCursor&) override { return 0; }
};

// A byte string: u32 count, then the bytes, no terminator.
class KMessageString : public KMessage {
  K_CLASS(KMessageString)

 public:
  KMessageString() = default;
  explicit KMessageString(std::string text, std::uint16_t reference = 0, std::int32_t timeoutMs = 0)
      : KMessage(reference, timeoutMs), m_text(std::move(text)) {}
  const std::string& GetText() const { return m_text; }
  void SetText(std::string text) { m_text = std::move(text); }
  std::uint32_t GetBodyLength() const override;
  int Encode(KWriteCursor& cursor) const override;
  int Decode(KReadCursor& cursor) override;

 private:
  std::string m_text;
};

// One scalar body: the value in its width, big-endian.
template <class T>
class KMessageScalar : public KMessage {
 public:
  KMessageScalar() = default;
  explicit KMessageScalar(T value, std::uint16_t reference = 0, std::int32_t timeoutMs = 0)
      : KMessage(reference, timeoutMs), m_value(value) {}
  T GetValue() const { return m_value; }
  void SetValue(T value) { m_value = value; }
  std::uint32_t GetBodyLength() const override { return sizeof(T); }
  int Encode(KWriteCursor& cursor) const override {
    cursor.Put(m_value);
    return 0;
  }
  int Decode(KReadCursor& cursor) override { return cursor.Get(&m_value) ? 0 : kBadlyEncodedBody; }

 private:
  T m_value{};
};

class KMessageUnsignedShort : public KMessageScalar<std::uint16_t> {
  K_CLASS(KMessageUnsignedShort)

 public:
  using KMessageScalar::KMessageScalar;
};

class KMessageByte : public KMessageScalar<std::uint8_t> {
  K_CLASS(KMessageByte)

 public:
  using KMessageScalar::KMessageScalar;
};

class KMessageUnsignedLong : public KMessageScalar<std::uint32_t> {
  K_CLASS(KMessageUnsignedLong)

 public:
  using KMessageScalar::KMessageScalar;
};

class KMessageDouble : public KMessageScalar<double> {
  K_CLASS(KMessageDouble)

 public:
  using KMessageScalar::KMessageScalar;
};

// x1, y1, x2, y2: u16 each.
class KMessageWindow : public KMessage {
  K_CLASS(KMessageWindow)

 public:
  KMessageWindow() = default;
  KMessageWindow(std::uint16_t x1, std::uint16_t y1, std::uint16_t x2, std::uint16_t y2,
                 std::uint16_t reference = 0, std::int32_t timeoutMs = 0)
      : KMessage(reference, timeoutMs), m_x1(x1), m_y1(y1), m_x2(x2), m_y2(y2) {}
  std::uint16_t GetX1() const { return m_x1; }
  std::uint16_t GetY1() const { return m_y1; }
  std::uint16_t GetX2() const { return m_x2; }
  std::uint16_t GetY2() const { return m_y2; }
  std::uint32_t GetBodyLength() const override { return 8; }
  int Encode(KWriteCursor& cursor) const override;
  int Decode(KReadCursor& cursor) override;

 private:
  std::uint16_t m_x1 = 0, m_y1 = 0, m_x2 = 0, m_y2 = 0;
};

// index u16, then value u16.
class KMessageTableValue : public KMessage {
  K_CLASS(KMessageTableValue)

 public:
  KMessageTableValue() = default;
  KMessageTableValue(std::uint16_t index, std::uint16_t value, std::uint16_t reference = 0,
                     std::int32_t timeoutMs = 0)
      : KMessage(reference, timeoutMs), m_index(index), m_value(value) {}
  std::uint16_t GetIndex() const { return m_index; }
  std::uint16_t GetValue() const { return m_value; }
  std::uint32_t GetBodyLength() const override { return 4; }
  int Encode(KWriteCursor& cursor) const override;
  int Decode(KReadCursor& cursor) override;

 private:
  std::uint16_t m_index = 0, m_value = 0;
};
