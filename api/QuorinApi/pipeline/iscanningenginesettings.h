// IScanningEngineSettings: declared once, with the measurement device that provides it.
#pragma once

#include "api/QuorinApi/device/iscanningenginesettings.h"
