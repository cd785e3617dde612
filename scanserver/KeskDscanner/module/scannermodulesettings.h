// What the scanner module keeps outside the process: its registry values under the scanner
// service key (reflection filter, image clipping, virtual temperature, the state file's name,
// the exit flow dump switch), the scanner state file and the processing settings documents it
// receives. Failures raise MException chains whose newest entry names CCoMScannerModuleKeskD,
// the module operation and the error.
#pragma once

#include <ctime>

#include "framework/core/mstring.h"
#include "framework/scandata/mprocessingsettings.h"
#include "framework/scandata/mscannerstate.h"
#include "platform/types/wintypes.h"

namespace scannermodule {

// "Scanner State File Name", by default the file in the scanner service's installation folder.
MString GetScannerStateFileName();
// Loads the "State" group over state, values missing from the file taking the defaults. A file
// that cannot be opened is traced and leaves state as it was; one that cannot be read raises
// "Read" with the parameter "fileName" and leaves the defaults of a new state.
void LoadScannerState(MScannerState& state);
// Writes the state as the "State" group, replacing the file: "Open" (with "fileName") or
// "Write".
void SaveScannerStateToFile(const MScannerState& state);

// A processing settings document (root "MFilerTaggedXml", group "ProcessingSettings") read over
// the built-in default document: "ArgumentNull" for no text, "ReadProcessingSettings" when it cannot be
// read.
MProcessingSettings ReadProcessingSettings(const OLECHAR* xml);
// The intensity threshold of a weak-signal recovery percentage (0..100, else
// "InvalidArgument"): 50 minus half the percentage, rounded down.
BYTE WeakSignalThreshold(int percentage);

// "UseReflectionFilter", false when it cannot be read; the write raises "Write".
bool IsReflectionFilterEnabled();
void WriteReflectionFilterEnabled(bool enabled);
// "ImageClipping" as "None", "FovAll" or "FovTopBottom" for 0, 1, 2; "Unexpected" for any other
// value (nothing written), "Write" when the write fails.
void WriteImageClipping(LONG clipping);

struct VirtualTemperature {
  bool use = false;
  double value = -273.15;  // degrees Celsius
};
// "UseVirtualTemperature" and "VirtualTemperature", each its default when it cannot be read.
VirtualTemperature ReadVirtualTemperature();

// "DumpFlowOnExit" under Logging\Modules, false when it cannot be read.
bool ReadDumpFlowOnExit();
// The exit flow dump's file for the local time: "<logs>\KeskDScanner_exit_YYYYMMDD_hhmm.log" in
// the common application data folder's Quorin\Logs (C:\Temp\Quorin\Logs when there is none).
MString GetExitDumpFileName(const std::tm& localTime);
// With "DumpFlowOnExit" set, writes the flow log into the exit dump file of the current local
// time; a file that cannot be opened is skipped.
void DumpFlowOnExit();

}  // namespace scannermodule
