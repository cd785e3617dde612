/*
 * Moves stripes from the input queue through one filter per channel to the output queue. The
 * thread in Run and a caller of Flush share ProcessNextStripe, whose worker lock keeps popping,
 * filtering and pushing one unit. Settings and step are only stored until Reset hands them to the
 * filters.
 */
#include "scanserver/KeskDscanner/acquisition/mstripefilterworker.h"

#include "framework/core/mexception.h"
#include "platform/sync/event.h"
#include "platform/sync/handle.h"
#include "platform/sync/wait.h"

MStripeFilterWorker::MStripeFilterWorker() : MThreadBase("MStripeFilterWorker") { Start(); }

MStripeFilterWorker::~MStripeFilterWorker() { Shutdown(); }

void MStripeFilterWorker::Run() {
  // The stop event comes first because the wait reports the lowest signalled index, so stopping
  // wins over stripes still queued.
  const HANDLE handles[2] = {GetStopEvent(), m_input.GetEvent()};
  RunWaitLoop(
      2, [&] { return WaitForMultipleObjects(2, handles, FALSE, INFINITE); },
      [this](DWORD result) {
        if (result != WAIT_OBJECT_0 + 1) return false;
        try {
          ProcessNextStripe();
        } catch (const MException&) {
          // The output queue could not grow: the stripe is lost, the next one is tried.
        }
        return true;
      });
}

void MStripeFilterWorker::SetFilterSettings(const MSpeckle3DSettings& settings) {
  MMutexLock lock(m_lock);
  m_settings = settings;
}

bool MStripeFilterWorker::SetFrameNumberStep(int step) {
  if (step < 1 || step > 3) return false;
  MMutexLock lock(m_lock);
  m_frameNumberStep = step;
  return true;
}

void MStripeFilterWorker::Reset() {
  // Holding all three locks keeps stripes from entering either queue between the clearing and the
  // filters' new configuration.
  MMutexLock lock(m_lock);
  MMutexLock inputLock(m_input.GetLock());
  MMutexLock outputLock(m_output.GetLock());
  m_input.Clear();
  m_output.Clear();
  for (MSpeckleFilter3D& filter : m_filters) {
    filter.Configure(m_settings);
    filter.SetFrameNumberStep(m_frameNumberStep);
  }
}

bool MStripeFilterWorker::ProcessNextStripe() {
  MMutexLock lock(m_lock);
  std::unique_ptr<MScanStripePixel> stripe;
  if (!m_input.Pop(stripe)) return false;
  const LONG channel = stripe->GetChannelNumber();
  if (channel < 0 || channel >= kChannels) return false;
  std::unique_ptr<MScanStripePixel> out;
  const int code = m_filters[channel].FilterStripe(out, std::move(stripe));
  if (code == MSpeckleFilter3D::Released) {
    m_output.Push(std::move(out));
    return true;
  }
  // A filter still filling has kept the stripe and released none, which counts as success.
  return code == MSpeckleFilter3D::Filling;
}

bool MStripeFilterWorker::Flush() {
  MMutexLock lock(m_lock);
  {
    // Blocks Push from other threads so the draining loop can end; ProcessNextStripe takes both
    // locks again, so they must be recursive.
    MMutexLock inputLock(m_input.GetLock());
    while (WaitForSingleObject(m_input.GetEvent(), 0) == WAIT_OBJECT_0) ProcessNextStripe();
  }
  for (MSpeckleFilter3D& filter : m_filters) {
    for (;;) {
      std::unique_ptr<MScanStripePixel> out;
      const int code = filter.FilterStripe(out, nullptr);
      if (code == MSpeckleFilter3D::Empty) break;
      if (code != MSpeckleFilter3D::Released) return false;
      m_output.Push(std::move(out));
    }
  }
  return true;
}
