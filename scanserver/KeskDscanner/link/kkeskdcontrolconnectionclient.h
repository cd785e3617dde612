// The driver's end of a controller's control connection. Every operation runs on the calling
// thread: it builds one command message, runs one exchange (SendCommand) and reads the result
// out of the reply record, all under the command lock, so one exchange at a time is in flight.
// The client never connects by itself: after a transport failure it drops the transport, and
// only a later Attach gives it a new one.
#pragma once

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <memory>

#include "framework/core/mmutex.h"
#include "scanserver/KeskDscanner/link/ikeskdclientctrl.h"
#include "scanserver/KeskDscanner/link/kmessagereceivetable.h"
#include "scanserver/KeskDscanner/link/knetobjectethernettcp.h"
#include "scanserver/KeskDscanner/link/kreplyrecord.h"

// The classes of message that answer a command; an acknowledgment that reports a refusal
// (status not 0) answers every command.
class KAnswers {
 public:
  constexpr KAnswers(std::initializer_list<std::uint16_t> ids) {
    for (std::uint16_t id : ids) {
      if (m_count < kMax) m_ids[m_count++] = id;
    }
  }
  constexpr bool Accepts(std::uint16_t id) const {
    for (int i = 0; i < m_count; ++i) {
      if (m_ids[i] == id) return true;
    }
    return false;
  }

 private:
  static constexpr int kMax = 4;
  std::uint16_t m_ids[kMax] = {};
  int m_count = 0;
};

class KKeskDControlConnectionClient : public IKeskDClientCtrl {
 public:
  // The progress class of exchanges without progress: a class no client can receive.
  static constexpr int kNoProgress = 2709;
  // The most an exchange waits for its next message when its request gives 0.
  static constexpr std::uint32_t kDefaultTimeoutMs = KMessage::kDefaultTimeoutMs;

  struct SubsamplingCache {
    std::uint8_t bEnabled = 0, ubMode = 0, ubHSub = 0, ubVSub = 0, ubHAvr = 0, ubVAvr = 0;
  };

  KKeskDControlConnectionClient();
  virtual ~KKeskDControlConnectionClient();
  KKeskDControlConnectionClient(const KKeskDControlConnectionClient&) = delete;
  KKeskDControlConnectionClient& operator=(const KKeskDControlConnectionClient&) = delete;

  // Detaches, then takes the transport (the client owns it); null only detaches.
  void Attach(KNetObjectEthernet* transport);
  // Under the command lock: deletes the transport.
  void Detach();

  // One exchange: sends the request and waits, in poll, for the message whose reference is the
  // request's sequence number. Messages of progressClassId with that reference go to the
  // request's ProcessProgress (and its response, if any, is sent back); other messages with
  // another reference are dropped. The wait for the answer is the request's time-out
  // (kDefaultTimeoutMs for 0), restarted by each progress message only; it is checked after
  // every poll, so stray messages never prolong it. The answer must be of a
  // class in answers, or an acknowledgment with a refusal. 0, or 250300 (not attached),
  // 250301 (no answer in time; stays attached), 250302 (transport or progress failure),
  // 250303 (an answer of another class; stays attached). The caller holds the command lock.
  int SendCommand(KMessage& request, int progressClassId, const KAnswers& answers);

#define K_DECLARE_CLIENT_OPERATION(name, parameters, arguments, front) \
  int name parameters override;
  KESKD_CLIENT_OPERATIONS(K_DECLARE_CLIENT_OPERATION)
#undef K_DECLARE_CLIENT_OPERATION

  virtual int IsConnected() const { return m_connected.load(); }

  // The most bytes a download into a local file may write; a larger file fails with 280069
  // and leaves no partial file.
  static constexpr std::uint32_t kDefaultDownloadLimit = 64u << 20;
  void SetDownloadLimit(std::uint32_t bytes);

  // What the last exchange left, for those who look into it.
  const KReplyRecord& GetReplyRecord() const { return *m_replyRecord; }
  std::uint32_t GetLastImageMarker() const { return m_lastImageMarker; }
  const SubsamplingCache& GetSubsamplingCache() const { return m_subsamplingCache; }

 private:
  // SendCommand, then the status: a refusal is reported (root) and returned.
  int Command(KMessage& request, const KAnswers& answers, int progressClassId = kNoProgress);
  // Copies the text at offset of the payload into buffer (at most size - 1 characters).
  void CopyReplyText(std::size_t offset, std::size_t area, char* buffer, std::uint32_t size) const;
  // The value of the last answer: the 8-bit value of an 8-bit reply, else the low byte of the
  // 16-bit value.
  std::uint8_t SmallValue() const;
  std::uint16_t U16() const { return m_replyRecord->Get<std::uint16_t>(kreply::kValue); }
  std::uint32_t U32() const { return m_replyRecord->Get<std::uint32_t>(kreply::kValue); }
  double F64() const { return m_replyRecord->Get<double>(kreply::kValue); }

  std::atomic<int> m_connected{0};
  std::unique_ptr<KNetObjectEthernet> m_connection;
  KMessageReceiveTable m_replyTable;
  std::unique_ptr<KReplyRecord> m_replyRecord;
  MMutex m_commandLock;  // recursive
  std::uint32_t m_lastImageMarker = 0;
  SubsamplingCache m_subsamplingCache;
  std::uint32_t m_downloadLimit = kDefaultDownloadLimit;
  std::uint16_t m_answerClass = 0;  // the class of the message that ended the last exchange
};
