// The scanner service's capture run as the API uses it: the run (DICaptureRunD), its capture
// settings (DICaptureSettings), its captured data (DICoMCapturedData, DICapturedDataWait) and its
// events (_DCoMCaptureRunEvents2), declared once with the service's type library.
#pragma once

#include "scanserver/interfaces/scannerservice.h"
