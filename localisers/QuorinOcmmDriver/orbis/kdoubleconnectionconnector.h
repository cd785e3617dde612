// KDoubleConnectionConnector finds the optical-CMM server and opens its two TCP connections, one
// step per Go, never waiting for a reply:
//
//   IDLE -(owner)-> OPENING -(opening interval, discovery socket open)-> SCANNING
//     -(echo request sent)-> CONNECTINGPRIMARY -(matching echo reply accepted, primary
//     connection open, manifest sent)-> CONNECTINGSECONDARY -(accept message, secondary
//     connection open, token sent, connections handed over)-> IDLE
//
// Fall-backs: a failed scan or discovery receive to OPENING; 2016 ms without a matching reply
// back to SCANNING; 2016 ms without an accept message, a refusal, a wrong message or a failed
// secondary connection or hand-over back to CONNECTINGPRIMARY. Each scan goes to the configured
// request group and port, whatever a version-2 reply pointed the socket at before. The secondary
// connection goes to the server whose reply was accepted. A version-2 reply from another
// computer gets a route through the router helper service, but only when its sender and its
// IpAddressRemote are both IPv4 addresses. A derived class accepts servers, fills the manifest
// and takes the connections. Used by one thread; no lock.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "framework/k/kstopwatch.h"
#include "localisers/QuorinOcmmDriver/k/knetobjects.h"
#include "localisers/QuorinOcmmDriver/orbis/morrowhelperproxy.h"
#include "localisers/QuorinOcmmDriver/orbis/orbisnetworksettings.h"

class KDoubleConnectionConnector {
 public:
  enum State { IDLE = 0, OPENING = 1, SCANNING = 2, CONNECTINGPRIMARY = 3, CONNECTINGSECONDARY = 4 };

  static constexpr std::uint32_t kOpeningIntervalMs = 2049;
  static constexpr std::uint32_t kScanIntervalMs = 1012;
  static constexpr std::uint32_t kConnectIntervalMs = 2016;
  static constexpr int kPrimaryAttempts = 4;

  // echoRequest is borrowed and must outlive the connector; clock (ms) times the intervals.
  KDoubleConnectionConnector(KMessage& echoRequest, OrbisNetworkSettings network,
                             KStopwatch::Clock clock = {});
  virtual ~KDoubleConnectionConnector();
  KDoubleConnectionConnector(const KDoubleConnectionConnector&) = delete;
  KDoubleConnectionConnector& operator=(const KDoubleConnectionConnector&) = delete;

  // Whether the server at serverAddress is wanted, with the manifest's client value and texts.
  virtual int PrepareManifest(const std::string& serverAddress, bool* accept, int* clientValue,
                              std::string* first, std::string* second) = 0;
  // Takes both connections whatever it returns.
  virtual int TransferDoubleConnection(const std::string& serverAddress,
                                       const std::string& identityText,
                                       std::unique_ptr<KNetObjectEthernetTCP> primary,
                                       std::unique_ptr<KNetObjectEthernetTCP> secondary) = 0;
  // The server refused: the base only logs the code.
  virtual int NotifyDenial(int code, const std::string& identityText);

  // One step; 0 or a code (the machine goes on either way).
  int Go();
  // A guarded transition: 0, 142102 (discovery socket not opened) or 142103 (not allowed).
  int ChangeState(int state);
  // Ends an attempt, however far it got: releases what the state holds and returns to IDLE.
  void Reset();
  int GetState() const { return m_state; }

  // The echo reply's reaction.
  int OnEchoReply(const std::string& text, std::uint16_t reference);
  // An echo reply's version: 1 for an empty text, else the LeadingDecimal of the root's child
  // Version (0 when missing or not a number).
  static int ReadEchoReplyVersion(const std::string& text);
  // A decimal integer of the protocol: the sign and digits that text starts with, 0 when there
  // are none (a leading blank is no digit); at most ten digits are read.
  static int LeadingDecimal(const std::string& text);
  // The text of the root's first child called name; empty when there is none.
  static std::string ReadEchoReplyElement(const std::string& text, const char* name);

  const OrbisNetworkSettings& GetNetworkSettings() const { return m_network; }
  MorrowHelperProxy& GetRouterHelperProxy() { return *m_router; }

 private:
  // An interval timer that was never started has long passed.
  struct IntervalTimer {
    explicit IntervalTimer(const KStopwatch::Clock& clock) : watch(clock) {}
    bool Passed(std::uint32_t intervalMs) const {
      return !started || watch.ElapsedMs() > intervalMs;
    }
    void Restart() {
      watch.Restart();
      started = true;
    }
    KStopwatch watch;
    bool started = false;
  };

  int GoScanning();
  int GoConnectingPrimary();
  int GoConnectingSecondary();
  // Releases what the current state holds, state := OPENING.
  void FallBackToOpening();
  void SetState(int state);
  int OpenUDPSocket();
  void CloseUDPSocket();
  int Scan();
  int ConnectPrimary(const std::string& address, int clientValue, const std::string& first,
                     const std::string& second);
  int ConnectSecondary(const std::string& address, std::uint16_t token,
                       std::unique_ptr<KNetObjectEthernetTCP>* secondary);
  int OnEchoReplyVersion2(const std::string& text, std::uint16_t reference);
  int AddRoute(const std::string& sender, const std::string& remote);
  bool JoinsReplyGroup() const;

  int m_state = IDLE;
  std::unique_ptr<KNetObjectEthernetUDP> m_udp;
  KMessage& m_echoRequest;
  OrbisNetworkSettings m_network;
  IntervalTimer m_openingTimer;
  IntervalTimer m_scanTimer;
  IntervalTimer m_connectTimer;
  std::unique_ptr<KNetObjectEthernetTCP> m_primary;
  // The server whose echo reply led to the primary connection.
  std::string m_serverAddress;
  std::unique_ptr<MorrowHelperProxy> m_router;
};
