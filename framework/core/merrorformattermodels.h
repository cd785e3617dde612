// Display names of scanner models: ScannerModelNames, the table from model name to the
// string-table identifier of its display name, filled once at module start-up by the code
// that knows the models, and read afterwards.
#pragma once

#include "framework/core/mstring.h"
#include "platform/chars/tchar.h"

// Adds (model, id) to ScannerModelNames; a model already present keeps its first identifier.
void RegisterScannerModelName(const TCHAR* model, int id);
// The display name of model from the first resource module holding the entry (the current
// resource module, then the process's main module); for an unknown model the entry
// kUnknownScannerModelId. Empty when no module holds the entry.
MString GetScannerModelDisplayName(const TCHAR* model);

constexpr int kUnknownScannerModelId = 166;
