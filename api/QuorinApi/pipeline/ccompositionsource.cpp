/*
 * Turns driver cycles into position records and feeds them to a sink through a queue with its own
 * worker thread. The COM methods wrap StartAdding, Add and FinishAdding, which do the work under
 * the object lock and may throw. A non-null m_queue is what marks a run as open, so sink and error
 * handler must be set before the start. Where both locks are needed, the object lock is taken
 * first and the queue's mutex second.
 */
#include "api/QuorinApi/pipeline/ccompositionsource.h"

#include <new>

#include "api/QuorinApi/pipeline/localiseritems.h"
#include "framework/core/itemstatus.h"
#include "framework/core/mdiagnosticsatl.h"
#include "framework/core/tracing.h"

FLOW_CLASS(CCoMPositionSource);

namespace {

constexpr double kRigidTolerance = 1e-10;

// Names the same interface that InterfaceSupportsErrorInfo confirms, so a client that asks there
// first will accept the error information.
HRESULT ReportError(const MException& chain) {
  return MDiagnosticsAtl::MExceptionAsErrorinfo(CLSID_NULL, chain, IID_ILocaliserCycleConsumer,
                                                E_FAIL);
}

}  // namespace

CCoMPositionSource::~CCoMPositionSource() {
  FLOW_METHOD(CCoMPositionSource, "~CCoMPositionSource");
  FLOW_DESTROYING();
  m_queue.reset();  // its destructor stops the worker without delivering the rest
}

HRESULT CCoMPositionSource::SignalStartAdding() {
  try {
    StartAdding();
    return S_OK;
  } catch (const MException& e) {
    return ReportError(e);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

HRESULT CCoMPositionSource::SignalFinishAdding() {
  try {
    FinishAdding();
    return S_OK;
  } catch (const MException& e) {
    return ReportError(e);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

HRESULT CCoMPositionSource::AddCycle(LocaliserCycle cycle) {
  try {
    return Add(cycle) ? S_OK : S_FALSE;
  } catch (const MException& e) {
    return ReportError(e);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

HRESULT CCoMPositionSource::InterfaceSupportsErrorInfo(REFIID riid) {
  return IsEqualGUID(riid, IID_ILocaliserCycleConsumer) ? S_OK : S_FALSE;
}

HRESULT CCoMPositionSource::GetPointer(void** object) {
  if (object == nullptr) return E_POINTER;
  *object = this;
  return S_OK;
}

void CCoMPositionSource::SetSink(MPipeline::ISink<MPositionInfo>* sink) {
  FLOW_METHOD(CCoMPositionSource, "SetSink");
  ObjectLock lock(this);
  // The sink is read from m_sink only when a run starts, so a change during the run would not
  // reach its queue.
  if (m_queue) FLOW_THROW_ERROR("Running");
  m_sink = sink;
}

void CCoMPositionSource::Drain() {
  FLOW_METHOD(CCoMPositionSource, "Drain");
  ObjectLock lock(this);
  // The object lock is held during the flush while the sink runs on the worker thread. A sink that
  // called a locking method of this object would wait for the lock while the flush waits for the
  // sink.
  if (m_queue) m_queue->Flush();
}

void CCoMPositionSource::SetThreadErrorHandler(IThreadErrorHandler* handler) {
  FLOW_METHOD(CCoMPositionSource, "SetThreadErrorHandler");
  ObjectLock lock(this);
  if (m_queue) FLOW_THROW_ERROR("Running");
  m_errorHandler = handler;
}

void CCoMPositionSource::MakePosition(const LocaliserCycle& cycle, MPositionInfo& record) {
  // Add passes the same record every time, so without the reset fields of the previous cycle could
  // survive.
  record.Reset();
  record.Index = cycle.index;
  record.Okay = true;
  record.SetMachineLocation(TransformFromItem6D(cycle.mountPose), cycle.mountPose.status);
}

void CCoMPositionSource::StartAdding() {
  FLOW_METHOD(CCoMPositionSource, "SignalStartAdding");
  ObjectLock lock(this);
  if (m_sink == nullptr) FLOW_THROW_ERROR("NoSink");
  if (m_errorHandler == nullptr) FLOW_THROW_ERROR("NoErrorHandler");
  if (m_queue) return;
  // Kept in a local until the worker has started: if a step throws, m_queue stays null and no run
  // is open.
  auto queue = std::make_unique<Queue>(m_errorHandler);
  {
    MMutexLock fifoLock(queue->GetMutex());
    queue->SetCapacity(kRingCapacity);
  }
  queue->SetSink(m_sink);
  queue->Start();
  m_queue = std::move(queue);
}

void CCoMPositionSource::FinishAdding() {
  FLOW_METHOD(CCoMPositionSource, "SignalFinishAdding");
  ObjectLock lock(this);
  if (!m_queue) return;
  // When the flush or the stop throws, the reset is skipped and m_queue stays set, so SetSink goes
  // on raising "Running".
  m_queue->Flush();
  m_queue->Stop();
  m_queue.reset();
}

bool CCoMPositionSource::Add(const LocaliserCycle& cycle) {
  FLOW_METHOD(CCoMPositionSource, "AddCycle");
  ObjectLock lock(this);
  if (!m_queue) return false;
  MakePosition(cycle, m_record);
  // A pose with an invalid status skips the rigidity test and is still queued, with its status. A
  // refused pose throws before the ring is touched.
  if (IsStatusValid(m_record.MachineLocationStatus) &&
      !m_record.MachineLocation.IsRigid(kRigidTolerance)) {
    FLOW_THROW_ERROR("NotOrthonormal");
  }
  // Drop and push are one step of the ring, so that the worker's pop cannot come between.
  MMutexLock fifoLock(m_queue->GetMutex());
  // With 1000 records held, the pop leaves 999 and the push makes 1000 again. The driver still
  // gets S_OK although the oldest record is lost.
  if (m_queue->GetCount() >= kRingCapacity) {
    MPositionInfo oldest;
    m_queue->Pop(oldest);
  }
  FLOW_TIMING_POINT(cycle.index, 0);
  m_queue->Add(m_record);
  return true;
}
