// CCoMPositionSource: the API's receiver of the localiser cycles of a scanning measurement.
// The localiser driver calls its ILocaliserCycleConsumer from its own threads; each accepted
// cycle becomes a position record (MPositionInfo) in a ring of the 1000 newest, which a queue
// thread of the run hands to the sink, the entry of a scanning engine's position chain. A run
// lasts from SignalStartAdding to SignalFinishAdding; outside a run AddCycle drops the cycle
// with S_FALSE.
//
// The object lock serialises every operation; the sink runs on the queue's thread, never under
// the lock. SignalFinishAdding holds the lock while the queue delivers what is left and ends,
// so a driver call arriving meanwhile waits. The COM methods never let an error escape: they
// answer E_FAIL with the error chain as COM error information (for ILocaliserCycleConsumer).
//
// Created by the API alone, as CComObject<CCoMPositionSource>; GetPointer of IGetPointer gives
// the CCoMPositionSource.
#pragma once

#include <memory>

#include "api/QuorinApi/pipeline/igetpointer.h"
#include "api/QuorinApi/pipeline/mqueue.h"
#include "api/interfaces/localiserdriver.h"
#include "framework/core/finalerrorhandler.h"
#include "framework/scandata/mpositioninfo.h"
#include "platform/com/comobject.h"

class CCoMPositionSource : public CComObjectRootEx<CComMultiThreadModel>,
                           public ILocaliserCycleConsumer,
                           public ISupportErrorInfo,
                           public IGetPointer,
                           public MPipeline::ISource<MPositionInfo> {
 public:
  // The ring of a run: the newest records kept when the sink falls behind.
  static constexpr ULONG kRingCapacity = 1000;

  BEGIN_COM_MAP(CCoMPositionSource)
    COM_INTERFACE_ENTRY(ILocaliserCycleConsumer)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    COM_INTERFACE_ENTRY(IGetPointer)
  END_COM_MAP()

  CCoMPositionSource() = default;
  ~CCoMPositionSource() override;

  // Opens a run: a new queue with the handler and the sink, its worker started. "NoSink",
  // "NoErrorHandler"; a second start within a run changes nothing.
  HRESULT SignalStartAdding() override;
  // The queue delivers every record still held, ends and goes; nothing without a run. A queue
  // whose worker broke fails here and stays until the object goes.
  HRESULT SignalFinishAdding() override;
  // S_OK when queued; S_FALSE outside a run; E_FAIL ("NotOrthonormal") for a mount pose with
  // a valid status that is not rigid within 1e-10.
  HRESULT AddCycle(LocaliserCycle cycle) override;

  // S_OK for ILocaliserCycleConsumer, S_FALSE for every other interface.
  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;
  HRESULT GetPointer(void** object) override;

  // Both raise "Running" during a run; sink and handler are not owned.
  void SetSink(MPipeline::ISink<MPositionInfo>* sink) override;
  // The queue delivers every record it holds and the run goes on; nothing without a run. A
  // queue whose worker broke raises the flush error.
  void Drain() override;
  void SetThreadErrorHandler(IThreadErrorHandler* handler);

  // The record of a cycle: its index, the valid flag and the mount pose with its status; the
  // other fields keep their defaults.
  static void MakePosition(const LocaliserCycle& cycle, MPositionInfo& record);

 private:
  using Queue = MPipeline::MQueue<MPositionInfo>;

  void StartAdding();
  void FinishAdding();
  // False when no run is open.
  bool Add(const LocaliserCycle& cycle);

  IThreadErrorHandler* m_errorHandler = nullptr;
  MPipeline::ISink<MPositionInfo>* m_sink = nullptr;
  std::unique_ptr<Queue> m_queue;  // exactly between start and finish
  MPositionInfo m_record;          // the record being built, under the lock
};
