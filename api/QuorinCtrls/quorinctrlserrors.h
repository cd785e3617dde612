// The text of an error chain of this module, from the process-wide formatter with this
// module's texts added to it.
#pragma once

#include "framework/core/mexception.h"
#include "framework/core/mstring.h"

// codes, when given, receives the chain's error codes.
MString FormatControlsError(const MException& chain, MString* codes = nullptr);

// Registers this module's error texts (string-table ids, by class, method and error) and its
// default text with the resource formatter.
bool RegisterControlsErrorTexts();
