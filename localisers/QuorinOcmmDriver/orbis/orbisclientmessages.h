// The messages the driver's client sends to the optical-CMM server on the command connection.
// Bodies (little-endian):
//
//   1562 disconnect                       nothing
//   1563 acknowledgement                  nothing (registered only; never sent)
//   1564 queueStart, 1565 queueTrigger,   u16 request id
//   1566 queueStop, 1567 queueResume,
//   1568 getSettings
//   1569 setSettings                      u16 request id; u16 n; n bytes: the settings archive
//                                         text compressed by KCodecZLib at level 9
//   1570 subscribeToOutputChannelGroup    u32 group (0, 1 or 2); u16 flag (1 on, 0 off)
//
// GenerateEvent sends the message on the client's command connection: without one the class's
// no-connection code as a new tree, a failed send appends the class's send code.
#pragma once

#include <cstdint>
#include <string>

#include "localisers/QuorinOcmmDriver/k/kmessage.h"

// The send of every client message: sendCode appended on failure, noConnectionCode as a new tree
// when the client has no command connection.
int SendOnCommandConnection(OrbisTCPConnectionClient* client, KMessage& message, int sendCode,
                            int noConnectionCode);

#define ORBIS_CLIENT_MESSAGE(Class, Base)                           \
  class Class : public Base {                                       \
    K_DECLARE_CLASS(Class)                                          \
                                                                    \
   public:                                                          \
    using Base::Base;                                               \
    int GenerateEvent(OrbisTCPConnectionClient* client) override;   \
    using Base::GenerateEvent;                                      \
  }

ORBIS_CLIENT_MESSAGE(KMessageOrbisClient2OrbisServer_disconnect, KMessageEmpty);
ORBIS_CLIENT_MESSAGE(KMessageOrbisClient2OrbisServer_acknowledgement, KMessageAcknowledgement);
ORBIS_CLIENT_MESSAGE(KMessageOrbisClient2OrbisServer_queueStart, KMessageUnsignedShort);
ORBIS_CLIENT_MESSAGE(KMessageOrbisClient2OrbisServer_queueTrigger, KMessageUnsignedShort);
ORBIS_CLIENT_MESSAGE(KMessageOrbisClient2OrbisServer_queueStop, KMessageUnsignedShort);
ORBIS_CLIENT_MESSAGE(KMessageOrbisClient2OrbisServer_queueResume, KMessageUnsignedShort);
ORBIS_CLIENT_MESSAGE(KMessageOrbisClient2OrbisServer_getSettings, KMessageUnsignedShort);

#undef ORBIS_CLIENT_MESSAGE

class KMessageOrbisClient2OrbisServer_setSettings : public KMessageUnsignedShort {
  K_DECLARE_CLASS(KMessageOrbisClient2OrbisServer_setSettings)

 public:
  KMessageOrbisClient2OrbisServer_setSettings() = default;
  // Keeps the text and its compressed form; the codec's result is not checked.
  KMessageOrbisClient2OrbisServer_setSettings(std::uint16_t requestId, std::string document);

  const std::string& GetDocument() const { return m_document; }
  const std::string& GetCompressed() const { return m_compressed; }
  std::uint32_t GetBodyLength() const override {
    return static_cast<std::uint32_t>(m_compressed.size()) + 4;
  }
  // A compressed document of more than 65535 bytes cannot be counted: 2114 as a new tree.
  int EncodeBody(KEncodeCursor& cursor) const override;
  int GenerateEvent(OrbisTCPConnectionClient* client) override;
  using KMessageUnsignedShort::GenerateEvent;

 private:
  std::string m_document;
  std::string m_compressed;
};

class KMessageOrbisClient2OrbisServer_subscribeToOutputChannelGroup : public KMessageEmpty {
  K_DECLARE_CLASS(KMessageOrbisClient2OrbisServer_subscribeToOutputChannelGroup)

 public:
  KMessageOrbisClient2OrbisServer_subscribeToOutputChannelGroup() = default;
  KMessageOrbisClient2OrbisServer_subscribeToOutputChannelGroup(int group, std::uint16_t flag)
      : m_group(group), m_flag(flag) {}

  int GetGroup() const { return m_group; }
  std::uint16_t GetFlag() const { return m_flag; }
  std::uint32_t GetBodyLength() const override { return 6; }
  // A group other than 0, 1 and 2 is 157003 as a new tree, nothing encoded.
  int EncodeBody(KEncodeCursor& cursor) const override;
  int DecodeBody(KDecodeCursor& cursor) override;
  int GenerateEvent(OrbisTCPConnectionClient* client) override;
  using KMessageEmpty::GenerateEvent;

 private:
  int m_group = 0;
  std::uint16_t m_flag = 0;
};
