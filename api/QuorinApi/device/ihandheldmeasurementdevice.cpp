#include "api/QuorinApi/device/ihandheldmeasurementdevice.h"

#include <algorithm>

#include "api/QuorinApi/device/deviceflow.h"

FLOW_CLASS(IHandheldMeasurementDevice);

void IHandheldMeasurementDevice::__AddEventHandler_StateChange(IStateChangeHandler* handler) {
  MMutexLock lock(m_handlersLock);
  if (std::find(m_handlers.begin(), m_handlers.end(), handler) == m_handlers.end()) {
    m_handlers.insert(m_handlers.begin(), handler);
  }
}

void IHandheldMeasurementDevice::__RemoveEventHandler_StateChange(IStateChangeHandler* handler) {
  MMutexLock lock(m_handlersLock);
  m_handlers.erase(std::remove(m_handlers.begin(), m_handlers.end(), handler), m_handlers.end());
}

void IHandheldMeasurementDevice::RaiseStateChange(DeviceState state) {
  FLOW_METHOD(IHandheldMeasurementDevice, "StateChange");
  // Handlers are called under the list's lock so that one that is unhooked is not called
  // after Unhook returned; the lock is recursive, so a handler may hook or unhook.
  MMutexLock lock(m_handlersLock);
  const std::vector<IStateChangeHandler*> handlers = m_handlers;
  for (IStateChangeHandler* handler : handlers) {
    RunDropped(flowScope_, __LINE__, [&] { handler->OnStateChange(state); });
  }
}
