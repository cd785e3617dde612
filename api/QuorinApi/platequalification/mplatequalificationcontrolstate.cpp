/*
 * Forwards control changes to the client: after the range check, compare, store and raise happen
 * under one lock, so setting an unchanged state raises nothing.
 */
#include "api/QuorinApi/platequalification/mplatequalificationcontrolstate.h"

#include "framework/core/tracing.h"

FLOW_CLASS(MPlateQualificationControlState);

void MPlateQualificationControlState::SetState(LONG control, LONG state) {
  FLOW_METHOD_VALUES(MPlateQualificationControlState, "SetState", control, state, this);
  if (control < 0 || control >= kControls) FLOW_THROW_ERROR("ControlUnknown");
  const std::lock_guard lock(m_lock);
  if (m_states[control] == state) return;
  m_states[control] = state;
  m_handler->RaiseEventControlUpdate(control, state);
}
