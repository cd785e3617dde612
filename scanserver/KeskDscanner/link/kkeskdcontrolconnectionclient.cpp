// The control connection client: its reply prototypes, attaching a transport, the exchange.
#include "scanserver/KeskDscanner/link/kkeskdcontrolconnectionclient.h"

#include <cstring>

#include "scanserver/KeskDscanner/link/kerrors.h"
#include "scanserver/KeskDscanner/link/kmessagekeskdreply.h"

// Registers the reply prototypes that decode incoming messages, nearly all into the one reply
// record. Attach supplies a transport, SendCommand runs one exchange over it, and Command turns
// the status left in the record into a return code. SmallValue and CopyReplyText read the same
// record, so they are meaningful only after a successful exchange and before the next one, with
// the command lock held throughout.
KKeskDControlConnectionClient::KKeskDControlConnectionClient()
    : m_replyRecord(std::make_unique<KReplyRecord>()) {
  // The prototypes keep this raw pointer, so the record must stay the same object for as long as
  // the table holds them. The prototype built without it keeps its status and values in itself.
  KReplyRecord* r = m_replyRecord.get();
  // One prototype per class the controller may answer with, bound to the reply record; the
  // low bytes of their class ids all differ. The scanner power reply is among them, so that
  // a controller answering that command with its own class is understood.
  KMessage* prototypes[] = {
      new KMessageKeskDCommandAcknowledgment(r),
      new KMessageKeskDReply_GetLP(r),
      new KMessageKeskDReply_GetSensorInfo(r),
      new KMessageKeskDReply_GetVideoWindow(r),
      new KMessageKeskDReply_GetSensorWindow(r),
      new KMessageKeskDReply_GetIntensityLUT(r),
      new KMessageKeskDReply_GetIntensityLUTValue(r),
      new KMessageKeskDReply_GetIntensityOffset(r),
      new KMessageKeskDReply_GetIntensityGain(r),
      new KMessageKeskDReply_GetIntegrationLines(r),
      new KMessageKeskDReply_GetIntegrationTime(r),
      new KMessageKeskDReply_GetRowDelay(r),
      new KMessageKeskDReply_GetFrameDelay(r),
      new KMessageKeskDReply_GetPixelRate(r),
      new KMessageKeskDReply_GetFrameRate(r),
      new KMessageKeskDReply_GetPerLineLPTableValue(r),
      new KMessageKeskDReply_GetLinearisationLPLUTValue(r),
      new KMessageKeskDReply_GetTriggerMode(r),
      new KMessageKeskDReply_GetTriggering(r),
      new KMessageKeskDReply_ControlPCBRunCmd(r),
      new KMessageKeskDReply_GetTriggerActiveState(r),
      new KMessageKeskDReply_GetTriggerSinglePulseDelay(r),
      new KMessageKeskDReply_GetTriggerSinglePulseDelayS(r),
      new KMessageKeskDReply_GetTriggerSinglePulseWidth(r),
      new KMessageKeskDReply_GetTriggerPulseWidthS(r),
      new KMessageKeskDReply_GetTriggerRepeatPulseDelay(r),
      new KMessageKeskDReply_GetTriggerRepeatPulseDelayS(r),
      new KMessageKeskDReply_GetTriggerRepeatPulseWidth(r),
      new KMessageKeskDReply_GetTriggerRepeatPulseCount(r),
      new KMessageKeskDReply_GetImageHWCompression(r),
      new KMessageKeskDReply_GetImageHWCompressionMethod(r),
      new KMessageKeskDReply_GetImageHWCompressionFixedThreshold(r),
      new KMessageKeskDReply_GetImageHWCompressionDynamicThreshold(r),
      new KMessageKeskDReply_GetImageHwCompressionDynThreshVers(),
      new KMessageKeskDReply_GetImageHWCompressionMaxCentroidWidth(r),
      new KMessageKeskDReply_GetImageHWCompressionMaxCentroidCntPerLine(r),
      new KMessageKeskDReply_GetFPGACounterPrescaller(r),
      new KMessageKeskDReply_GetPerLineLPTable(r),
      new KMessageKeskDReply_GetPerLineLPTableOffset(r),
      new KMessageKeskDReply_GetDLPC(r),
      new KMessageKeskDReply_GetLinearisationLPLUT(r),
      new KMessageKeskDReply_GetLinearisationLPLUTFeedback(r),
      new KMessageKeskDReply_GetDynamicROI(r),
      new KMessageKeskDReply_GetDynamicROISkippedFrames(r),
      new KMessageKeskDReply_GetGPIO(r),
      new KMessageKeskDReply_FileSize(r),
      new KMessageKeskDReply_ProgressUI8(r),
      new KMessageKeskDReply_ProgressUI16(r),
      new KMessageKeskDReply_GetFPGARegister(r),
      new KMessageKeskDReply_GetFPGATable(r),
      new KMessageKeskDReply_ExecShellCmd(r),
      new KMessageKeskDReply_GetFrameInfo(r),
      new KMessageKeskDReply_U8(r),
      new KMessageKeskDReply_U16(r),
      new KMessageKeskDReply_U32(r),
      new KMessageKeskDReply_Double(r),
      new KMessageKeskDReply_GetSpotLaserAuto(r),
      new KMessageKeskDReply_GetLEDState(r),
      new KMessageKeskDReply_EnumUserMemory(r),
      new KMessageKeskDReply_GetCaptureTimeParameters(r),
      new KMessageKeskDReply_GetScannerPowerEnabled(r),
  };
  for (KMessage* prototype : prototypes) m_replyTable.Add(prototype);
}

// The prototypes are deleted here in the body, before the members are destroyed, so none of them
// outlives the record it points to.
KKeskDControlConnectionClient::~KKeskDControlConnectionClient() {
  Detach();
  m_replyTable.DeleteAll();
}

// Clears the subsampling cache even when the old connection was already gone, because Detach
// returns early in that case.
void KKeskDControlConnectionClient::Attach(KNetObjectEthernet* transport) {
  Detach();
  if (transport) {
    m_connected = 1;
    m_connection.reset(transport);
  }
  m_subsamplingCache = SubsamplingCache();
}

void KKeskDControlConnectionClient::Detach() {
  // SendCommand calls Detach while its caller already holds this lock, which works only because
  // the mutex is recursive.
  MMutexLock lock(m_commandLock);
  if (!m_connected) return;
  m_connection.reset();
  m_connected = 0;
  // The marker and the cached subsampling describe the controller just left, so they must not
  // survive into the next connection.
  m_lastImageMarker = 0;
  m_subsamplingCache = SubsamplingCache();
}

int KKeskDControlConnectionClient::SendCommand(KMessage& request, int progressClassId,
                                               const KAnswers& answers) {
  // This check comes first because m_connection is null while detached.
  if (m_connected != 1) return K_ROOT_ERROR(250300, this);
  if (m_connection->Send(request, nullptr) != 0) {
    Detach();
    return K_CASCADE_ERROR(250302, this);
  }
  // Kept as a local variable because ProcessProgress gets its address and may change the time
  // allowed for the rest of the exchange; the limit is therefore worked out again on each pass.
  std::uint32_t timeoutMs = static_cast<std::uint32_t>(request.GetTimeoutMs());
  KStopwatch watch;
  KMessage* answer = nullptr;
  while (!answer) {
    std::uint32_t limit = timeoutMs ? timeoutMs : kDefaultTimeoutMs;
    KMessage* message = nullptr;
    if (m_connection->Receive(&message, m_replyTable) != 0) {
      Detach();
      return K_CASCADE_ERROR(250302, this);
    }
    if (!message || message->GetReference() != request.GetSequenceNumber()) {
      // Nothing, or a stray message: the deadline holds however fast strays arrive.
      std::uint32_t elapsed = watch.ElapsedMs();
      // The transport stays attached after a time-out. An answer that arrives late carries the old
      // reference, so a later exchange with another sequence number drops it.
      if (elapsed >= limit) return K_ROOT_ERROR(250301, this);
      // The check above guarantees elapsed < limit, so the subtraction cannot wrap: with a limit
      // of 500 ms and 480 ms gone, the wait is at most 20 ms. After a stray message there is no
      // wait, as more may already be queued.
      if (!message) m_connection->WaitReady(false, limit - elapsed);
      continue;
    }
    // With kNoProgress no message matches here, so the first one with the right reference ends the
    // loop.
    if (message->GetClassId() != progressClassId) {
      answer = message;
      continue;
    }
    KMessage* response = nullptr;
    // A failure here ends the exchange but keeps the transport, unlike a failed Send or Receive.
    if (request.ProcessProgress(message, &timeoutMs, &response) != 0) {
      return K_CASCADE_ERROR(250302, this);
    }
    if (response) {
      // The response refers to the progress message, not to the original request, so that the
      // controller can pair the two.
      response->SetReference(message->GetSequenceNumber());
      if (m_connection->Send(*response, nullptr) != 0) {
        Detach();
        return K_CASCADE_ERROR(250302, this);
      }
    }
    watch.Restart();
  }
  // Stored before the class is checked, because SmallValue and the operations that call
  // SendCommand directly use it to tell which kind of message ended the exchange.
  m_answerClass = answer->GetClassId();
  bool isAck = m_answerClass == KMessageKeskDCommandAcknowledgment::s_classInfo.id;
  // A refusal passes for every command. An acknowledgment with status 0 passes only if answers
  // lists it; for a command that must return a value it gives 250303, since there would be nothing
  // to read.
  if (!answers.Accepts(m_answerClass) && !(isAck && m_replyRecord->status != 0)) {
    return K_ROOT_ERROR(250303, this);
  }
  // Only a successful acknowledgment updates the marker; CmdQueryImageMarker relies on this to get
  // its result.
  if (isAck && m_replyRecord->status == 0) {
    m_lastImageMarker = m_replyRecord->Get<std::uint32_t>(kreply::kImageMarker);
  }
  return 0;
}

// A return of 0 from SendCommand means only that an acceptable answer came, so the status still
// has to be checked here. It is valid only for replies that decode into the shared record.
int KKeskDControlConnectionClient::Command(KMessage& request, const KAnswers& answers,
                                           int progressClassId) {
  if (int result = SendCommand(request, progressClassId, answers)) return result;
  int status = m_replyRecord->status;
  return status == 0 ? 0 : K_ROOT_ERROR(status, this);
}

// The class decides the width to read: a U8 reply gives its byte, while a 16-bit value of 0x0102
// gives 2.
std::uint8_t KKeskDControlConnectionClient::SmallValue() const {
  if (m_answerClass == KMessageKeskDReply_U8::s_classInfo.id) {
    return m_replyRecord->Get<std::uint8_t>(kreply::kValue);
  }
  return static_cast<std::uint8_t>(U16());
}

void KKeskDControlConnectionClient::CopyReplyText(std::size_t offset, std::size_t area,
                                                  char* buffer, std::uint32_t size) const {
  if (!buffer || size == 0) return;
  const char* text = reinterpret_cast<const char*>(m_replyRecord->payload + offset);
  // The search stops at area because the payload text may fill its space without a terminator.
  std::size_t length = strnlen(text, area);
  // One byte is kept for the terminator: "hello" copied into a buffer of size 4 becomes "hel" and
  // a zero.
  if (length > size - 1) length = size - 1;
  std::memcpy(buffer, text, length);
  buffer[length] = '\0';
}
