// The messages the optical-CMM server sends to the driver's client, on either connection, and
// what each does on arrival (ReactToEvent with the client). Bodies (little-endian; a string is a
// u16 byte count and the bytes; an error chain is "code§text§code§text..." with § the byte A7):
//
//   1542 disconnect               nothing
//   1543 acknowledgement          nothing (it answers a request by its header reference)
//   1544 error                    string: error chain
//   1545 resultSuccess            u16 request id
//   1546 resultFailure            u16 request id; string: error chain
//   1549 cycle                    u32 group; u16 flags; i32 count; the items
//   1550 stateChange              u16 server state
//   1551 spontaneousError         string: error chain
//   1552 sendSettings             u16 request id; string: compressed settings archive text
//   1553 buttonEvent              i32 button number
//   1554 HardwareConfigChanged    string: hardware configuration archive text
//
// A cycle item is a u8 kind (1 1D, 2 3D, 3 6D, 4 time, 5 centroid); with flag bit 0 its value
// (1D: f64; 3D: f64 x, y, z; 6D: f64 origin x, y, z, then the x, y and z axes, three f64 each;
// time: 8 bytes; centroid: f64 value, f64 quality, u16 min, u16 max intensity); with bit 2 a u32
// status; with bit 3 a u32 timestamp. A kind outside 1 to 5 or a count or length that reaches
// past the body is refused as badly encoded (2107), nothing read past the body.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "localisers/QuorinOcmmDriver/k/kmessage.h"
#include "localisers/QuorinOcmmDriver/k/kvalue.h"

#define ORBIS_SERVER_MESSAGE(Class, Base)                          \
  class Class : public Base {                                      \
    K_DECLARE_CLASS(Class)                                         \
                                                                   \
   public:                                                         \
    using Base::Base;                                              \
    int ReactToEvent(OrbisTCPConnectionClient* client) override;   \
    using Base::ReactToEvent;                                      \
  }

ORBIS_SERVER_MESSAGE(KMessageOrbisServer2OrbisClient_disconnect, KMessageEmpty);
ORBIS_SERVER_MESSAGE(KMessageOrbisServer2OrbisClient_acknowledgement, KMessageAcknowledgement);
ORBIS_SERVER_MESSAGE(KMessageOrbisServer2OrbisClient_error, KMessageString);
ORBIS_SERVER_MESSAGE(KMessageOrbisServer2OrbisClient_resultSuccess, KMessageUnsignedShort);
ORBIS_SERVER_MESSAGE(KMessageOrbisServer2OrbisClient_stateChange, KMessageUnsignedShort);
ORBIS_SERVER_MESSAGE(KMessageOrbisServer2OrbisClient_spontaneousError, KMessageString);
ORBIS_SERVER_MESSAGE(KMessageOrbisServer2OrbisClient_HardwareConfigChanged, KMessageString);

#undef ORBIS_SERVER_MESSAGE

class KMessageOrbisServer2OrbisClient_resultFailure : public KMessageUnsignedShort {
  K_DECLARE_CLASS(KMessageOrbisServer2OrbisClient_resultFailure)

 public:
  const std::string& GetText() const { return m_text; }
  std::uint32_t GetBodyLength() const override {
    return static_cast<std::uint32_t>(m_text.size()) + 4;
  }
  int DecodeBody(KDecodeCursor& cursor) override;
  int ReactToEvent(OrbisTCPConnectionClient* client) override;
  using KMessageUnsignedShort::ReactToEvent;

 private:
  std::string m_text;
};

class KMessageOrbisServer2OrbisClient_sendSettings : public KMessageUnsignedShort {
  K_DECLARE_CLASS(KMessageOrbisServer2OrbisClient_sendSettings)

 public:
  // The longest settings document taken: 1 MiB. Its compressed text comes in one frame of the
  // command connection (at most 40,000 bytes), and the document's XML archive text, distinct
  // keys and values, compresses about 6:1 (the server's default document, 11.9 KB, to 2.1 KB):
  // 1 MiB leaves a ratio of 26 over a full frame, beyond any document the client could send
  // back in a frame of its own.
  static constexpr std::uint32_t kMaxDocumentLength = 1u << 20;

  const std::string& GetCompressed() const { return m_compressed; }
  // The decompressed archive text; empty when the bytes were damaged or inflate past the
  // longest document.
  const std::string& GetDocument() const { return m_document; }
  std::uint32_t GetBodyLength() const override {
    return static_cast<std::uint32_t>(m_compressed.size()) + 4;
  }
  int DecodeBody(KDecodeCursor& cursor) override;
  int ReactToEvent(OrbisTCPConnectionClient* client) override;
  using KMessageUnsignedShort::ReactToEvent;

 private:
  std::string m_compressed;
  std::string m_document;
};

class KMessageOrbisServer2OrbisClient_buttonEvent : public KMessageEmpty {
  K_DECLARE_CLASS(KMessageOrbisServer2OrbisClient_buttonEvent)

 public:
  int GetButton() const { return m_button; }
  std::uint32_t GetBodyLength() const override { return 4; }
  int DecodeBody(KDecodeCursor& cursor) override;
  int ReactToEvent(OrbisTCPConnectionClient* client) override;
  using KMessageEmpty::ReactToEvent;

 private:
  int m_button = -1;
};

class KMessageOrbisServer2OrbisClient_cycle : public KMessageEmpty {
  K_DECLARE_CLASS(KMessageOrbisServer2OrbisClient_cycle)

 public:
  static constexpr std::uint16_t kFlagValues = 1;
  static constexpr std::uint16_t kFlagStatus = 4;
  static constexpr std::uint16_t kFlagTimestamp = 8;

  int GetGroup() const { return static_cast<int>(m_group); }
  std::uint16_t GetFlags() const { return m_flags; }
  // The decoded values, owned by the message: they live until it is deleted.
  const std::vector<std::unique_ptr<KValue>>& GetValues() const { return m_values; }
  std::uint32_t GetBodyLength() const override;
  int DecodeBody(KDecodeCursor& cursor) override;
  int ReactToEvent(OrbisTCPConnectionClient* client) override;
  using KMessageEmpty::ReactToEvent;

 private:
  std::uint32_t m_group = 0;
  std::uint16_t m_flags = 0;
  std::vector<std::unique_ptr<KValue>> m_values;
};
