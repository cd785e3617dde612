// The texts of a control library: string resources of the module that links this code, read
// from its current resources (the satellite that MLocalisationHelper made the module's source,
// else the module's own string table).
#pragma once

#include "platform/ui/mfc/afxstr.h"

// Empty when the entry is missing or empty.
CString LoadModuleText(UINT id);
