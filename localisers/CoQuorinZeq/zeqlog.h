// The component's log: records under the "CoQuorinZeq" logging settings of the registry.
#pragma once

#include "framework/core/mlogger.h"

void ZeqLog(int level, const TCHAR* location, const MString& message);
