// MScanningTriggerChannel: what the raw and the hand-held scanning trigger channels share. Per
// patch, the channel's engine (Engine) reads the lines of the patch's capture run and hands
// them to the cycle creator (Creator), which stamps every Cycle with the patch number; the
// cycles wait, without bound, until the client retrieves them. Its notification thread has the
// facet fire OnTriggerCycleAvailable ten times a second while cycles wait. Errors and flow
// records carry the derived channel's class name.
#pragma once

#include <atomic>

#include "api/QuorinApi/facets/mchanneltrace.h"
#include "api/QuorinApi/facets/mfifonotificationthread.h"
#include "api/QuorinApi/facets/mscanningtriggerchannelbase.h"
#include "api/QuorinApi/facets/retrievepatchcycle.h"
#include "api/QuorinApi/pipeline/mpipeline.h"
#include "framework/core/finalerrorhandler.h"
#include "framework/core/tracing.h"

template <class Cycle, class Creator, class Engine>
class MScanningTriggerChannel : public MScanningTriggerChannelBase {
 public:
  static constexpr double kRate = 10.0;

  // Disables the channel (closing an open patch), stops the notification thread and resets
  // the engine; errors are traced and dropped.
  ~MScanningTriggerChannel() override {
    static std::atomic<bool> registered{false};
    MFlowTraceScope flowScope_ = m_trace.TracedDestructor(this, registered);
    try {
      Disable();
      m_notificationThread.Stop();
      m_engine.Reset();
    } catch (const MException&) {
      FLOW_DISMISSED();
    }
    m_notificationThread.ForceStop();
  }

  ULONG GetNumberOfRemainingCycles() override { return m_fifo.GetCount(); }
  // "TriggerChannelDisabled", "PatchOpen" while a patch is open; readies a new capture run
  // and starts the engine on it.
  ULONG StartPatch() override {
    static std::atomic<bool> registered{false};
    MFlowTraceScope flowScope_ = m_trace.Traced(this, _T("StartPatch"), registered);
    MMutexLock lock(GetLock());
    if (!IsEnabled()) FLOW_THROW_ERROR("TriggerChannelDisabled");
    // The open patch's capture run would be lost, readied for good.
    if (GetCaptureRun()) FLOW_THROW_ERROR("PatchOpen");
    const ULONG patch = NextPatchNumber();
    m_cycleCreator.SetPatchNumber(patch);
    ReadyScanner();
    m_engine.SetCaptureRun(GetCaptureRun());
    m_engine.Start();
    return patch;
  }
  // Ends the engine's run at the current frame, delivers what is left, finishes the run; a
  // failing engine stop leaves the run held.
  void StopPatch() override {
    static std::atomic<bool> registered{false};
    MFlowTraceScope flowScope_ = m_trace.Traced(this, _T("StopPatch"), registered);
    MMutexLock lock(GetLock());
    m_engine.Stop();
    FinishScanner();
  }
  // With patch 0 the oldest cycle; else the oldest of that patch, discarding earlier patches.
  CComPtr<Cycle> RetrieveCycle(DWORD timeoutMs, ULONG patch) {
    return RetrievePatchCycle(m_fifo, timeoutMs, patch, m_trace.GetClassName());
  }

 protected:
  // Built disabled, its notification thread running. className names the derived channel
  // (and its destructor, destroyingText); the engine is made from engineArguments, then the
  // cycle creator and the error handler.
  template <class... EngineArguments>
  MScanningTriggerChannel(const TCHAR* className, const TCHAR* destroyingText,
                          IHandheldTriggerChannelEventHandler* facet,
                          IThreadErrorHandler* errorHandler,
                          EngineArguments&... engineArguments)
      : MScanningTriggerChannelBase(facet),
        m_trace(className, destroyingText),
        m_engine(engineArguments..., &m_cycleCreator, errorHandler),
        m_notificationThread(&m_fifo, [this] { OnFifoNotEmpty(); }, errorHandler) {
    m_cycleCreator.SetSink(&m_fifo);
    m_notificationThread.SetRate(kRate);
    m_notificationThread.Start();
  }

  Creator& GetCycleCreator() { return m_cycleCreator; }
  Engine& GetEngine() { return m_engine; }

 private:
  MChannelTrace m_trace;
  Creator m_cycleCreator;
  Engine m_engine;
  MPipeline::MThreadSafeFifoSink<CComPtr<Cycle>> m_fifo{1};
  MFifoNotificationThread<CComPtr<Cycle>> m_notificationThread;
};
