// MTactileTriggerThread: the engine thread ("Tactile trigger thread") of a tactile trigger
// channel: every 10 ms, and on a flush at once, it forwards every cycle waiting in the cycle
// consumer sampling tool to the sink as a tactile record, in the order the driver delivered
// them.
#pragma once

#include "api/QuorinApi/mpositioninfotactile.h"
#include "api/QuorinApi/pipeline/ccomcycleconsumersamplingtool.h"
#include "api/QuorinApi/pipeline/mpipeline.h"
#include "framework/core/finalerrorhandler.h"
#include "framework/core/menginethread.h"

class MTactileTriggerThread : public MEngineThread {
 public:
  // ms between two looks at the tool.
  static constexpr DWORD kInterval = 10;

  // Neither source nor sink is owned.
  MTactileTriggerThread(IPositionSourceTactile* source,
                        MPipeline::ISink<MPositionInfoTactile>* sink,
                        IThreadErrorHandler* errorHandler);
  ~MTactileTriggerThread() override;

 protected:
  void ThreadFunction() override;
  void OnFlush() override { ProcessCycles(); }

 private:
  void ProcessCycles();

  IPositionSourceTactile* m_source;
  MPipeline::ISink<MPositionInfoTactile>* m_sink;
  LocaliserCycle m_cycle{};
  MPositionInfoTactile m_record;
};
