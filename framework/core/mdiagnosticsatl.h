// MDiagnosticsAtl: the outgoing side of COM error reporting. A COM method that caught an
// MException logs its message and error codes and hands the chain to its caller as the
// description of the thread's COM error information (a chain document).
#pragma once

#include "framework/core/mexception.h"
#include "platform/types/wintypes.h"
#include "platform/types/hresult.h"

class MLogger;

class MDiagnosticsAtl {
 public:
  // Logs the chain, sets the thread's error information for iid (source: the ProgID of clsid,
  // none for the null CLSID) and returns hr, or DISP_E_EXCEPTION when hr is 0. A chain that
  // cannot be written as a document gives an empty description.
  static HRESULT MExceptionAsErrorinfo(REFCLSID clsid, const MException& chain, REFIID iid,
                                       HRESULT hr);

  // The module logger that receives the records (not owned; null writes none), set by the
  // module at start-up.
  static void SetLogger(MLogger* logger);
  static MLogger* GetLogger();
};
