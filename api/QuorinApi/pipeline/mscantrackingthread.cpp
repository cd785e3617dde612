/*
 * Produces one posed stripe per sampling period. Each pass of ThreadFunction takes the newest
 * captured line, or an empty stripe in its place, puts the localiser's pose on it and adds it to
 * the sink. The pose is read into m_record, then copied into m_scanning, where the scanner's pose
 * is added. A failed line wait or driver call does not end the thread, whereas a line that cannot
 * be read or a refused pose is thrown.
 */
#include "api/QuorinApi/pipeline/mscantrackingthread.h"

#include <algorithm>

#include "api/QuorinApi/pipeline/localiseritems.h"
#include "api/QuorinApi/pipeline/pipelinethread.h"
#include "api/QuorinApi/pipeline/serializedstripe.h"
#include "api/QuorinApi/pipeline/stripes.h"
#include "api/QuorinApi/pipeline/toolpose.h"
#include "framework/core/tracing.h"
#include "platform/time/clock.h"

FLOW_CLASS(MScanTrackingThread);

namespace {

struct TrackingStripeDeleter {
  void operator()(MScanStripe2D* stripe) const { MPipeline::DeleteStripe(stripe); }
};
using OwnedStripe = std::unique_ptr<MScanStripe2D, TrackingStripeDeleter>;

}  // namespace

MScanTrackingThread::MScanTrackingThread(ILocaliserDriverData* driverData,
                                         MPipeline::ISink<MScanStripe2D*>* sink,
                                         IThreadErrorHandler* errorHandler)
    : MEngineThread(errorHandler), m_driverData(driverData), m_sink(sink) {
  FLOW_METHOD(MScanTrackingThread, "MScanTrackingThread");
  FLOW_CONSTRUCTED();
}

MScanTrackingThread::~MScanTrackingThread() {
  FLOW_METHOD(MScanTrackingThread, "~MScanTrackingThread");
  FLOW_DESTROYING();
  ForceStop();
}

bool MScanTrackingThread::SetFrequency(double frequency) {
  if (IsActive()) return false;
  m_frequency = frequency;
  return true;
}

bool MScanTrackingThread::SetCaptureRun(DICaptureRunD* run) {
  if (IsActive()) return false;
  m_run = run;
  // Released before the new run is examined, so that a refused run cannot leave the thread waiting
  // on the old run's data.
  m_lineWait.Release();
  if (!run) return true;
  CComPtr<IUnknown> data;
  CComPtr<DICapturedDataWait> wait;
  CComPtr<DICoMCapturedData> lines;
  if (FAILED(run->GetCapturedData(&data)) || !data ||
      FAILED(data->QueryInterface(IID_DICapturedDataWait, reinterpret_cast<void**>(&wait))) ||
      FAILED(data->QueryInterface(IID_DICoMCapturedData, reinterpret_cast<void**>(&lines)))) {
    m_run.Release();
    return false;
  }
  // Only the newest line matters: no backlog builds up in the service.
  lines->SetFixedSize(1);
  m_lineWait = wait;
  return true;
}

bool MScanTrackingThread::SetQualification(const MQualificationInfo* qualification) {
  if (IsActive()) return false;
  m_qualification.reset();
  if (qualification) m_qualification = std::make_unique<MQualificationInfo>(*qualification);
  return true;
}

LONG MScanTrackingThread::PeriodOf(double frequency) {
  // The fraction is cut off: 30 samples per second give 33 ms, and a frequency above 1000 gives 0.
  return frequency > 0.0 ? static_cast<LONG>(1000.0 / frequency) : -1;
}

DWORD MScanTrackingThread::WaitAfter(LONG period, DWORD elapsed) {
  // Made signed so that it compares correctly with a period of -1. With a period of 33, an elapsed
  // time of 10 leaves 23 and one of 40 leaves 0; with -1, an elapsed time of 0 is already greater
  // and gives 0.
  const LONG e = static_cast<LONG>(elapsed);
  return e > period ? 0 : static_cast<DWORD>(period - e);
}

void MScanTrackingThread::ThreadFunction() {
  FLOW_METHOD(MScanTrackingThread, "ThreadFunction");
  MPipelineThreadScope scope(_T("Scan tracking thread"));
  const LONG period = PeriodOf(m_frequency);
  SignalThreadStarted();
  while (!IsStopRequested()) {
    const DWORD start = GetTickCount();
    ProcessStripe();
    // The sample's own duration is taken off the pause, so the period counts from start to start.
    // The unsigned subtraction stays right when the tick count wraps to 0. The wait is called even
    // for 0 ms, which gives pending events their turn between samples.
    WaitForEvents(WaitAfter(period, GetTickCount() - start));
  }
}

void MScanTrackingThread::ProcessStripe() {
  FLOW_METHOD(MScanTrackingThread, "ProcessStripe");
  OwnedStripe stripe(GetLastCapturedStripe());
  if (!stripe) FLOW_THROW_ERROR("NoStripe");
  stripe->SetTriggerNumber(0);
  // Cleared for each sample, so that a missing driver or a failed call does not repeat the
  // previous pose.
  m_record.Reset();
  if (m_driverData) GetCurrentPosition(m_record);
  // Assigns just the MPositionInfo part of m_scanning; what the derived type adds is left to
  // SetToolPose, which gets a null pointer when no qualification is set.
  static_cast<MPositionInfo&>(m_scanning) = m_record;
  SetToolPose(m_scanning, m_qualification.get(), stripe->GetChannelNumber());
  if (!stripe->SetPositionInfo(m_scanning)) FLOW_THROW_ERROR("InvalidPosition");
  stripe->SetOriented(false);
  m_sink->Add(stripe.release());
}

MScanStripe2D* MScanTrackingThread::GetLastCapturedStripe() {
  FLOW_METHOD(MScanTrackingThread, "GetLastCapturedStripe");
  MSerializedStripe line;
  LONG index = -1;
  // Without a run the result is S_FALSE, a success code, but index stays -1, so no line is read
  // and the stripe stays empty.
  const HRESULT hr =
      m_lineWait ? m_lineWait->WaitForScanLineSerialized(kLineWait, line.Get(), &index) : S_FALSE;
  const bool bytes = line.AccessBytes();
  OwnedStripe stripe;
  try {
    stripe.reset(MPipeline::NewStripe());
  } catch (const MException&) {
    // Null is the answer for a stripe that could not be made; ProcessStripe turns it into its own
    // error.
    return nullptr;
  }
  // A failed wait is treated like one that brought no line: the empty stripe is returned and no
  // error is raised.
  if (SUCCEEDED(hr) && index >= 0) {
    if (!bytes) FLOW_THROW_ERROR("GetArray");
    if (!line.ReadInto(*stripe)) FLOW_THROW_ERROR("InvalidStripe");
  }
  return stripe.release();
}

DWORD MScanTrackingThread::GetCurrentPosition(MPositionInfo& record) {
  Item6D tool{}, mount{};
  Item1D radius{};
  Item1D items[kAttitudeCapacity];
  ULONG count = 0;
  if (FAILED(m_driverData->GetCurrentPosition(&tool, &radius, &mount, kAttitudeCapacity, &count,
                                              items))) {
    return StatusNoData;
  }
  record.SetMachineLocation(TransformFromItem6D(mount), mount.status);
  // The driver's count may exceed the array: 70 reported items are cut to the 64 that items can
  // hold.
  const int n = static_cast<int>(std::min(count, kAttitudeCapacity));
  record.Attitude.SetSize(n);
  for (int i = 0; i < n; ++i) {
    record.Attitude[i].Value = items[i].value;
    record.Attitude[i].Status = items[i].status;
  }
  return mount.status;
}
