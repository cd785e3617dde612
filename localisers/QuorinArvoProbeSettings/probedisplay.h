// What the probe settings dialog shows of a probe database: one row of texts per probe and the
// details of the active probe's current calibration. Dates are unsigned 32-bit seconds since
// 1970, shown in local time with the run-time's "%x" (so dates after 2038 show too).
#pragma once

#include <array>
#include <vector>

#include "localisers/ArvoSettings/arvoprobesettings.h"

// Name, Type, Diameter, Date, StDev, Probe tip #.
using ProbeRowTexts = std::array<MString, 6>;
// Name, method, date, standard deviation, condition number, offsets X, Y, Z.
using ProbeDetailTexts = std::array<MString, 8>;

MString ProbeTypeText(LONG typeCode);
MString CalibrationMethodText(LONG method);
// Empty when the local time cannot be had.
MString CalibrationDateText(DWORD calDate);

ProbeRowTexts ProbeRow(const MArvoProbe& probe);
std::vector<ProbeRowTexts> ProbeRows(const MArvoProbeSettings& database);
// All empty without an active probe; only the name when it has no active calibration.
ProbeDetailTexts ActiveProbeDetails(const MArvoProbeSettings& database);
