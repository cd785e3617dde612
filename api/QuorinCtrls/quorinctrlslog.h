// The module's log: records under the "QuorinCtrls" module name and the "API\Logging" key.
#pragma once

#include "framework/core/mlogger.h"

MLogger& ControlsLogger();
void ControlsLog(int level, const TCHAR* location, const MString& message);
