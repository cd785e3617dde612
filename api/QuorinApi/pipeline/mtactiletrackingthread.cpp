/*
 * Polls the localiser driver and hands each reading to the sink as a tactile position, with no
 * scan line involved. The worker waits out the period and samples when no event has come, so the
 * time a sample takes adds to the interval. A failed reading is thrown, unlike in the scan
 * tracking thread, which goes on without a pose.
 */
#include "api/QuorinApi/pipeline/mtactiletrackingthread.h"

#include <algorithm>

#include "api/QuorinApi/pipeline/localiseritems.h"
#include "api/QuorinApi/pipeline/pipelinethread.h"
#include "framework/core/tracing.h"

FLOW_CLASS(MTactileTrackingThread);

MTactileTrackingThread::MTactileTrackingThread(ILocaliserDriverData* driverData,
                                               MPipeline::ISink<MPositionInfoTactile>* sink,
                                               IThreadErrorHandler* errorHandler)
    : MEngineThread(errorHandler), m_driverData(driverData), m_sink(sink) {
  FLOW_METHOD(MTactileTrackingThread, "MTactileTrackingThread");
  FLOW_CONSTRUCTED();
}

MTactileTrackingThread::~MTactileTrackingThread() {
  FLOW_METHOD(MTactileTrackingThread, "~MTactileTrackingThread");
  FLOW_DESTROYING();
  ForceStop();
}

bool MTactileTrackingThread::SetFrequency(double frequency) {
  // Written as a negated comparison so that NaN is refused along with 0 and negative values;
  // PeriodOf divides by the frequency without a check of its own.
  if (IsActive() || !(frequency > 0.0)) return false;
  m_frequency = frequency;
  return true;
}

DWORD MTactileTrackingThread::PeriodOf(double frequency) {
  // Cuts off the fraction, so 30 samples per second give 33 ms.
  return static_cast<DWORD>(1000.0 / frequency);
}

void MTactileTrackingThread::ThreadFunction() {
  FLOW_METHOD(MTactileTrackingThread, "ThreadFunction");
  MPipelineThreadScope scope(_T("Tactile tracking thread"));
  const DWORD period = PeriodOf(m_frequency);
  SignalThreadStarted();
  while (!IsStopRequested()) {
    // A handled event takes the place of the sample: the loop looks at the stop request again and
    // then waits a full new period.
    if (!WaitForEvents(period)) GetLastCapturedPosition();
  }
}

void MTactileTrackingThread::GetLastCapturedPosition() {
  FLOW_METHOD(MTactileTrackingThread, "GetLastCapturedPosition");
  Item6D tool{}, mount{};
  Item1D radius{};
  Item1D items[kAttitudeCapacity];
  ULONG count = 0;
  // A null driver becomes E_POINTER and takes the same error path as a failed call.
  const HRESULT hr = m_driverData ? m_driverData->GetCurrentPosition(
                                        &tool, &radius, &mount, kAttitudeCapacity, &count, items)
                                  : E_POINTER;
  if (FAILED(hr)) {
    static const TCHAR kGetCurrentPosition[] = _T("GetCurrentPosition");
    FlowLogError(RootError, kGetCurrentPosition, __LINE__, flowScope_);
    MError error(kFlowClass_MTactileTrackingThread, _T("GetLastCapturedPosition"),
                 kGetCurrentPosition);
    error.AddParameter(_T("result"), static_cast<ULONG>(hr), true);
    ThrowException(MException(error));
  }
  MakeTactilePosition(mount, tool, radius, m_record);
  // Limits the copy to the array's 64 items, even if the driver reports more.
  const int n = static_cast<int>(std::min(count, kAttitudeCapacity));
  m_record.Attitude.SetSize(n);
  for (int i = 0; i < n; ++i) {
    m_record.Attitude[i].Value = items[i].value;
    m_record.Attitude[i].Status = items[i].status;
  }
  m_sink->Add(m_record);
}
