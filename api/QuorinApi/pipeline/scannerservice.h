// The scanner service's capture run as the API uses it: the run (DICaptureRunD), its capture
// settings (DICaptureSettings), its captured data (DICoMCapturedData, DICapturedDataWait) and its
// events (_DCoMCaptureRunEvents2), from the service's type library SCANNERSERVICELib. Every
// call crosses into the service's process; failures are HRESULTs with COM error information.
// The service's scanner-line objects appear here as IUnknown.
#pragma once

#include "scanserver/interfaces/scannerservice.h"
