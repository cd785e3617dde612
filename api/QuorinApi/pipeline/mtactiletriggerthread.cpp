/*
 * Drains a cycle source into a sink on an engine thread. The timed loop and a flush share one
 * drain, which reuses the same cycle and record members for each item, so two drains must not run
 * at once.
 */
#include "api/QuorinApi/pipeline/mtactiletriggerthread.h"

#include "api/QuorinApi/pipeline/localiseritems.h"
#include "api/QuorinApi/pipeline/pipelinethread.h"
#include "framework/core/tracing.h"

FLOW_CLASS(MTactileTriggerThread);

MTactileTriggerThread::MTactileTriggerThread(IPositionSourceTactile* source,
                                             MPipeline::ISink<MPositionInfoTactile>* sink,
                                             IThreadErrorHandler* errorHandler)
    : MEngineThread(errorHandler), m_source(source), m_sink(sink) {}

// Stops the thread while the members and the OnFlush override still exist; in the base destructor
// both would already be gone.
MTactileTriggerThread::~MTactileTriggerThread() { ForceStop(); }

void MTactileTriggerThread::ThreadFunction() {
  FLOW_METHOD(MTactileTriggerThread, "ThreadFunction");
  MPipelineThreadScope scope(_T("Tactile trigger thread"));
  SignalThreadStarted();
  while (!IsStopRequested()) {
    if (!WaitForEvents(kInterval)) ProcessCycles();
  }
}

void MTactileTriggerThread::ProcessCycles() {
  // Runs until the source has no further cycle, so a backlog is cleared in one round.
  while (m_source->WaitCycle(0, &m_cycle)) {
    MakeTactilePosition(m_cycle.mountPose, m_cycle.toolPose, m_cycle.toolTipRadius, m_record);
    m_record.Index = m_cycle.index;
    m_sink->Add(m_record);
  }
}
