// KMessageEventHandler, between one network object and its owner, the object that reacts to the
// messages arriving on it: it takes the messages out one at a time, hands each to the owner's
// ReactToEvent(KMessage*) and deletes it, and waits for the reply to a request by its sequence.
// Replies are matched by their header reference alone, and every message, the awaited reply
// included, reaches the owner, in the order it arrived. Neither the owner nor the network
// object is owned; the handler is used by the owner's thread only and has no lock.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "framework/core/klogger.h"
#include "framework/k/kerrors.h"
#include "framework/k/kstopwatch.h"
#include "localisers/QuorinOcmmDriver/k/knetobjectethernet.h"

template <class Owner>
class KMessageEventHandler {
 public:
  // The connection client's wait for a reply.
  static constexpr std::uint32_t kReplyTimeoutMs = 10000;
  // A limit that never passes.
  static constexpr std::uint32_t kNoLimit = 0xFFFFFFFFu;

  // clock (milliseconds, monotonic) times the reply waits; the performance counter by default.
  KMessageEventHandler(Owner& owner, KNetObjectEthernet& net, KStopwatch::Clock clock = {})
      : m_owner(owner), m_net(net), m_clock(std::move(clock)) {
    m_pending.reserve(10);
    if (KLogger* logger = KLogger::GetInstance()) {
      logger->RegisterName(17000, "KMessageEventHandler");
      logger->RegisterName(17001, "ReactToPendingEvent()");
      logger->RegisterName(17002, "WaitForReply()");
    }
  }
  KMessageEventHandler(const KMessageEventHandler&) = delete;
  KMessageEventHandler& operator=(const KMessageEventHandler&) = delete;

  // 0 when one message was handled, 17005 when none was pending (no error recorded), 17004
  // appended when the receive or the reaction failed.
  int ReactToPendingEvent() {
    KMessage* message = nullptr;
    if (m_net.Receive(&message) != 0) return K_CASCADE_ERROR(17004, this);
    if (!message) return kNothingPending;
    if (Dispatch(message) != 0) return K_CASCADE_ERROR(17004, this);
    return 0;
  }

  // Handles messages until none is pending: 0, or 17000 appended on a failure.
  int ReactToAllPendingEvents() {
    return ReactToAllPendingEvents(KStopwatch(m_clock), kNoLimit);
  }
  // The same, ending with 0 once limitMs have passed on watch, looked at between messages
  // however fast they come (messages may then still be pending).
  int ReactToAllPendingEvents(const KStopwatch& watch, std::uint32_t limitMs) {
    int result = 0;
    while (watch.ElapsedMs() < limitMs && (result = ReactToPendingEvent()) == 0) {
    }
    return result == 0 || result == kNothingPending ? 0 : K_CASCADE_ERROR(17000, this);
  }

  // Handles every message that comes until one whose reference is the awaited one has been
  // handled: 0. A receive or reaction that fails appends 17001; no reply within timeoutMs is
  // 17003 as a new tree, even when the reply came in the pass that ran out of time. While
  // nothing is pending the wait blocks in poll. The awaited entry goes on every exit.
  int WaitForReply(std::uint16_t reference, std::uint32_t timeoutMs = kReplyTimeoutMs) {
    m_pending.push_back(PendingReply{reference, false});
    const int result = Wait(timeoutMs);
    if (const int position = FindPendingReply(reference)) RemovePendingReply(position);
    return result;
  }

  // The replies being waited for (nested waits each have one).
  std::size_t GetPendingReplyCount() const { return m_pending.size(); }

 private:
  static constexpr int kNothingPending = 17005;

  struct PendingReply {
    std::uint16_t reference;
    bool received;
  };

  int Wait(std::uint32_t timeoutMs) {
    const std::size_t own = m_pending.size() - 1;
    KStopwatch watch(m_clock);
    for (;;) {
      KMessage* message = nullptr;
      if (m_net.Receive(&message) != 0) return K_CASCADE_ERROR(17001, this);
      if (message && Dispatch(message) != 0) return K_CASCADE_ERROR(17001, this);
      const bool arrived = m_pending[own].received;
      const std::uint32_t elapsed = watch.ElapsedMs();
      if (elapsed > timeoutMs) return K_ROOT_ERROR(17003, this);
      if (arrived) return 0;
      if (!message) m_net.WaitReady(false, timeoutMs - elapsed);
    }
  }

  int Dispatch(KMessage* message) {
    if (const int position = FindPendingReply(message->GetReference())) {
      m_pending[position - 1].received = true;
    }
    const int result = m_owner.ReactToEvent(message);
    delete message;
    return result;
  }

  // The 1-based position of the last entry for reference, 0 for none.
  int FindPendingReply(std::uint16_t reference) const {
    for (std::size_t i = m_pending.size(); i > 0; --i) {
      if (m_pending[i - 1].reference == reference) return static_cast<int>(i);
    }
    return 0;
  }

  // The last entry takes the place of the one removed.
  void RemovePendingReply(int position) {
    m_pending[position - 1] = m_pending.back();
    m_pending.pop_back();
  }

  Owner& m_owner;
  KNetObjectEthernet& m_net;
  KStopwatch::Clock m_clock;
  std::vector<PendingReply> m_pending;
};
