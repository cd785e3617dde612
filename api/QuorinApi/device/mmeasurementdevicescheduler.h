// MMeasurementDeviceScheduler: the measurement device's incoming-event scheduler. The device's
// event handlers queue what the drivers and facets report (changes of the localiser's
// blocking, spontaneous errors, button events) from any thread, also while the scheduler is
// disabled; its "Scheduler thread" delivers them to the target device, which takes the device
// mutex for each. Of several queued blocking changes only the newest is delivered; errors and
// button events are delivered one by one in the order they were queued; when several kinds
// wait, blocking changes go first, then errors, then button events.
#pragma once

#include <atomic>
#include <utility>

#include "api/interfaces/localiserdriver.h"
#include "framework/core/finalerrorhandler.h"
#include "framework/core/mexception.h"
#include "framework/core/mschedulerthread.h"
#include "framework/core/mthreadsafefifo.h"

class MHandheldMeasurementDevice;

class MMeasurementDeviceScheduler {
 public:
  // threadErrorHandler (not owned) receives what ends the thread.
  explicit MMeasurementDeviceScheduler(IThreadErrorHandler* threadErrorHandler);
  // Disables (a failure is traced and dropped); what is still queued is freed.
  ~MMeasurementDeviceScheduler();
  MMeasurementDeviceScheduler(const MMeasurementDeviceScheduler&) = delete;
  MMeasurementDeviceScheduler& operator=(const MMeasurementDeviceScheduler&) = delete;

  // Starts delivering to target (not owned); "TargetNull" for null.
  void Enable(MHandheldMeasurementDevice* target);
  // Stops the thread, then forgets the target; queued events wait for the next Enable.
  void Disable();

  void ScheduleSpontaneousError(const MException& error);
  void ScheduleBlockLocaliser(bool blocked);
  void ScheduleLocaliserButtonEvent(BYTE button, ButtonEvent event);

 private:
  using ButtonEntry = std::pair<BYTE, ButtonEvent>;

  // The callbacks, on the scheduler thread (which runs only while there is a target).
  void OnSchedulerEvent();
  void OnRemoteExceptionEvent();
  void OnButtonEvent();
  // HandleSpontaneousError; its failure is traced and dropped.
  void Deliver(MHandheldMeasurementDevice* target, const MException& error);

  std::atomic<MHandheldMeasurementDevice*> m_target{nullptr};
  MSchedulerThread m_thread;
  MThreadSafeFifo<bool> m_blockFlags;
  MThreadSafeFifo<MException> m_exceptions;
  MThreadSafeFifo<ButtonEntry> m_buttonEvents;
  std::atomic<bool> m_latestBlockFlag{false};
};
