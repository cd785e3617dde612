// The commands the driver sends on the control connection, one class per controller command.
// Most use a generic body layout; the others lay out their own fields (all big-endian). A
// command built with a table, text or chunk keeps a pointer to the caller's data, which must
// outlive the exchange. Commands are only encoded; their decode is that of their layout.
#pragma once

#include <cstdint>
#include <string>

#include "scanserver/KeskDscanner/link/kmessage.h"
#include "scanserver/KeskDscanner/link/kmessagekeskdreply.h"

// Defines a command that differs from its layout in class identity alone. The inherited
// constructors let it take the same arguments as the layout, and body length and encoding come
// from the layout unchanged. The closing semicolon is part of the macro, so the uses below carry
// none.
#define K_SIMPLE_MESSAGE(Class, Layout) \
  class Class : public Layout {         \
    K_CLASS(Class)                      \
   public:                              \
    using Layout::Layout;               \
  };

// The second argument decides the body. A get command is not necessarily empty:
// GetIntensityLUTValue, GetLEDState and GetTemperature are built on KMessageUnsignedShort and
// GetFrameInfo on KMessageUnsignedLong, so their callers have a value to supply. Changing a layout
// here changes both the constructor arguments and the bytes sent.
K_SIMPLE_MESSAGE(KMessageKeskDControl_StopCapture, KMessageEmpty)
K_SIMPLE_MESSAGE(KMessageKeskDControl_StartCapture, KMessageEmpty)
K_SIMPLE_MESSAGE(KMessageKeskDControl_GetLP, KMessageEmpty)
K_SIMPLE_MESSAGE(KMessageKeskDControl_SetLP, KMessageUnsignedShort)
K_SIMPLE_MESSAGE(KMessageKeskDControl_GetSensorInfo, KMessageEmpty)
K_SIMPLE_MESSAGE(KMessageKeskDControl_SetVideoWindow, KMessageWindow)
K_SIMPLE_MESSAGE(KMessageKeskDControl_GetVideoWindow, KMessageEmpty)
K_SIMPLE_MESSAGE(KMessageKeskDControl_SetSensorWindow, KMessageWindow)
K_SIMPLE_MESSAGE(KMessageKeskDControl_GetSensorWindow, KMessageEmpty)
K_SIMPLE_MESSAGE(KMessageKeskDControl_GetIntensityLUT, KMessageEmpty)
K_SIMPLE_MESSAGE(KMessageKeskDControl_SetIntensityLUTValue, KMessageTableValue)
K_SIMPLE_MESSAGE(KMessageKeskDControl_GetIntensityLUTValue, KMessageUnsignedShort)
K_SIMPLE_MESSAGE(KMessageKeskDControl_SetIntensityOffset, KMessageUnsignedShort)
K_SIMPLE_MESSAGE(KMessageKeskDControl_GetIntensityOffset, KMessageEmpty)
K_SIMPLE_MESSAGE(KMessageKeskDControl_GetIntensityGain, KMessageEmpty)
K_SIMPLE_MESSAGE(KMessageKeskDControl_SetIntegrationLines, KMessageUnsignedShort)
K_SIMPLE_MESSAGE(KMessageKeskDControl_GetIntegrationLines, KMessageEmpty)
K_SIMPLE_MESSAGE(KMessageKeskDControl_SetIntegrationTime, KMessageUnsignedLong)
K_SIMPLE_MESSAGE(KMessageKeskDControl_GetIntegrationTime, KMessageEmpty)
K_SIMPLE_MESSAGE(KMessageKeskDControl_SetRowDelay, KMessageUnsignedShort)
K_SIMPLE_MESSAGE(KMessageKeskDControl_GetRowDelay, KMessageEmpty)
K_SIMPLE_MESSAGE(KMessageKeskDControl_SetFrameDelay, KMessageUnsignedShort)
K_SIMPLE_MESSAGE(KMessageKeskDControl_GetFrameDelay, KMessageEmpty)
K_SIMPLE_MESSAGE(KMessageKeskDControl_SetTriggering, KMessageUnsignedShort)
K_SIMPLE_MESSAGE(KMessageKeskDControl_GetTriggering, KMessageEmpty)
K_SIMPLE_MESSAGE(KMessageKeskDControl_SetTriggerRepeatPulseCount, KMessageUnsignedShort)
K_SIMPLE_MESSAGE(KMessageKeskDControl_GetTriggerRepeatPulseCount, KMessageEmpty)
K_SIMPLE_MESSAGE(KMessageKeskDControl_SetTriggerActiveState, KMessageUnsignedShort)
K_SIMPLE_MESSAGE(KMessageKeskDControl_GetTriggerActiveState, KMessageEmpty)
K_SIMPLE_MESSAGE(KMessageKeskDControl_SetTriggerSinglePulseDelay, KMessageUnsignedShort)
K_SIMPLE_MESSAGE(KMessageKeskDControl_GetTriggerSinglePulseDelay, KMessageEmpty)
K_SIMPLE_MESSAGE(KMessageKeskDControl_SetTriggerRepeatPulseDelay, KMessageUnsignedShort)
K_SIMPLE_MESSAGE(KMessageKeskDControl_GetTriggerRepeatPulseDelay, KMessageEmpty)
K_SIMPLE_MESSAGE(KMessageKeskDControl_SetTriggerSinglePulseWidth, KMessageUnsignedShort)
K_SIMPLE_MESSAGE(KMessageKeskDControl_GetTriggerSinglePulseWidth, KMessageEmpty)
K_SIMPLE_MESSAGE(KMessageKeskDControl_SetTriggerRepeatPulseWidth, KMessageUnsignedShort)
K_SIMPLE_MESSAGE(KMessageKeskDControl_GetTriggerRepeatPulseWidth, KMessageEmpty)
K_SIMPLE_MESSAGE(KMessageKeskDControl_SetPerLineLPTableValue, KMessageTableValue)
K_SIMPLE_MESSAGE(KMessageKeskDControl_GetPerLineLPTableValue, KMessageUnsignedShort)
K_SIMPLE_MESSAGE(KMessageKeskDControl_SetLinearisationLPLUTValue, KMessageTableValue)
K_SIMPLE_MESSAGE(KMessageKeskDControl_GetLinearisationLPLUTValue, KMessageUnsignedShort)
K_SIMPLE_MESSAGE(KMessageKeskDControl_SetTriggerMode, KMessageUnsignedLong)
K_SIMPLE_MESSAGE(KMessageKeskDControl_GetTriggerMode, KMessageEmpty)
K_SIMPLE_MESSAGE(KMessageKeskDControl_DisableSubsampling, KMessageEmpty)
K_SIMPLE_MESSAGE(KMessageKeskDControl_SetImageHWCompression, KMessageUnsignedShort)
K_SIMPLE_MESSAGE(KMessageKeskDControl_GetImageHWCompression, KMessageEmpty)
K_SIMPLE_MESSAGE(KMessageKeskDControl_SetImageHWCompressionMethod, KMessageUnsignedShort)
K_SIMPLE_MESSAGE(KMessageKeskDControl_GetImageHWCompressionMethod, KMessageEmpty)
K_SIMPLE_MESSAGE(KMessageKeskDControl_SetImageHWCompressionFixedThreshold, KMessageUnsignedShort)
K_SIMPLE_MESSAGE(KMessageKeskDControl_GetImageHWCompressionFixedThreshold, KMessageEmpty)
K_SIMPLE_MESSAGE(KMessageKeskDControl_SetImageHWCompressionDynamicThreshold, KMessageUnsignedShort)
K_SIMPLE_MESSAGE(KMessageKeskDControl_GetImageHWCompressionDynamicThreshold, KMessageEmpty)
K_SIMPLE_MESSAGE(KMessageKeskDControl_SetImageHWCompressionMaxCentroidWidth, KMessageUnsignedShort)
K_SIMPLE_MESSAGE(KMessageKeskDControl_GetImageHWCompressionMaxCentroidWidth, KMessageEmpty)
K_SIMPLE_MESSAGE(KMessageKeskDControl_SetImageHWCompressionMaxCentroidCntPerLine,
                 KMessageUnsignedShort)
K_SIMPLE_MESSAGE(KMessageKeskDControl_GetImageHWCompressionMaxCentroidCntPerLine, KMessageEmpty)
K_SIMPLE_MESSAGE(KMessageKeskDControl_SetFPGACounterPrescaller, KMessageUnsignedShort)
K_SIMPLE_MESSAGE(KMessageKeskDControl_GetFPGACounterPrescaller, KMessageEmpty)
K_SIMPLE_MESSAGE(KMessageKeskDControl_GetPerLineLPTable, KMessageEmpty)
K_SIMPLE_MESSAGE(KMessageKeskDControl_SetPerLineLPTableOffset, KMessageUnsignedShort)
K_SIMPLE_MESSAGE(KMessageKeskDControl_GetPerLineLPTableOffset, KMessageEmpty)
K_SIMPLE_MESSAGE(KMessageKeskDControl_GetLinearisationLPLUT, KMessageEmpty)
K_SIMPLE_MESSAGE(KMessageKeskDControl_SetDynamicROI, KMessageUnsignedShort)
K_SIMPLE_MESSAGE(KMessageKeskDControl_GetDynamicROI, KMessageEmpty)
K_SIMPLE_MESSAGE(KMessageKeskDControl_SetDynamicROISkippedFrames, KMessageUnsignedShort)
K_SIMPLE_MESSAGE(KMessageKeskDControl_GetDynamicROISkippedFrames, KMessageEmpty)
K_SIMPLE_MESSAGE(KMessageKeskDControl_GetGPIO, KMessageUnsignedShort)
K_SIMPLE_MESSAGE(KMessageKeskDControl_FileSize, KMessageString)
K_SIMPLE_MESSAGE(KMessageKeskDControl_GetFPGARegister, KMessageUnsignedLong)
K_SIMPLE_MESSAGE(KMessageKeskDControl_SrvShutdown, KMessageUnsignedLong)
K_SIMPLE_MESSAGE(KMessageKeskDControl_GetFrameInfo, KMessageUnsignedLong)
K_SIMPLE_MESSAGE(KMessageKeskDControl_GetPixelRate, KMessageEmpty)
K_SIMPLE_MESSAGE(KMessageKeskDControl_GetFrameRate, KMessageEmpty)
K_SIMPLE_MESSAGE(KMessageKeskDControl_GetSpotLaserMode, KMessageEmpty)
K_SIMPLE_MESSAGE(KMessageKeskDControl_SetSpotLaserMode, KMessageUnsignedShort)
K_SIMPLE_MESSAGE(KMessageKeskDControl_GetSpotLaserFixed, KMessageEmpty)
K_SIMPLE_MESSAGE(KMessageKeskDControl_SetSpotLaserFixed, KMessageUnsignedShort)
K_SIMPLE_MESSAGE(KMessageKeskDControl_GetSpotLaserAuto, KMessageEmpty)
K_SIMPLE_MESSAGE(KMessageKeskDControl_GetLEDState, KMessageUnsignedShort)
K_SIMPLE_MESSAGE(KMessageKeskDControl_GetTemperature, KMessageUnsignedShort)
K_SIMPLE_MESSAGE(KMessageKeskDControl_GetLaserADC, KMessageUnsignedShort)
K_SIMPLE_MESSAGE(KMessageKeskDControl_GetLaserADCAveraging, KMessageEmpty)
K_SIMPLE_MESSAGE(KMessageKeskDControl_SetLaserADCAveraging, KMessageUnsignedShort)
K_SIMPLE_MESSAGE(KMessageKeskDControl_SetLaserEnabled, KMessageUnsignedShort)
K_SIMPLE_MESSAGE(KMessageKeskDControl_GetLaserEnabled, KMessageEmpty)
K_SIMPLE_MESSAGE(KMessageKeskDControl_SetTriggerSinglePulseDelayS, KMessageDouble)
K_SIMPLE_MESSAGE(KMessageKeskDControl_GetTriggerSinglePulseDelayS, KMessageEmpty)
K_SIMPLE_MESSAGE(KMessageKeskDControl_SetTriggerRepeatPulseDelayS, KMessageDouble)
K_SIMPLE_MESSAGE(KMessageKeskDControl_GetTriggerRepeatPulseDelayS, KMessageEmpty)
K_SIMPLE_MESSAGE(KMessageKeskDControl_SetTriggerPulseWidthS, KMessageDouble)
K_SIMPLE_MESSAGE(KMessageKeskDControl_GetTriggerPulseWidthS, KMessageEmpty)
K_SIMPLE_MESSAGE(KMessageKeskDControl_GetUserMemorySize, KMessageEmpty)
K_SIMPLE_MESSAGE(KMessageKeskDControl_EnumUserMemory, KMessageUnsignedLong)
K_SIMPLE_MESSAGE(KMessageKeskDControl_GetDLPC, KMessageEmpty)
K_SIMPLE_MESSAGE(KMessageKeskDControl_SetSpotLaserEnabled, KMessageUnsignedShort)
K_SIMPLE_MESSAGE(KMessageKeskDControl_GetSpotLaserEnabled, KMessageEmpty)
K_SIMPLE_MESSAGE(KMessageKeskDControl_QueryImageMarker, KMessageUnsignedShort)
K_SIMPLE_MESSAGE(KMessageKeskDControl_SetTriggerSkipPulseCount, KMessageUnsignedShort)
K_SIMPLE_MESSAGE(KMessageKeskDControl_GetTriggerSkipPulseCount, KMessageEmpty)
K_SIMPLE_MESSAGE(KMessageKeskDControl_GetVoltage, KMessageUnsignedShort)
K_SIMPLE_MESSAGE(KMessageKeskDControl_SetDLPCEnabled, KMessageUnsignedShort)
K_SIMPLE_MESSAGE(KMessageKeskDControl_GetDLPCEnabled, KMessageEmpty)
K_SIMPLE_MESSAGE(KMessageKeskDControl_GetVisorOpen, KMessageEmpty)
K_SIMPLE_MESSAGE(KMessageKeskDControl_GetImageHwCompressionDynThreshVers, KMessageEmpty)
K_SIMPLE_MESSAGE(KMessageKeskDControl_SetScannerPowerEnabled, KMessageUnsignedShort)
K_SIMPLE_MESSAGE(KMessageKeskDControl_GetScannerPowerEnabled, KMessageEmpty)
K_SIMPLE_MESSAGE(KMessageKeskDControl_SetWriteChannelsMask, KMessageUnsignedLong)
K_SIMPLE_MESSAGE(KMessageKeskDControl_GetWriteChannelsMask, KMessageEmpty)
K_SIMPLE_MESSAGE(KMessageKeskDControl_SetReadChannelIndex, KMessageByte)
K_SIMPLE_MESSAGE(KMessageKeskDControl_GetReadChannelIndex, KMessageEmpty)
K_SIMPLE_MESSAGE(KMessageKeskDControl_SetCaptureChannelSequence, KMessageUnsignedLong)
K_SIMPLE_MESSAGE(KMessageKeskDControl_GetCaptureChannelSequence, KMessageEmpty)
K_SIMPLE_MESSAGE(KMessageKeskDControl_GetCaptureTimeParameters, KMessageEmpty)

// A fixed number of bytes or u16 from the caller's table.
template <class T, std::uint32_t N>
class KCommandTable : public KMessageEmpty {
 public:
  // Stores the pointer without copying the table, so later changes to the table show up in the
  // encoded body. The array must hold at least N elements, since the count is fixed by the type
  // and cannot be checked against the argument.
  explicit KCommandTable(const T* table = nullptr) : m_table(table) {}
  // Depends on the type alone and not on the pointer: 1024 bytes for the intensity table, 1024 * 2
  // = 2048 for the per-line table and 4096 * 2 = 8192 for the linearisation table.
  std::uint32_t GetBodyLength() const override { return N * sizeof(T); }
  int Encode(KWriteCursor& cursor) const override {
    // A null table sends N zero elements, which keeps the body at its reported length. T{} instead
    // of a plain 0 keeps the expression of type T; with an int it would be promoted, and Put would
    // no longer be given the element's own width.
    for (std::uint32_t i = 0; i < N; ++i) cursor.Put(m_table ? m_table[i] : T{});
    return 0;
  }

 private:
  // Not owned; nothing here frees it.
  const T* m_table;
};

// The element type is a byte, so this table takes half the space per entry of the two u16 tables
// below; a caller's u16 table does not fit this constructor.
class KMessageKeskDControl_SetIntensityLUT : public KCommandTable<std::uint8_t, 1024> {
  K_CLASS(KMessageKeskDControl_SetIntensityLUT)

 public:
  using KCommandTable::KCommandTable;
};

// Same entry count as the intensity table, but two bytes per entry. Offset and single entries of
// this table have commands of their own above.
class KMessageKeskDControl_SetPerLineLPTable : public KCommandTable<std::uint16_t, 1024> {
  K_CLASS(KMessageKeskDControl_SetPerLineLPTable)

 public:
  using KCommandTable::KCommandTable;
};

// Four times as many entries as the per-line table, giving the largest of the three fixed-size
// table bodies.
class KMessageKeskDControl_SetLinearisationLPLUT : public KCommandTable<std::uint16_t, 4096> {
  K_CLASS(KMessageKeskDControl_SetLinearisationLPLUT)

 public:
  using KCommandTable::KCommandTable;
};

// Five bytes, in the constructor's order.
class KCommandFiveBytes : public KMessageEmpty {
 public:
  // Omitted trailing arguments become zero, so a command built with two values still sends five
  // bytes. The values are copied into the object, and unlike the table commands nothing of the
  // caller's has to stay alive.
  KCommandFiveBytes(std::uint8_t b0 = 0, std::uint8_t b1 = 0, std::uint8_t b2 = 0,
                    std::uint8_t b3 = 0, std::uint8_t b4 = 0)
      : m_bytes{b0, b1, b2, b3, b4} {}
  std::uint32_t GetBodyLength() const override { return 5; }
  int Encode(KWriteCursor& cursor) const override {
    // The array goes out as it stands: single bytes have no byte order, so the constructor's
    // argument order is the wire order.
    cursor.PutBytes(m_bytes, 5);
    return 0;
  }

 private:
  std::uint8_t m_bytes[5];
};

// Gain 0 to 3, low-light gain.
class KMessageKeskDControl_SetIntensityGain : public KCommandFiveBytes {
  // The inherited constructor takes five plain bytes, so the compiler cannot notice swapped gains.
  // The low-light gain is the fifth argument and is sent as zero when left out.
  K_CLASS(KMessageKeskDControl_SetIntensityGain)

 public:
  using KCommandFiveBytes::KCommandFiveBytes;
};

// Mode, horizontal and vertical subsampling, horizontal and vertical averaging.
class KMessageKeskDControl_EnableSubsampling : public KCommandFiveBytes {
  // Each setting has a whole byte here and goes out with the value given, unlike the packed byte
  // of CalculateFrameRate, which keeps just on or off for the last four. The values of this
  // command can be passed to PackSubsampling in the same order.
  K_CLASS(KMessageKeskDControl_EnableSubsampling)

 public:
  using KCommandFiveBytes::KCommandFiveBytes;
};

// The caller's NUL-terminated text with its NUL; a null text sends the NUL alone.
class KCommandText : public KMessageEmpty {
 public:
  // Keeps the pointer alone. The text is measured when the length is asked for and again when the
  // body is written, so it has to stay alive and unchanged until the encoding is done.
  explicit KCommandText(const char* text = nullptr) : m_text(text) {}
  std::uint32_t GetBodyLength() const override;
  int Encode(KWriteCursor& cursor) const override;

 private:
  // Null is a valid state and stands for the empty text on the wire.
  const char* m_text;
};

// Counterpart of K_SIMPLE_MESSAGE for text bodies: the commands share KCommandText's constructor
// and encoding and differ in their class identity. A null or empty argument gives a one-byte body
// holding the NUL.
#define K_TEXT_COMMAND(Class)       \
  class Class : public KCommandText { \
    K_CLASS(Class)                  \
   public:                          \
    using KCommandText::KCommandText; \
  };

// The text is passed on as given: KCommandText neither checks its content nor limits its length,
// so whatever rules a command has for its text are up to the caller.
K_TEXT_COMMAND(KMessageKeskDControl_ControlPCBRunCmd)
K_TEXT_COMMAND(KMessageKeskDControl_ExecShellCmd)
K_TEXT_COMMAND(KMessageKeskDControl_FreeUserMemory)

// The sensor information text with its NUL, measured once at construction.
class KMessageKeskDControl_SetSensorInfo : public KMessageEmpty {
  // Unlike KCommandText, the length is fixed when the object is built. Text appended to the
  // caller's buffer afterwards is not sent, and shortening the buffer would leave Encode copying
  // the old number of bytes.
  K_CLASS(KMessageKeskDControl_SetSensorInfo)

 public:
  // A null text counts as length 0, giving a body of the NUL alone.
  explicit KMessageKeskDControl_SetSensorInfo(const char* text = nullptr);
  // One more than the stored length for the NUL that Encode appends; a text of 10 characters gives
  // 11.
  std::uint32_t GetBodyLength() const override { return m_length + 1; }
  int Encode(KWriteCursor& cursor) const override;

 private:
  const char* m_text;
  // Characters without the NUL. GetBodyLength and Encode both rely on this one measurement, which
  // is why they agree with each other.
  std::uint32_t m_length;
};

// The constructor takes register, value, mask; the body carries register, mask, value.
class KMessageKeskDControl_ModifyFPGARegister : public KMessageEmpty {
  K_CLASS(KMessageKeskDControl_ModifyFPGARegister)

 public:
  // All three parameters have the same type, so mixing up value and mask compiles without a
  // warning. The order here follows the members, while Encode puts the mask second.
  KMessageKeskDControl_ModifyFPGARegister(std::uint32_t reg = 0, std::uint32_t value = 0,
                                          std::uint32_t mask = 0)
      : m_register(reg), m_value(value), m_mask(mask) {}
  // Three u32 fields, 3 * 4 bytes; it has to grow with Encode if a field is added.
  std::uint32_t GetBodyLength() const override { return 12; }
  int Encode(KWriteCursor& cursor) const override;

 private:
  std::uint32_t m_register, m_value, m_mask;
};

// Register, value.
class KMessageKeskDControl_SetFPGARegister : public KMessageEmpty {
  K_CLASS(KMessageKeskDControl_SetFPGARegister)

 public:
  // Has the first two parameters of ModifyFPGARegister in the same order, but no mask: the body is
  // the register and the full value.
  KMessageKeskDControl_SetFPGARegister(std::uint32_t reg = 0, std::uint32_t value = 0)
      : m_register(reg), m_value(value) {}
  // Two u32 fields, 2 * 4 bytes.
  std::uint32_t GetBodyLength() const override { return 8; }
  int Encode(KWriteCursor& cursor) const override;

 private:
  std::uint32_t m_register, m_value;
};

// Table register u32, offset u16, count u16; a range beyond 32768 entries is refused (280079).
class KMessageKeskDControl_GetFPGATable : public KMessageEmpty {
  K_CLASS(KMessageKeskDControl_GetFPGATable)

 public:
  // Size of the table in entries, not bytes. SetFPGATable tests against the same constant, so
  // reads and writes have one common limit.
  static constexpr std::uint32_t kEntries = 32768;
  // An out-of-range pair is accepted here and reported later by Encode, so the error shows up when
  // the command is encoded and not when it is built.
  KMessageKeskDControl_GetFPGATable(std::uint32_t reg = 0, std::uint16_t offset = 0,
                                    std::uint16_t count = 0)
      : m_register(reg), m_offset(offset), m_count(count) {}
  // 4 + 2 + 2 bytes. The count asks for entries in the reply and adds nothing to this body.
  std::uint32_t GetBodyLength() const override { return 8; }
  int Encode(KWriteCursor& cursor) const override;

 private:
  std::uint32_t m_register;
  std::uint16_t m_offset, m_count;
};

// Table register u32, offset u16, count u16, then the count entries (u16 each) of the
// caller's table; a range beyond 32768 entries or no table is refused (280079).
class KMessageKeskDControl_SetFPGATable : public KMessageEmpty {
  K_CLASS(KMessageKeskDControl_SetFPGATable)

 public:
  // The count must not exceed the number of elements in the caller's array; Encode tests it
  // against the table size but has no way to know the array's length. The entries are not copied.
  KMessageKeskDControl_SetFPGATable(std::uint32_t reg = 0, std::uint16_t offset = 0,
                                    std::uint16_t count = 0, const std::uint16_t* entries = nullptr)
      : m_register(reg), m_offset(offset), m_count(count), m_entries(entries) {}
  // Eight bytes of fixed fields plus two per entry: 100 entries give 208. The largest accepted
  // count, 32768 at offset 0, gives 65544, which no longer fits in 16 bits. The range is not
  // tested here, so a length is returned even for a command that Encode will refuse.
  std::uint32_t GetBodyLength() const override { return 8 + 2u * m_count; }
  int Encode(KWriteCursor& cursor) const override;

 private:
  std::uint32_t m_register;
  std::uint16_t m_offset, m_count;
  // Element 0 is the entry for table position m_offset; the pointer is not advanced by the offset.
  const std::uint16_t* m_entries;
};

// Packed subsampling byte, row delay, frame delay, X length, Y length.
class KMessageKeskDControl_CalculateFrameRate : public KMessageEmpty {
  K_CLASS(KMessageKeskDControl_CalculateFrameRate)

 public:
  // Bits 0-1 the mode, bit 4 horizontal and bit 5 vertical averaging on, bit 6 horizontal and
  // bit 7 vertical subsampling on.
  static std::uint8_t PackSubsampling(std::uint8_t mode, std::uint8_t hSub, std::uint8_t vSub,
                                      std::uint8_t hAvr, std::uint8_t vAvr);
  // Expects the byte already packed, normally by PackSubsampling; a plain mode number would leave
  // subsampling and averaging off.
  KMessageKeskDControl_CalculateFrameRate(std::uint8_t subsampling = 0, std::uint16_t rowDelay = 0,
                                          std::uint16_t frameDelay = 0, std::uint16_t xLength = 0,
                                          std::uint16_t yLength = 0)
      : m_subsampling(subsampling), m_values{rowDelay, frameDelay, xLength, yLength} {}
  // One packed byte and four u16 values, 1 + 4 * 2.
  std::uint32_t GetBodyLength() const override { return 9; }
  int Encode(KWriteCursor& cursor) const override;

 private:
  std::uint8_t m_subsampling;
  // Held in wire order, because Encode just walks the array; reordering the initialiser would
  // reorder the body.
  std::uint16_t m_values[4];
};

// Minimum level, maximum level.
class KMessageKeskDControl_SetSpotLaserAuto : public KMessageEmpty {
  K_CLASS(KMessageKeskDControl_SetSpotLaserAuto)

 public:
  // The two levels are sent as given. Nothing here compares them, so a minimum above the maximum
  // is encoded like any other pair.
  KMessageKeskDControl_SetSpotLaserAuto(std::uint16_t minimum = 0, std::uint16_t maximum = 0)
      : m_minimum(minimum), m_maximum(maximum) {}
  // Two u16 fields, 2 * 2 bytes.
  std::uint32_t GetBodyLength() const override { return 4; }
  int Encode(KWriteCursor& cursor) const override;

 private:
  std::uint16_t m_minimum, m_maximum;
};

// LED index u8, state u8, blink period in milliseconds u16.
class KMessageKeskDControl_SetLEDState : public KMessageEmpty {
  K_CLASS(KMessageKeskDControl_SetLEDState)

 public:
  // The blink period is a u16, so the longest one that can be sent is 65535 ms. It is sent
  // whatever the state is, and is zero when left out.
  KMessageKeskDControl_SetLEDState(std::uint8_t index = 0, std::uint8_t state = 0,
                                   std::uint16_t blinkMs = 0)
      : m_index(index), m_state(state), m_blinkMs(blinkMs) {}
  // Two single bytes and one u16, 1 + 1 + 2.
  std::uint32_t GetBodyLength() const override { return 4; }
  int Encode(KWriteCursor& cursor) const override;

 private:
  std::uint8_t m_index, m_state;
  std::uint16_t m_blinkMs;
};

// The parameters of the laser-power control block.
struct KDlpcParameters {
  // The fields stand in the order Encode sends them, three u16 and nine u8. Encode writes them one
  // by one because the alignment of the u16 members can put padding between them, and a copy of
  // the whole structure would carry that padding and the host's byte order.
  std::uint16_t rws = 0;
  std::uint8_t ueThreshold = 0;
  std::uint16_t ueTargetLp = 0;
  std::uint8_t oeThreshold = 0;
  std::uint8_t oeTargetInt = 0;
  std::uint8_t targetInt = 0;
  std::uint8_t spikeTolInterval = 0;
  std::uint8_t visel = 0;
  std::uint8_t greedy = 0;
  std::uint8_t freeze = 0;
  std::uint8_t peakWidth = 0;
  std::uint16_t maxLp = 0;
};

// "DL", version 1, length 15, then the twelve parameters (15 bytes).
class KMessageKeskDControl_SetDLPC : public KMessageEmpty {
  K_CLASS(KMessageKeskDControl_SetDLPC)

 public:
  static constexpr std::uint16_t kVersion = 1;
  // Counts the parameters alone, without the six bytes before them: 3 * 2 + 9 * 1 = 15. A new
  // parameter has to be added to the structure, to Encode and to this number together.
  static constexpr std::uint16_t kLength = 15;
  // Called without an argument, it sends a block in which the twelve parameters are zero.
  explicit KMessageKeskDControl_SetDLPC(const KDlpcParameters& parameters = {})
      : m_parameters(parameters) {}
  // Two letters, the version and the length make 2 + 2 + 2 = 6 bytes, so the body is 21 bytes
  // long.
  std::uint32_t GetBodyLength() const override { return 6u + kLength; }
  int Encode(KWriteCursor& cursor) const override;

 private:
  // A copy, so the caller's structure may change or go away once the command has been built.
  KDlpcParameters m_parameters;
};

// Version u32; for version 1 the head/tail value and the threshold (u32 each).
class KMessageKeskDControl_SetImageHwCompressionDynThreshVers : public KMessage {
  K_CLASS(KMessageKeskDControl_SetImageHwCompressionDynThreshVers)

 public:
  // For a version other than 1, including the default 0, the other two arguments are stored but
  // not sent.
  KMessageKeskDControl_SetImageHwCompressionDynThreshVers(std::uint32_t version = 0,
                                                          std::uint32_t headTail = 0,
                                                          std::uint32_t threshold = 0)
      : m_version(version), m_headTail(headTail), m_threshold(threshold) {}
  // Three u32 fields for version 1, the version field alone otherwise. A further version with
  // fields of its own needs a branch both here and in Encode.
  std::uint32_t GetBodyLength() const override { return m_version == 1 ? 12 : 4; }
  int Encode(KWriteCursor& cursor) const override;

 private:
  std::uint32_t m_version, m_headTail, m_threshold;
};

// One chunk of an upload: the controller path, chunk index, total size divided by 16384,
// chunk length n, then the n bytes. One object serves all the chunks of an upload.
class KMessageKeskDControl_FilePut : public KMessageString {
  K_CLASS(KMessageKeskDControl_FilePut)

 public:
  // The unit in which the size field counts. SetChunk does not cut the data, so splitting a file
  // is up to the caller: 40000 bytes in pieces of this size make 16384, 16384 and 7232.
  static constexpr std::uint32_t kChunkSize = 16384;
  using KMessageString::KMessageString;
  // Replaces the chunk fields and leaves the path alone, which is what lets one object be used
  // again. The data is not copied and must stay in place until this chunk has been encoded; call
  // this before GetBodyLength or Encode for the next chunk. The size field is sent exactly as
  // passed, already divided.
  void SetChunk(const std::uint8_t* data, std::uint32_t length, std::uint32_t index,
                std::uint32_t sizeField);
  // The 12 bytes are the index, the size field and the chunk length, u32 each; the path's share
  // comes from the base. The result changes with the chunk, so a length read before SetChunk must
  // not be reused for a shorter last piece.
  std::uint32_t GetBodyLength() const override { return KMessageString::GetBodyLength() + 12 + m_length; }
  int Encode(KWriteCursor& cursor) const override;

 private:
  const std::uint8_t* m_data = nullptr;
  // Zero until the first SetChunk, so a fresh object encodes the path and three zero fields with
  // no data.
  std::uint32_t m_length = 0, m_index = 0, m_sizeField = 0;
};

// The download request: the controller path; its chunk function receives each chunk that a
// progress message of the exchange brings (context, time-out, progress value, bytes, count)
// and answers 0 to go on.
using KFileChunkFunction = std::int32_t (*)(void* context, std::uint32_t timeoutMs,
                                            std::uint32_t progress, const std::uint8_t* bytes,
                                            std::uint32_t count);

class KMessageKeskDControl_FileGet : public KMessageString {
  K_CLASS(KMessageKeskDControl_FileGet)

 public:
  KMessageKeskDControl_FileGet() = default;
  // The path is taken by value and moved into the base. The context pointer is passed back to the
  // chunk function untouched and has to stay valid for as long as the exchange can bring progress
  // messages.
  KMessageKeskDControl_FileGet(std::string path, KFileChunkFunction chunkFunction, void* chunkContext)
      : KMessageString(std::move(path)), m_chunkFunction(chunkFunction), m_chunkContext(chunkContext) {}
  // Takes the progress message's time-out for the next wait and hands its bytes to the chunk
  // function; sends nothing back. 263701 for a null argument, 263702 for another class,
  // 263700 when the chunk function stops.
  int ProcessProgress(KMessage* progress, std::uint32_t* timeoutMs, KMessage** response) override;

 private:
  // May be null; progress messages then still update the time-out, but their bytes go nowhere.
  KFileChunkFunction m_chunkFunction = nullptr;
  void* m_chunkContext = nullptr;
};

// The caller's function of the linearisation feedback exchange: (user value, time-out,
// progress value, values, count, go-on flag); sets the flag to 0 to ask the controller to
// stop, answers non-zero to fail the exchange.
using LUTFeedbackCallback = std::int32_t (*)(std::uint32_t user, std::uint32_t timeoutMs,
                                             std::uint32_t progress, const std::uint16_t* values,
                                             std::uint32_t count, std::uint8_t* goOn);

// The selector (u16); answers each progress message with its confirmation.
class KMessageKeskDControl_GetLinearisationLPLUTFeedback : public KMessageUnsignedShort {
  K_CLASS(KMessageKeskDControl_GetLinearisationLPLUTFeedback)

 public:
  KMessageKeskDControl_GetLinearisationLPLUTFeedback() = default;
  // The user value is a u32 and not a pointer as in FileGet, so on a 64-bit platform an object's
  // address does not fit; pass an index or handle that the callback can look up.
  KMessageKeskDControl_GetLinearisationLPLUTFeedback(std::uint16_t selector,
                                                     LUTFeedbackCallback callback,
                                                     std::uint32_t user)
      : KMessageUnsignedShort(selector), m_callback(callback), m_user(user) {}
  // 263001 for a null argument, 263002 for another class than 2710; otherwise the
  // confirmation carries the go-on flag, and 263000 when the callback answered non-zero.
  int ProcessProgress(KMessage* progress, std::uint32_t* timeoutMs, KMessage** response) override;

 private:
  // May be null; the progress messages are then confirmed with go-on 1 and their values are
  // ignored.
  LUTFeedbackCallback m_callback = nullptr;
  std::uint32_t m_user = 0;
  // A member rather than a local because ProcessProgress hands out its address, which must stay
  // valid after the call returns. The next progress message overwrites it, so an answer has to be
  // sent before the following message is processed, and this command must outlive that use.
  KMessageConfirmation m_confirmation;
};
