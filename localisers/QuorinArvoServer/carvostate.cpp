/*
 * Carries out the arm handler's states: connecting, disconnecting, starting and stopping a
 * capture, and reading records. During a capture, cArvoCaptureState::Process reads and judges one
 * record per call, and the OnRecord of the streaming or slave state completes it and passes it to
 * the handler. Too many errors or too long a silence lead to ArvoS_ERROR, which sends the error
 * code on as a record and then names ArvoS_DISCONNECTED. The handler's counters and the
 * forwarder's queue are cleared when a capture starts and when it ends.
 */
#include "localisers/QuorinArvoServer/carvostate.h"

#include "localisers/QuorinArvoServer/carmhandler.h"
#include "localisers/QuorinArvoServer/ctextlogger.h"

const TCHAR* cArvoState::Name() const {
  // Indexed by m_id, so the names must stay in the order of the ArvoStateId values.
  static const TCHAR* const kNames[] = {_T("ArvoS_DISCONNECTED"), _T("ArvoS_CONNECTED"),
                                        _T("ArvoS_CAPTURE_STREAMING"),
                                        _T("ArvoS_CAPTURE_SLAVE"), _T("ArvoS_ERROR")};
  return kNames[m_id];
}

bool cArvoState_DISCONNECTED::Enter() {
  cArvoState::Enter();
  m_lastResult = m_handler->Disconnect();
  m_handler->ResetCounters();
  if (!m_afterError) m_handler->m_forwarder.ClearQueue();
  return m_lastResult == 0;
}

bool cArvoState_CONNECTED::Enter() {
  cArvoState::Enter();
  m_lastResult = m_handler->Connect(connectAttempts);
  return m_lastResult == 0;
}

// A failed stop is only logged: counters and queue are cleared either way and the result stays
// true.
bool cArvoCaptureState::Leave() {
  const int stopped = arvo::StopSSMode();
  if (stopped == 8 || stopped == 2) {
    m_handler->Log(3, _T("cAPIHandler:SM_Disconnect - DLL:StopSSMode() succeeded."));
  } else {
    m_handler->Log(1, _T("cAPIHandler:SM_Disconnect - DLL:StopSSMode() failed (%d)."), stopped);
  }
  m_handler->ResetCounters();
  m_handler->m_forwarder.ClearQueue();
  return cArvoState::Leave();
}

ArvoStateId cArvoCaptureState::Process() {
  stArvoPos record{};
  m_lastResult = m_handler->SSCapture(Name(), record, readWait);
  // Result 5 neither raises nor clears the error count; it ends the capture only once the last
  // good record is older than noDataLimit.
  if (m_lastResult == 5) {
    return PerformanceSeconds() - m_lastGoodData > noDataLimit ? ArvoS_ERROR : m_id;
  }
  if (m_lastResult != 0 && m_lastResult != 8) {
    // With errorLimit at 10, the eleventh failure without a good record in between gives
    // ArvoS_ERROR.
    return ++m_errorCount > errorLimit ? ArvoS_ERROR : m_id;
  }
  m_errorCount = 0;
  m_lastResult = 0;
  // Compared with PerformanceSeconds() above, so captureTime must be on that same clock.
  m_lastGoodData = record.captureTime;
  OnRecord(record);
  return m_id;
}

bool cArvoState_CAPTURE_STREAMING::Enter() {
  cArvoState::Enter();
  m_handler->ResetCounters();
  m_handler->m_forwarder.ClearQueue();
  // The cast drops the fraction: a rate of 12.5 starts the stream at 12.
  const int started = arvo::StartStreamMode(static_cast<int>(rate));
  if (started != 8) {
    m_lastResult = started;
    m_handler->Log(1, _T("cArvoState_CAPTURE_STREAMING:Enter - DLL:StartStreamMode(%.1f) failed (%d)."),
                   rate, started);
    return false;
  }
  m_handler->Log(3, _T("cArvoState_CAPTURE_STREAMING:Enter - DLL:StartStreamMode(%.1f) succeeded."),
                 rate);
  // The silence limit counts from here; with an older time the first empty read could already end
  // the capture.
  m_lastGoodData = PerformanceSeconds();
  m_lastResult = 0;
  return true;
}

void cArvoState_CAPTURE_STREAMING::OnRecord(stArvoPos& record) {
  record.tipRadius = m_handler->m_activeProbe.diameter / 2;
  m_handler->Forward(record);
}

bool cArvoState_CAPTURE_SLAVE::Enter() {
  cArvoState::Enter();
  m_handler->ResetCounters();
  m_handler->m_forwarder.ClearQueue();
  m_previous = 0;
  m_seeded = false;
  m_wrapOffset = 0;
  m_lost = 0;
  const int started = arvo::StartSlaveMode(2);
  if (started != 8) {
    m_handler->Log(1, _T("cArvoState_CAPTURE_SLAVE:Enter - DLL:SetSlaveMode(EXT_TRIGGER) failed (%d)."),
                   started);
    m_lastResult = started;
    return false;
  }
  m_handler->Log(3, _T("cArvoState_CAPTURE_SLAVE:Enter - DLL:StartSlaveMode(EXT_TRIGGER) succeeded."));
  m_lastGoodData = PerformanceSeconds();
  m_lastResult = 0;
  return true;
}

void cArvoState_CAPTURE_SLAVE::OnRecord(stArvoPos& record) {
  const USHORT next = static_cast<USHORT>(record.frameCounter);
  // The first record of a capture continues the arm's count, wherever that stands.
  const bool first = !m_seeded;
  m_seeded = true;
  // The cast keeps the difference in 16 bits across a counter wrap: from 65535 to 2 the step is 3,
  // m_wrapOffset grows by 65536, the logged total is 65539 and m_lost grows by 2.
  const USHORT step = first ? 1 : static_cast<USHORT>(next - m_previous);
  const bool near = step < maxCounterStep;
  if (!first && next < m_previous && near) m_wrapOffset += 65536;
  const DWORD total = m_wrapOffset + next + 1;
  if (step != 1) {
    m_handler->Log(1, _T("cAPIHandler:cArvoState_CAPTURE_SLAVE - position counters not consecutive PI:%u NI:%u TC:%u."),
                   static_cast<unsigned>(m_previous), static_cast<unsigned>(next),
                   static_cast<unsigned>(total));
    // Steps of 32768 and more are negative as SHORT, so they count as a jump backwards and add
    // nothing.
    if (static_cast<SHORT>(step) > 1) m_lost += step - 1u;
  }
  // Moves on even when the record is dropped below for too large a step, so that the next
  // consecutive record passes again.
  m_previous = next;
  if (!near) return;
  record.tipRadius = m_handler->m_activeProbe.diameter / 2;
  record.triggerEvent = true;
  m_handler->Forward(record);
}

ArvoStateId cArvoState_ERROR::Process() {
  stArvoPos record{};
  // OnEnterFrom copied this from the state that failed; a capture ended by silence reports 5.
  record.errorCode = m_lastResult;
  m_handler->Forward(record);
  return ArvoS_DISCONNECTED;
}
