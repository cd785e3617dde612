/*
 * Turns the captured poses and a fit's result into text and writes each as one file. Both dump
 * functions build the complete text in memory first, pass the configured file name through
 * SafeDumpFileName, which swaps a name with separators, a colon or a parent step for the default,
 * and leave the writing to WriteDump. They return nothing, so a caller cannot tell whether a dump
 * was written.
 */
#include "localisers/CoQuorinZeq/zeqdumps.h"

#include <ctime>
#include <string>

#include "framework/core/mexception.h"
#include "framework/core/mfilename.h"
#include "framework/core/mtextfile.h"
#include "localisers/CoQuorinZeq/zeqresources.h"
#include "platform/files/fileapi.h"
#include "platform/resources/module.h"

namespace {

// Writes text to folder\name; nothing when the file cannot be opened or written.
void WriteDump(const MString& folder, const MString& name, const MString& text) {
  // Only MException stops here; any other exception still reaches the caller of the dump.
  try {
    MTextFile file(folder + _T("\\") + name, MTextFile::kWrite);
    if (file.Open()) file.WriteString(text);
  } catch (const MException&) {
  }
}

// The format must hold exactly one conversion, and that for a double.
MString Line(const TCHAR* format, double value) {
  MString text;
  text.Format(format, value);
  return text;
}

// The date format of the resources applied to the local time of `date`; empty when the time
// cannot be converted.
MString DateText(ULONGLONG date) {
  // The value is unsigned, so a negative time converted to ULONGLONG is huge and ends here too;
  // the last second accepted is 2147483647.
  if (date > static_cast<ULONGLONG>(INT32_MAX)) return MString();
  const std::time_t seconds = static_cast<std::time_t>(date);
  std::tm local{};
  if (!localtime_r(&seconds, &local)) return MString();
  // strftime works on narrow text, so the format goes in as UTF-8 and the result is decoded again
  // below.
  const std::string format = MTextFile::EncodeUtf8(std::u16string(ZeqString(IDS_DATE_FORMAT)));
  char buffer[256];
  // strftime returns 0 when the text does not fit into the 256 bytes and leaves the buffer
  // unspecified; taking just n bytes then gives an empty string.
  const size_t n = std::strftime(buffer, sizeof buffer, format.c_str(), &local);
  return MString(MTextFile::DecodeUtf8(std::string(buffer, n)).c_str());
}

const TCHAR* StatusLine(LONG status) {
  switch (status) {
    case -1: return _T("Status: Not solved.\n");
    case 0: return _T("Status: OK.\n");
    case 1: return _T("Status: Bad data.\n");
    case 2: return _T("Status: Memory.\n");
    case 3: return _T("Status: Internal.\n");
    case 4: return _T("Status: Unknown.\n");
    case 5: return _T("Status: Cancel.\n");
    case 6: return _T("Status: No convergence.\n");
    case 7: return _T("Status: Bad condition.\n");
    case 8: return _T("Status: No solution.\n");
    // A code outside -1 to 8 adds no status line at all.
    default: return _T("");
  }
}

}  // namespace

MString ExecutableFolder() {
  char16_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  return MFilename(path).GetDirectory();
}

void WriteRawDataDump(const MString& folder, const stZeqSettings& settings,
                      const std::vector<ZeqPosition>& captures) {
  MString text;
  // An empty cell holds the identity and is written like the others, so a transform's place in the
  // file gives its place in the table.
  for (const ZeqPosition& cell : captures) {
    for (int r = 0; r < 4; ++r) {
      MString row;
      row.Format(_T("%.15e %.15e %.15e %.15e\n"), cell.transform(r, 0), cell.transform(r, 1),
                 cell.transform(r, 2), cell.transform(r, 3));
      text += row;
    }
    text += _T("\n");
  }
  WriteDump(folder, SafeDumpFileName(settings.Dump.RawDataDumpFile, _T("RawDataDumpFile.asc")), text);
}

void WriteResultsDump(const MString& folder, const stZeqSettings& settings, const ZeqProbe& probe,
                      enumZeqMethod method, const ZeqFitResult& result) {
  MString text = Line(_T("Offset X: %.15e\n"), result.OffsetX);
  text += Line(_T("Offset Y: %.15e\n"), result.OffsetY);
  text += Line(_T("Offset Z: %.15e\n\n"), result.OffsetZ);
  text += Line(_T("Error mean: %.15e\n"), result.ErrorMean);
  text += Line(_T("Std. Deviation: %.15e\n"), result.ErrorStdDev);
  text += Line(_T("Condition number: %.15e\n\n"), result.ConditionNumber);
  if (method == Zeq_CONE_STATIC_CAPTURE) {
    text += _T("Method: CONE Static.\n\n");
  } else if (method == Zeq_CONE_DYNAMIC_CAPTURE) {
    text += _T("Method: CONE Dynamic.\n\n");
  } else if (method == Zeq_SPHERE) {
    text += _T("Method: Sphere.\n");
    text += Line(_T("\tSphere diameter: %.15e.\n\n"), settings.Sphere.Diameter);
  }
  MString probeText;
  // The name needs its cast because a variadic call does not convert an MString to the pointer
  // that %s expects.
  probeText.Format(_T("Probe parameters\n\tType: %s\n\tDiameter: %.15e\n\tName: %s\n\n"),
                   probe.IsElectronic ? _T("Electronic") : _T("Mechanical"), probe.Diameter,
                   static_cast<const TCHAR*>(probe.Name));
  text += probeText;
  // With an empty date the line breaks remain, so the status keeps its place after a blank line.
  text += DateText(result.Date) + _T("\n\n");
  text += StatusLine(result.Status);
  WriteDump(folder, SafeDumpFileName(settings.Dump.ResultsDumpFile, _T("ResultsDumpFile.asc")), text);
}
