// The text of an error chain of this module, from the process-wide formatter with this
// module's texts added to it.
#pragma once

#include "framework/core/mexception.h"
#include "framework/core/mstring.h"

// With codes, the chain's error names and parameters, one a line, root cause last.
MString FormatControlsError(const MException& chain, MString* codes = nullptr);

// The text of the chain's cause below the errors of className, when it says more than the
// whole chain's text (empty when it does not).
MString FormatControlsCause(const MException& chain, const TCHAR* className);

// Registers this module's error texts (string-table ids, by class, method and error) and its
// default text with the resource formatter.
bool RegisterControlsErrorTexts();
