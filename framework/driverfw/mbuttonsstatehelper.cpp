/*
 * Keeps the flow-log call for gesture events outside the recogniser template, under its name.
 */
#include "framework/driverfw/mbuttonsstatehelper.h"

FLOW_CLASS(MButtonsStateHelper);

void MButtonsStateHelperTrace::LogEvent(ButtonEvent type, BYTE button, const void* object) {
  FLOW_METHOD_VALUES(MButtonsStateHelper, "AsyncEvent", static_cast<int>(type), button, object);
}
