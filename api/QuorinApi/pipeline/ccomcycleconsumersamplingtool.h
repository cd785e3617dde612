// CCoMCycleConsumerSamplingTool: the cycle consumer of tactile measurement. The localiser
// driver pushes one cycle per probing event into it (from its own threads); the tool keeps
// every cycle of an open run, oldest first and without bound, and the tactile trigger thread
// takes them out through IPositionSourceTactile, reached through IGetPointer.
//
// A run is open from SignalStartAdding to SignalFinishAdding; outside it AddCycle drops the
// cycle with S_FALSE. Stored cycles can be taken in either state. WaitCycle takes a stored
// cycle whenever there is one; the added event only wakes a waiting taker, so cycles that
// arrive together, or just before the run ends, are all taken.
#pragma once

#include <deque>

#include "api/QuorinApi/pipeline/igetpointer.h"
#include "api/interfaces/localiserdriver.h"
#include "platform/com/comobject.h"

class IPositionSourceTactile {
 public:
  // The oldest stored cycle into cycle, waiting up to milliseconds (0 only looks, INFINITE
  // without limit) for one while the run is open; false when none came. "NullPointer" for a
  // null cycle, "NotImplemented" when the wait fails.
  virtual bool WaitCycle(DWORD milliseconds, LocaliserCycle* cycle) = 0;

 protected:
  ~IPositionSourceTactile() = default;
};

class CCoMCycleConsumerSamplingTool : public CComObjectRootEx<CComMultiThreadModel>,
                                      public ILocaliserCycleConsumer,
                                      public IGetPointer,
                                      public IPositionSourceTactile {
 public:
  BEGIN_COM_MAP(CCoMCycleConsumerSamplingTool)
    COM_INTERFACE_ENTRY(ILocaliserCycleConsumer)
    COM_INTERFACE_ENTRY(IGetPointer)
  END_COM_MAP()

  // A new tool's consumer with one reference for the caller: "CreateInstance",
  // "QueryInterface". GetPointer of its IGetPointer gives the CCoMCycleConsumerSamplingTool.
  static ILocaliserCycleConsumer* Create();

  // The two events: E_FAIL when one cannot be made.
  HRESULT FinalConstruct();
  void FinalRelease();

  // S_OK, or S_FALSE when the finished event cannot be changed.
  HRESULT SignalStartAdding() override;
  HRESULT SignalFinishAdding() override;
  // S_OK when stored; S_FALSE outside a run (dropped) or when the added event cannot be set.
  HRESULT AddCycle(LocaliserCycle cycle) override;
  HRESULT GetPointer(void** object) override;

  bool WaitCycle(DWORD milliseconds, LocaliserCycle* cycle) override;

 private:
  bool TakeOldest(LocaliserCycle& cycle);

  HANDLE m_added = nullptr;     // auto-reset, set by every stored cycle
  HANDLE m_finished = nullptr;  // manual-reset; signalled while no run is open
  std::deque<LocaliserCycle> m_cycles;
};
