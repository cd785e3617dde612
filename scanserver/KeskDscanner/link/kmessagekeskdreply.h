// The messages the controller sends: the replies and progress messages of the control
// connection, which decode into a client's reply record, and the image and lifetick messages
// of the data connection; with the confirmation the driver sends during a progress exchange.
// Every reply body starts with the u32 status of the command.
#pragma once

#include <cstdint>

#include "scanserver/KeskDscanner/link/kmessage.h"
#include "scanserver/KeskDscanner/link/kreplyrecord.h"

// A reply that decodes into a reply record. The default instance (the registry's, and what
// CreateInstance makes) is unbound and refuses to decode.
class KReplyMessage : public KMessageEmpty {
 public:
  explicit KReplyMessage(KReplyRecord* record = nullptr) : m_record(record) {}
  KReplyRecord* GetRecord() const { return m_record; }
  std::uint32_t GetBodyLength() const override { return 4 + PayloadLength(); }
  // Never encoded by the driver.
  int Encode(KWriteCursor& cursor) const override { return KMessage::Encode(cursor); }
  int Decode(KReadCursor& cursor) final;

 protected:
  virtual std::uint32_t PayloadLength() const { return 0; }
  virtual int DecodePayload(KReadCursor& cursor) = 0;
  KReplyRecord& Record() const { return *m_record; }

 private:
  KReplyRecord* m_record;
};

// Status and one value of type T, at the payload's start.
template <class T>
class KReplyScalar : public KReplyMessage {
 public:
  using KReplyMessage::KReplyMessage;

 protected:
  std::uint32_t PayloadLength() const override { return sizeof(T); }
  int DecodePayload(KReadCursor& cursor) override {
    T value;
    if (!cursor.Get(&value)) return kBadlyEncodedBody;
    Record().Set(kreply::kValue, value);
    return 0;
  }
};

#define K_SCALAR_REPLY(Class, T)              \
  class Class : public KReplyScalar<T> {      \
    K_CLASS(Class)                            \
   public:                                    \
    using KReplyScalar::KReplyScalar;         \
  };

K_SCALAR_REPLY(KMessageKeskDReply_U8, std::uint8_t)
K_SCALAR_REPLY(KMessageKeskDReply_U16, std::uint16_t)
K_SCALAR_REPLY(KMessageKeskDReply_U32, std::uint32_t)
K_SCALAR_REPLY(KMessageKeskDReply_Double, double)
K_SCALAR_REPLY(KMessageKeskDReply_GetLP, std::uint16_t)
K_SCALAR_REPLY(KMessageKeskDReply_GetIntensityLUTValue, std::uint16_t)
K_SCALAR_REPLY(KMessageKeskDReply_GetIntensityOffset, std::uint16_t)
K_SCALAR_REPLY(KMessageKeskDReply_GetIntegrationLines, std::uint16_t)
K_SCALAR_REPLY(KMessageKeskDReply_GetRowDelay, std::uint16_t)
K_SCALAR_REPLY(KMessageKeskDReply_GetFrameDelay, std::uint16_t)
K_SCALAR_REPLY(KMessageKeskDReply_GetTriggering, std::uint16_t)
K_SCALAR_REPLY(KMessageKeskDReply_GetTriggerRepeatPulseCount, std::uint16_t)
K_SCALAR_REPLY(KMessageKeskDReply_GetTriggerActiveState, std::uint16_t)
K_SCALAR_REPLY(KMessageKeskDReply_GetTriggerSinglePulseDelay, std::uint16_t)
K_SCALAR_REPLY(KMessageKeskDReply_GetTriggerRepeatPulseDelay, std::uint16_t)
K_SCALAR_REPLY(KMessageKeskDReply_GetTriggerSinglePulseWidth, std::uint16_t)
K_SCALAR_REPLY(KMessageKeskDReply_GetTriggerRepeatPulseWidth, std::uint16_t)
K_SCALAR_REPLY(KMessageKeskDReply_GetPerLineLPTableValue, std::uint16_t)
K_SCALAR_REPLY(KMessageKeskDReply_GetLinearisationLPLUTValue, std::uint16_t)
K_SCALAR_REPLY(KMessageKeskDReply_GetImageHWCompression, std::uint16_t)
K_SCALAR_REPLY(KMessageKeskDReply_GetImageHWCompressionMethod, std::uint16_t)
K_SCALAR_REPLY(KMessageKeskDReply_GetImageHWCompressionFixedThreshold, std::uint16_t)
K_SCALAR_REPLY(KMessageKeskDReply_GetImageHWCompressionDynamicThreshold, std::uint16_t)
K_SCALAR_REPLY(KMessageKeskDReply_GetImageHWCompressionMaxCentroidWidth, std::uint16_t)
K_SCALAR_REPLY(KMessageKeskDReply_GetImageHWCompressionMaxCentroidCntPerLine, std::uint16_t)
K_SCALAR_REPLY(KMessageKeskDReply_GetFPGACounterPrescaller, std::uint16_t)
K_SCALAR_REPLY(KMessageKeskDReply_GetPerLineLPTableOffset, std::uint16_t)
K_SCALAR_REPLY(KMessageKeskDReply_GetDynamicROI, std::uint16_t)
K_SCALAR_REPLY(KMessageKeskDReply_GetDynamicROISkippedFrames, std::uint16_t)
K_SCALAR_REPLY(KMessageKeskDReply_GetGPIO, std::uint16_t)
K_SCALAR_REPLY(KMessageKeskDReply_GetScannerPowerEnabled, std::uint16_t)
K_SCALAR_REPLY(KMessageKeskDReply_FileSize, std::uint32_t)
K_SCALAR_REPLY(KMessageKeskDReply_GetIntegrationTime, std::uint32_t)
K_SCALAR_REPLY(KMessageKeskDReply_GetTriggerMode, std::uint32_t)
K_SCALAR_REPLY(KMessageKeskDReply_GetFPGARegister, std::uint32_t)
K_SCALAR_REPLY(KMessageKeskDReply_GetPixelRate, double)
K_SCALAR_REPLY(KMessageKeskDReply_GetFrameRate, double)
K_SCALAR_REPLY(KMessageKeskDReply_GetTriggerSinglePulseDelayS, double)
K_SCALAR_REPLY(KMessageKeskDReply_GetTriggerRepeatPulseDelayS, double)
K_SCALAR_REPLY(KMessageKeskDReply_GetTriggerPulseWidthS, double)

// Status and image marker.
K_SCALAR_REPLY(KMessageKeskDCommandAcknowledgment, std::uint32_t)

// Status and x1, y1, x2, y2.
class KReplyWindow : public KReplyMessage {
 public:
  using KReplyMessage::KReplyMessage;

 protected:
  std::uint32_t PayloadLength() const override { return 8; }
  int DecodePayload(KReadCursor& cursor) override;
};

class KMessageKeskDReply_GetVideoWindow : public KReplyWindow {
  K_CLASS(KMessageKeskDReply_GetVideoWindow)

 public:
  using KReplyWindow::KReplyWindow;
};

class KMessageKeskDReply_GetSensorWindow : public KReplyWindow {
  K_CLASS(KMessageKeskDReply_GetSensorWindow)

 public:
  using KReplyWindow::KReplyWindow;
};

// Fixed-size records of the payload: gains, LED, spot laser levels, capture time.
#define K_FIXED_REPLY(Class, length)                              \
  class Class : public KReplyMessage {                            \
    K_CLASS(Class)                                                \
   public:                                                        \
    using KReplyMessage::KReplyMessage;                           \
                                                                  \
   protected:                                                     \
    std::uint32_t PayloadLength() const override { return length; } \
    int DecodePayload(KReadCursor& cursor) override;              \
  };

K_FIXED_REPLY(KMessageKeskDReply_GetIntensityGain, 5)
K_FIXED_REPLY(KMessageKeskDReply_GetLEDState, 4)
K_FIXED_REPLY(KMessageKeskDReply_GetSpotLaserAuto, 4)
K_FIXED_REPLY(KMessageKeskDReply_GetCaptureTimeParameters, 8)
// Tables: 1024 raw bytes; 1024, 4096 and 4096 u16.
K_FIXED_REPLY(KMessageKeskDReply_GetIntensityLUT, 1024)
K_FIXED_REPLY(KMessageKeskDReply_GetPerLineLPTable, 2048)
K_FIXED_REPLY(KMessageKeskDReply_GetLinearisationLPLUT, 8192)
K_FIXED_REPLY(KMessageKeskDReply_GetLinearisationLPLUTFeedback, 8192)

// A block: u16 length L (counting itself), then L - 2 bytes; from L >= 22 on it begins with
// validity, image counter, image marker, image time and trigger counter (u32 each).
class KMessageKeskDReply_GetFrameInfo : public KReplyMessage {
  K_CLASS(KMessageKeskDReply_GetFrameInfo)

 public:
  using KReplyMessage::KReplyMessage;
  std::uint16_t GetBlockLength() const { return m_blockLength; }

 protected:
  std::uint32_t PayloadLength() const override { return m_blockLength; }
  int DecodePayload(KReadCursor& cursor) override;

 private:
  std::uint16_t m_blockLength = 2;
};

// A block: two tag bytes, version u16, length L u16, L bytes; "DL", version 1 and L >= 15 is
// the laser-power control block, whose parameters fill the DLPC overlay with its valid flag.
class KMessageKeskDReply_GetDLPC : public KReplyMessage {
  K_CLASS(KMessageKeskDReply_GetDLPC)

 public:
  using KReplyMessage::KReplyMessage;

 protected:
  std::uint32_t PayloadLength() const override { return 6u + m_blockLength; }
  int DecodePayload(KReadCursor& cursor) override;

 private:
  std::uint16_t m_version = 0;
  std::uint16_t m_blockLength = 0;
};

// A u16 count n (at most 32768; more is 280079), then n u16.
class KMessageKeskDReply_GetFPGATable : public KReplyMessage {
  K_CLASS(KMessageKeskDReply_GetFPGATable)

 public:
  using KReplyMessage::KReplyMessage;

 protected:
  std::uint32_t PayloadLength() const override;
  int DecodePayload(KReadCursor& cursor) override;
};

// A text with its NUL, copied into an area of the payload (at offset, size area bytes); a text
// without NUL within the frame or the area is badly encoded.
class KReplyText : public KReplyMessage {
 public:
  KReplyText(KReplyRecord* record, std::size_t offset, std::size_t area)
      : KReplyMessage(record), m_offset(offset), m_area(area) {}

 protected:
  std::uint32_t PayloadLength() const override;
  int DecodePayload(KReadCursor& cursor) override;
  int DecodeText(KReadCursor& cursor);

 private:
  std::size_t m_offset;
  std::size_t m_area;
};

#define K_TEXT_REPLY(Class, area)                                            \
  class Class : public KReplyText {                                          \
    K_CLASS(Class)                                                           \
   public:                                                                   \
    explicit Class(KReplyRecord* record = nullptr)                           \
        : KReplyText(record, kreply::kText, area) {}                         \
  };

K_TEXT_REPLY(KMessageKeskDReply_ControlPCBRunCmd, kreply::kPcbTextArea)
K_TEXT_REPLY(KMessageKeskDReply_EnumUserMemory, kreply::kUserMemoryTextArea)
K_TEXT_REPLY(KMessageKeskDReply_GetSensorInfo, kreply::kSensorInfoTextArea)

// Shell error u32, then the output text.
class KMessageKeskDReply_ExecShellCmd : public KReplyText {
  K_CLASS(KMessageKeskDReply_ExecShellCmd)

 public:
  explicit KMessageKeskDReply_ExecShellCmd(KReplyRecord* record = nullptr)
      : KReplyText(record, kreply::kShellText, kreply::kShellTextArea) {}

 protected:
  std::uint32_t PayloadLength() const override { return 4 + KReplyText::PayloadLength(); }
  int DecodePayload(KReadCursor& cursor) override;
};

// Status, version u32; for version 1 the head/tail value and the threshold (u32 each). Keeps
// its fields itself; a version other than 1 fails with 271500.
class KMessageKeskDReply_GetImageHwCompressionDynThreshVers : public KMessage {
  K_CLASS(KMessageKeskDReply_GetImageHwCompressionDynThreshVers)

 public:
  using KMessage::KMessage;
  std::int32_t GetStatus() const { return m_status; }
  std::uint32_t GetVersion() const { return m_version; }
  // The two values, only for version 1.
  bool GetValues(std::uint32_t* headTail, std::uint32_t* threshold) const;
  std::uint32_t GetBodyLength() const override { return m_version == 1 ? 16 : 0; }
  int Encode(KWriteCursor& cursor) const override;
  int Decode(KReadCursor& cursor) override;

 private:
  std::int32_t m_status = 0;
  std::uint32_t m_version = 0;
  std::uint32_t m_headTail = 0;
  std::uint32_t m_threshold = 0;
};

// Progress of a long exchange: a word the driver does not read, the time-out of the next wait
// in milliseconds (0: the waiter's default) and a progress value.
class KMessageKeskDReply_ProgressBase : public KMessageEmpty {
  K_CLASS(KMessageKeskDReply_ProgressBase)

 public:
  explicit KMessageKeskDReply_ProgressBase(std::uint16_t reference = 0)
      : KMessageEmpty(reference) {}
  void Set(std::int32_t progressCode, std::uint32_t nextTimeoutMs, std::uint32_t progressValue);
  std::int32_t GetProgressCode() const { return m_progressCode; }
  std::uint32_t GetNextTimeoutMs() const { return m_nextTimeoutMs; }
  std::uint32_t GetProgressValue() const { return m_progressValue; }
  std::uint32_t GetBodyLength() const override { return 12; }
  int Encode(KWriteCursor& cursor) const override;
  int Decode(KReadCursor& cursor) override;

 private:
  std::int32_t m_progressCode = 0;
  std::uint32_t m_nextTimeoutMs = 0;
  std::uint32_t m_progressValue = 0;
};

// The base's words, a count n and n u16 decoded into the payload from its start.
class KMessageKeskDReply_ProgressUI16 : public KMessageKeskDReply_ProgressBase {
  K_CLASS(KMessageKeskDReply_ProgressUI16)

 public:
  static constexpr std::uint32_t kCapacity = KReplyRecord::kPayloadSize / 2;
  explicit KMessageKeskDReply_ProgressUI16(KReplyRecord* record = nullptr) : m_record(record) {}
  std::uint32_t GetCount() const { return m_count; }
  // The values in host order (valid until the next decode into the record).
  const std::uint16_t* GetValues() const;
  std::uint32_t GetBodyLength() const override { return 16 + 2 * m_count; }
  int Encode(KWriteCursor& cursor) const override;
  int Decode(KReadCursor& cursor) override;

 private:
  KReplyRecord* m_record;
  std::uint32_t m_count = 0;
};

// The base's words, a count n and n bytes copied into the record's chunk area.
class KMessageKeskDReply_ProgressUI8 : public KMessageKeskDReply_ProgressBase {
  K_CLASS(KMessageKeskDReply_ProgressUI8)

 public:
  static constexpr std::uint32_t kCapacity = KReplyRecord::kChunkAreaSize;
  explicit KMessageKeskDReply_ProgressUI8(KReplyRecord* record = nullptr) : m_record(record) {}
  std::uint32_t GetCount() const { return m_count; }
  const std::uint8_t* GetBytes() const { return m_record ? m_record->chunk : nullptr; }
  std::uint32_t GetBodyLength() const override { return 16 + m_count; }
  int Encode(KWriteCursor& cursor) const override;
  int Decode(KReadCursor& cursor) override;

 private:
  KReplyRecord* m_record;
  std::uint32_t m_count = 0;
};

// The driver's answer to a progress message: 1 to go on, 0 to stop.
class KMessageConfirmation : public KMessageUnsignedShort {
  K_CLASS(KMessageConfirmation)

 public:
  using KMessageUnsignedShort::KMessageUnsignedShort;
};

// Data connection: keep-alive both ways.
class KMessageKeskDLifetickRequest : public KMessageEmpty {
  K_CLASS(KMessageKeskDLifetickRequest)

 public:
  using KMessageEmpty::KMessageEmpty;
  // Answers with a lifetick reply.
  int GenerateEvent(KKeskDDataConnectionClient* recipient) override;
  using KMessageEmpty::GenerateEvent;
};

class KMessageKeskDLifetickReply : public KMessageEmpty {
  K_CLASS(KMessageKeskDLifetickReply)

 public:
  using KMessageEmpty::KMessageEmpty;
  // Clears the recipient's outstanding request.
  int GenerateEvent(KKeskDDataConnectionClient* recipient) override;
  using KMessageEmpty::GenerateEvent;
};

// Data connection: u32 block length N, then the N bytes of a hardware image block, copied
// unchanged into the buffer whose address the bound variable holds, if N does not exceed the
// capacity the other bound variable holds (else 251300, nothing copied). Both variables are
// read at every decode, so their owner may exchange the buffer between two images.
class KMessageKeskDData_Image : public KMessageEmpty {
  K_CLASS(KMessageKeskDData_Image)

 public:
  using KMessageEmpty::KMessageEmpty;
  void SetTarget(std::uint8_t** buffer, std::uint32_t* capacity);
  std::uint32_t GetBlockLength() const { return m_blockLength; }
  std::uint8_t* GetBuffer() const { return m_buffer ? *m_buffer : nullptr; }
  std::uint32_t GetBodyLength() const override { return 4 + m_blockLength; }
  int Encode(KWriteCursor& cursor) const override;
  int Decode(KReadCursor& cursor) override;
  std::uint32_t GetDirectPrefixLength() const override { return 4; }
  int BeginDirectDecode(KReadCursor& prefix, std::uint32_t bodyLength, std::uint8_t** destination,
                        std::uint32_t* blockLength) override;
  // Hands the image to the recipient's image callback.
  int GenerateEvent(KKeskDDataConnectionClient* recipient) override;
  using KMessageEmpty::GenerateEvent;

 private:
  // 0 when the block may be copied, else the root error (251300 or an unbound message).
  int CheckTarget(std::uint32_t blockLength);

  std::uint8_t** m_buffer = nullptr;
  std::uint32_t* m_capacity = nullptr;
  std::uint32_t m_blockLength = 0;
};
