/*
 * Passes localiser cycles from the driver's threads to a taking thread through a locked deque and
 * two events. AddCycle pushes at the back and signals m_added; WaitCycle pops at the front through
 * TakeOldest and sleeps on both events while the deque is empty. The state of m_finished alone
 * tells whether a run is open, and opening one leaves cycles of an earlier run in the deque.
 */
#include "api/QuorinApi/pipeline/ccomcycleconsumersamplingtool.h"

#include "framework/core/tracing.h"
#include "platform/sync/event.h"
#include "platform/sync/wait.h"
#include "platform/time/clock.h"

FLOW_CLASS(CCoMCycleConsumerSamplingTool);

ILocaliserCycleConsumer* CCoMCycleConsumerSamplingTool::Create() {
  FLOW_STATIC_METHOD(CCoMCycleConsumerSamplingTool, "Create");
  CComObject<CCoMCycleConsumerSamplingTool>* tool = nullptr;
  if (FAILED(CComObject<CCoMCycleConsumerSamplingTool>::CreateInstance(&tool))) {
    FLOW_THROW_ERROR("CreateInstance");
  }
  ILocaliserCycleConsumer* consumer = nullptr;
  // The new object holds no reference yet; this call adds the first, which becomes the caller's.
  // When it fails there is no reference to release, hence the direct delete.
  if (FAILED(
          tool->QueryInterface(IID_ILocaliserCycleConsumer, reinterpret_cast<void**>(&consumer)))) {
    delete tool;
    FLOW_THROW_ERROR("QueryInterface");
  }
  return consumer;
}

HRESULT CCoMCycleConsumerSamplingTool::FinalConstruct() {
  m_added = CreateEvent(nullptr, FALSE, FALSE, nullptr);
  m_finished = CreateEvent(nullptr, TRUE, TRUE, nullptr);
  return m_added != nullptr && m_finished != nullptr ? S_OK : E_FAIL;
}

void CCoMCycleConsumerSamplingTool::FinalRelease() {
  if (m_finished != nullptr) CloseHandle(m_finished);
  if (m_added != nullptr) CloseHandle(m_added);
}

HRESULT CCoMCycleConsumerSamplingTool::SignalStartAdding() {
  return ResetEvent(m_finished) ? S_OK : S_FALSE;
}

HRESULT CCoMCycleConsumerSamplingTool::SignalFinishAdding() {
  return SetEvent(m_finished) ? S_OK : S_FALSE;
}

HRESULT CCoMCycleConsumerSamplingTool::AddCycle(LocaliserCycle cycle) {
  if (WaitForSingleObject(m_finished, 0) == WAIT_OBJECT_0) return S_FALSE;
  {
    ObjectLock lock(this);
    m_cycles.push_back(cycle);
  }
  // Set after the push, because a taker woken earlier could find the deque empty and sleep again.
  // If this fails the cycle stays stored although the answer is S_FALSE.
  return SetEvent(m_added) ? S_OK : S_FALSE;
}

HRESULT CCoMCycleConsumerSamplingTool::GetPointer(void** object) {
  if (object == nullptr) return E_POINTER;
  *object = this;
  return S_OK;
}

bool CCoMCycleConsumerSamplingTool::WaitCycle(DWORD milliseconds, LocaliserCycle* cycle) {
  FLOW_METHOD(CCoMCycleConsumerSamplingTool, "WaitCycle");
  if (cycle == nullptr) FLOW_THROW_ERROR("NullPointer");
  const HANDLE events[2] = {m_added, m_finished};
  const DWORD start = GetTickCount();
  for (;;) {
    if (TakeOldest(*cycle)) return true;
    DWORD wait = INFINITE;
    if (milliseconds != INFINITE) {
      const DWORD elapsed = GetTickCount() - start;
      // With 500 ms asked for and 200 gone, 300 remain. The unsigned difference stays right when
      // the tick count wraps past zero.
      wait = elapsed < milliseconds ? milliseconds - elapsed : 0;
    }
    // The added event may be left from a cycle already taken: it only says "look again".
    const DWORD result = WaitForMultipleObjects(2, events, FALSE, wait);
    if (result == WAIT_OBJECT_0) continue;
    // Looks once more, since a cycle may have been stored between the last look and the end of the
    // wait.
    if (result == WAIT_OBJECT_0 + 1 || result == WAIT_TIMEOUT) return TakeOldest(*cycle);
    FLOW_THROW_ERROR("NotImplemented");
  }
}

bool CCoMCycleConsumerSamplingTool::TakeOldest(LocaliserCycle& cycle) {
  ObjectLock lock(this);
  if (m_cycles.empty()) return false;
  cycle = m_cycles.front();
  m_cycles.pop_front();
  return true;
}
