/*
 * Reads an arm's older XML probe file into the probe database. ReadPlinthFormat walks the probes,
 * ReadProbeInfo reads one of them and ReadCalibrationInfoInfo one calibration. All three move the
 * single cursor of the shared document, so a loop saves its place before handing over an element
 * and restores it afterwards. A missing or malformed value raises an exception that
 * ReadPlinthFormat catches, empties the database for and passes on.
 */
#include "localisers/QuorinArvoServer/arvoprobeconverter.h"

#include <locale>
#include <sstream>
#include <string>

#include "framework/core/mexception.h"
#include "framework/core/tracing.h"
#include "platform/chars/utf.h"

FLOW_CLASS(MArvoProbeSettingsConverter);

namespace {

constexpr TCHAR kClass[] = _T("MArvoProbeSettingsConverter");

[[noreturn]] void Raise(const TCHAR* method, const TCHAR* error, const char* tag = nullptr) {
  MError made(kClass, method, error);
  if (tag) made.AddParameter(_T("tag"), MString(platform::ToTString<TCHAR>(std::string_view(tag)).c_str()));
  throw MException(made);
}

std::string Text(MXmlDocument& document, const char* tag) {
  // Going back to the start of the level before searching is what lets the values stand in any
  // order.
  document.RestartLevel();
  if (!document.FindElement(tag)) Raise(_T("ReadElement"), _T("MissingTag"), tag);
  return document.GetText();
}

template <class V>
V Number(MXmlDocument& document, const char* tag) {
  std::istringstream in(Text(document, tag));
  // The classic locale keeps the decimal point a point whatever the process locale is.
  in.imbue(std::locale::classic());
  V value{};
  in >> value;
  // Fails when no number can be read at the start of the text or it does not fit the type; what
  // follows a number is ignored, so "12 mm" reads as 12.
  if (in.fail()) Raise(_T("ReadElement"), _T("ParseError"), tag);
  return value;
}

MString ToMString(const std::string& utf8) {
  return MString(platform::ToTString<TCHAR>(std::string_view(utf8)).c_str());
}

void Reset(MArvoProbeSettings& database) {
  database.ActiveProbe = -1;
  database.Atodetect = true;
  database.ProbeInfo.clear();
}

}  // namespace

LONG CalibrationMethodFromText(const MString& text) {
  // The place in this array is the number stored in the record, so the order must not change.
  static const TCHAR* const kNames[] = {_T("CMS"), _T("Cone (S)"), _T("Cone (D)"), _T("Sphere"),
                                        _T("Plane")};
  for (LONG i = 0; i < 5; ++i) {
    if (text == MString(kNames[i])) return i;
  }
  return -1;
}

void ReadCalibrationInfoInfo(MXmlDocument& document, MArvoProbeCalibrationInfo& record) {
  // EnterElement moves the cursor down into the record and nothing here moves it back up; that is
  // left to the caller.
  if (document.GetNodeName() != "CalibrationInfo" || !document.EnterElement()) {
    Raise(_T("ReadCalibrationInfoInfo"), _T("IncorrectCalibrationInfo"));
  }
  record.OffsetX = Number<double>(document, "OffsetX");
  record.OffsetY = Number<double>(document, "OffsetY");
  record.OffsetZ = Number<double>(document, "OffsetZ");
  record.CalDate = static_cast<DWORD>(Number<unsigned long>(document, "CalDate"));
  record.CalStdDev = Number<double>(document, "CalStdDev");
  record.CalCondNum = Number<double>(document, "CalCondNum");
  record.CalMethod = CalibrationMethodFromText(ToMString(Text(document, "CalMethod")));
}

void ReadProbeInfo(MXmlDocument& document, MArvoProbe& probe) {
  if (document.GetNodeName() != "ProbeInfo" || !document.EnterElement()) {
    Raise(_T("ReadProbeInfo"), _T("IncorrectProbeInfo"));
  }
  probe.Name = ToMString(Text(document, "Name"));
  probe.Diameter = Number<double>(document, "Diameter");
  probe.Debounce = Number<double>(document, "Debounce");
  const int type = Number<int>(document, "Type");
  if (type != kProbeHard && type != kProbeRenishaw && type != kProbeFloating) {
    Raise(_T("ReadElement"), _T("IncorrectProbeType"), "Type");
  }
  probe.TypeInfo = type;
  probe.SerialNo = static_cast<DWORD>(Number<unsigned long>(document, "SerialNo"));
  // The search for SerialNo may have moved past Calibrations, so it starts again from the top of
  // the level.
  document.RestartLevel();
  if (!document.FindElement("Calibrations") || !document.EnterElement()) {
    Raise(_T("ReadProbeInfo"), _T("MissingCalibrations"));
  }
  probe.Calibrations.CalibrationInfo.clear();
  while (document.FindElement("CalibrationInfo")) {
    // Without this pair the next FindElement would search among the children of the record just
    // read instead of its siblings.
    document.SavePosition("CurrentCalibrationInfo");
    MArvoProbeCalibrationInfo record;
    ReadCalibrationInfoInfo(document, record);
    probe.Calibrations.CalibrationInfo.push_back(record);
    document.RestorePosition("CurrentCalibrationInfo");
  }
  // The first calibration becomes the active one; -1 stands for none.
  probe.Calibrations.ActiveCalibration = probe.Calibrations.CalibrationInfo.empty() ? -1 : 0;
}

void ReadPlinthFormat(const MString& path, MArvoProbeSettings& database) {
  FLOW_STATIC_METHOD(MArvoProbeSettingsConverter, "ReadPlinthFormat");
  // Clears what the caller's database held before, so old probes do not mix with those of the
  // file.
  Reset(database);
  try {
    MXmlDocument document;
    if (!document.Load(static_cast<const TCHAR*>(path))) Raise(_T("ReadPlinthFormat"), _T("Load"));
    if (!document.FindElement("Probes") || !document.EnterElement()) {
      Raise(_T("ReadPlinthFormat"), _T("MissingProbes"));
    }
    database.ActiveProbe = static_cast<LONG>(Number<long>(document, "ActiveProbe"));
    // ActiveProbe may stand after the probes, so the loop has to start from the top again.
    document.RestartLevel();
    database.ProbeInfo.clear();
    while (document.FindElement("ProbeInfo")) {
      document.SavePosition("CurrentProbeInfo");
      MArvoProbe probe;
      ReadProbeInfo(document, probe);
      database.ProbeInfo.push_back(probe);
      document.RestorePosition("CurrentProbeInfo");
    }
  } catch (const MException& error) {
    // The file counts as a whole: if the third probe is bad, the two already read are dropped too.
    Reset(database);
    FLOW_THROW_CASCADED_ERROR(error, "IncorrectFileFormat");
  }
}
