// MEventFacetBase: the base of the facets that fire their state and status events on an
// outgoing event thread of their own, never on the device's thread nor under its lock. A state
// change goes out as this facet reports it; a status text that repeats the last one is dropped.
// The derived facet fires the events at its sinks.
#pragma once

#include <initializer_list>

#include "api/QuorinApi/device/mdesynceventscheduler.h"
#include "api/QuorinApi/facets/mhandheldfacetbase.h"
#include "framework/core/mmutex.h"
#include "framework/core/mstring.h"

class MEventFacetBase : public MHandheldFacetBase, public IFacetEventRaiser {
 public:
  // Creates and enables the event thread (named schedulerName in the diagnostics); the
  // facet's OnStateChange and OnStatusMessage have the dispids stateChange and statusMessage.
  MEventFacetBase(const TCHAR* schedulerName, DISPID stateChange, DISPID statusMessage);

  void OnStatusMessage(const MString& text) override;
  void OnStateChange(DeviceState newState) override;
  void RaiseEventStateChange(DeviceState state) override;
  void RaiseEventStatusMessage(const MString& text) override;

 protected:
  // Fires the event at the facet's sinks.
  virtual void FireEvent(DISPID dispid, std::initializer_list<VARIANT> arguments) = 0;
  // Queues event (owned from then on) for the event thread.
  void ScheduleEvent(MDesyncEvent* event) { m_scheduler.ScheduleDesyncEvent(event); }
  // The final release (see MHandheldFacetBase) with the facet's run and event thread.
  void ReleaseFacet(LONG measurementId) {
    MHandheldFacetBase::ReleaseFacet(measurementId, m_scheduler);
  }
  static VARIANT IntegerArgument(LONG value);

 private:
  const DISPID m_stateChange;
  const DISPID m_statusMessage;
  MMutex m_statusLock;
  MString m_lastStatusMessage;
  MDesyncEventScheduler m_scheduler;
};
