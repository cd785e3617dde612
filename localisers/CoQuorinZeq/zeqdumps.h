// The raw-data and results dumps a solve leaves for diagnosis: narrow text with CR LF line
// ends, numbers as "%.15e" with three exponent digits. A dump that cannot be written is skipped.
#pragma once

#include <vector>

#include "api/interfaces/quorinzeq.h"
#include "localisers/CoQuorinZeq/zeqrecords.h"
#include "localisers/CoQuorinZeq/zeqsettings.h"

// The folder of the host process's executable, where the dumps go.
MString ExecutableFolder();

// Every cell of the D x N table (direction by direction), four rows each, a blank line after
// each transform.
void WriteRawDataDump(const MString& folder, const stZeqSettings& settings,
                      const std::vector<ZeqPosition>& captures);
void WriteResultsDump(const MString& folder, const stZeqSettings& settings, const ZeqProbe& probe,
                      enumZeqMethod method, const ZeqFitResult& result);
