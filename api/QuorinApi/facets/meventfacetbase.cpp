/*
 * Turns device notifications into client events fired through the facet's scheduler. The On
 * methods queue an event object and return; the RaiseEvent methods build the arguments and fire
 * through the derived facet's FireEvent.
 */
#include "api/QuorinApi/facets/meventfacetbase.h"

#include "api/QuorinApi/device/bstrtext.h"
#include "framework/core/mdiagnosticsregistry.h"
#include "platform/oleaut/variantargs.h"

MEventFacetBase::MEventFacetBase(const TCHAR* schedulerName, DISPID stateChange,
                                 DISPID statusMessage)
    : m_stateChange(stateChange), m_statusMessage(statusMessage), m_scheduler(this) {
  if (MDiagnosticsRegistry* registry = MDiagnosticsRegistry::GetInstance()) {
    registry->RegisterObjectName(&m_scheduler, schedulerName);
  }
  m_scheduler.Enable();
}

void MEventFacetBase::OnStatusMessage(const MString& text) {
  {
    // Only a repeat of the latest text is dropped: A, A, B, A queues A, B, A. The lock is freed
    // before scheduling.
    MMutexLock lock(m_statusLock);
    if (text == m_lastStatusMessage) return;
    m_lastStatusMessage = text;
  }
  m_scheduler.ScheduleDesyncEvent(new MDesyncEventStatusMessage(this, text));
}

void MEventFacetBase::OnStateChange(DeviceState newState) {
  // Translated before queuing, so the event carries the state of this change.
  m_scheduler.ScheduleDesyncEvent(new MDesyncEventStateChange(this, TranslateDeviceState(newState)));
}

void MEventFacetBase::RaiseEventStateChange(DeviceState state) {
  FireEvent(m_stateChange, {IntegerArgument(state)});
}

void MEventFacetBase::RaiseEventStatusMessage(const MString& text) {
  CComBSTR message = ToBstr(text);
  VARIANT argument;
  VariantInit(&argument);
  argument.vt = VT_BSTR;
  // The variant only borrows the string, which message frees; clearing the variant as well would
  // free it twice.
  argument.bstrVal = message;
  FireEvent(m_statusMessage, {argument});
}

VARIANT MEventFacetBase::IntegerArgument(LONG value) { return variantarg::Long(value); }
