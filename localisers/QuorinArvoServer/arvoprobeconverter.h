// The older probe file of an arm (the Plinth format, "%06d.prb"): a UTF-8 XML document
//   <Probes><ActiveProbe/> <ProbeInfo>...</ProbeInfo>*</Probes>
// whose ProbeInfo holds Name, Diameter, Debounce, Type (64, 128 or 192), SerialNo and
// Calibrations with CalibrationInfo elements (OffsetX, OffsetY, OffsetZ, CalDate, CalStdDev,
// CalCondNum, CalMethod as text). Values may stand in any order; every one is required. It is
// only read. Errors: class MArvoProbeSettingsConverter.
#pragma once

#include "framework/filers/mxmldocument.h"
#include "localisers/ArvoSettings/arvoprobesettings.h"

// Fills database from the file at path, or raises (…ReadPlinthFormat:IncorrectFileFormat on
// top of the cause) and leaves it empty, without active probe, autodetection on.
void ReadPlinthFormat(const MString& path, MArvoProbeSettings& database);
// The current ProbeInfo / CalibrationInfo element of document into the record.
void ReadProbeInfo(MXmlDocument& document, MArvoProbe& probe);
void ReadCalibrationInfoInfo(MXmlDocument& document, MArvoProbeCalibrationInfo& record);
// The CalMethod text's number ("CMS" 0 ... "Plane" 4, exact; any other text -1).
LONG CalibrationMethodFromText(const MString& text);
