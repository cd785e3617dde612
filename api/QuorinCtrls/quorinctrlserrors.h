// The text of an error chain of this module, from the process-wide formatter with this
// module's texts added to it.
#pragma once

#include "framework/core/mexception.h"
#include "framework/core/mstring.h"

MString FormatControlsError(const MException& chain);
