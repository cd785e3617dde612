// What a capture run and an image capture run keep of the scanner while they are in scanner
// control: the scanner control, the acquisition hold they took (its start number, given back
// once), the connection to the scanner module's capture-stopped event, and whether the run is
// started and whether it was stopped by force. Guarded by the run's lock.
#pragma once

#include "platform/com/comptr.h"
#include "scanserver/QuorinScannerServiceNimba35/capture/capturestopped.h"
#include "scanserver/interfaces/scannerservice.h"

struct MScannerHold {
  bool running = false;
  bool forceStopped = false;
  bool holdsReady = false;  // start is held (given back once)
  LONG start = -1;
  CComPtr<DICoMScannerControl> control;
  MCaptureStoppedConnection moduleEvents;
};

// The service's scanner control object, made by its ProgID.
HRESULT CreateScannerControl(DICoMScannerControl** control);
// Gives the acquisition hold of start back; the result of ReleaseReady2.
HRESULT ReleaseScannerHold(DICoMScannerControl* control, LONG start);
