/*
 * Reads and writes the module's persistent settings and validates values on their way in. Single
 * switches live in the registry under the scanner service's key, the scanner state in a tagged
 * text file whose path the registry can override, and processing settings arrive as XML. Registry
 * reads fall back to a default, while failed writes throw. On exit the flow log can be dumped to a
 * file if a registry switch asks for it.
 */
#include "scanserver/KeskDscanner/module/scannermodulesettings.h"

#include <unistd.h>

#include <cstdio>
#include <sstream>
#include <string>

#include "framework/core/flowlog.h"
#include "framework/core/merror.h"
#include "framework/core/mexception.h"
#include "framework/core/tracing.h"
#include "framework/filers/mfilertagged.h"
#include "framework/filers/mregistryfiler.h"
#include "framework/filers/mtaggedasciifiler.h"
#include "framework/filers/mtaggedasciifilerseq.h"
#include "framework/filers/mtaggedxmlfilerin.h"
#include "platform/files/private_file.h"
#include "platform/files/shell_folders.h"
#include "platform/files/text_file.h"
#include "scanserver/KeskDscanner/acquisition/acquisitionlog.h"

namespace scannermodule {
namespace {

FLOW_CLASS(CCoMScannerModuleKeskD);

const TCHAR kServiceSubKey[] = _T("\\Scanner Service");
const TCHAR kStateGroup[] = _T("State");

IInFilerTaggedRegistry ServiceReader(const TCHAR* subKey = kServiceSubKey) {
  IInFilerTaggedRegistry registry(MString(kScannerServiceKey) + subKey);
  registry.SetRootKey(1);
  return registry;
}

IOutFilerTaggedRegistry ServiceWriter() {
  IOutFilerTaggedRegistry registry(MString(kScannerServiceKey) + kServiceSubKey);
  registry.SetRootKey(1);
  return registry;
}

// Opening has the side effects of the mode: "w" creates the file or empties an existing one.
bool FileCanBeOpened(const MString& name, const TCHAR* mode) {
  FILE* file = _tfopen(static_cast<const TCHAR*>(name), mode);
  if (file == nullptr) return false;
  std::fclose(file);
  return true;
}

// The error of a state file operation, with the file's path.
[[noreturn]] void ThrowFileError(const MFlowTraceScope& scope, const TCHAR* error, int line,
                                 const MString& fileName) {
  // Logged before the throw, so the trace has the error even if a caller swallows the exception.
  FlowLogError(RootError, error, line, scope);
  MError e(scope.GetClassName(), scope.GetMethodName(), error);
  e.AddParameter(_T("fileName"), fileName);
  throw MException(e);
}

}  // namespace

MString GetScannerStateFileName() {
  const MString deflt =
      MString(_T("C:\\Program Files\\Quorin\\")) + kScannerServiceKey + _T("\\Configuration\\ScannerState.cfg");
  MString name;
  ServiceReader().ReadString(_T("Scanner State File Name"), &name, deflt);
  return name;
}

void LoadScannerState(MScannerState& state) {
  FLOW_STATIC_METHOD(CCoMScannerModuleKeskD, "LoadScannerState");
  const MString fileName = GetScannerStateFileName();
  if (!FileCanBeOpened(fileName, _T("r"))) {
    // A missing file is no error: the state keeps its values.
    try {
      // Thrown and caught on the spot so that the failed open still appears in the flow log.
      ThrowFileError(flowScope_, _T("Open"), __LINE__, fileName);
    } catch (const MException&) {
      FLOW_DISMISSED();
    }
    return;
  }
  IInFilerTaggedAsciiSeq reader(fileName);
  MFilerTagged filer(&reader, nullptr);
  // Reading into a copy keeps a half-read state away from the caller. If the read fails, the
  // caller's state is reset to the defaults before the exception leaves, so its earlier values are
  // lost.
  MScannerState loaded = state;
  if (!loaded.Read(filer, kStateGroup, MScannerState())) {
    state = MScannerState();
    ThrowFileError(flowScope_, _T("Read"), __LINE__, fileName);
  }
  state = loaded;
}

void SaveScannerStateToFile(const MScannerState& state) {
  FLOW_STATIC_METHOD(CCoMScannerModuleKeskD, "SaveScannerStateToFile");
  const MString fileName = GetScannerStateFileName();
  // This check already empties the file, so the old state is gone before the writer starts.
  if (!FileCanBeOpened(fileName, _T("w"))) ThrowFileError(flowScope_, _T("Open"), __LINE__, fileName);
  IOutFilerTaggedAscii writer(fileName);
  MFilerTagged filer(nullptr, &writer);
  if (!state.Write(filer, kStateGroup)) FLOW_THROW_ERROR("Write");
}

MProcessingSettings ReadProcessingSettings(const OLECHAR* xml) {
  // The scope carries the name of the public operation, so errors raised here are reported under
  // it.
  FLOW_STATIC_METHOD(CCoMScannerModuleKeskD, "SetProcessingSettings");
  if (xml == nullptr) FLOW_THROW_ERROR("ArgumentNull");
  MInFilerTaggedXml reader(MString::FromBSTR(xml), kSettingsDocumentRoot);
  MFilerTagged filer(&reader, nullptr);
  MProcessingSettings settings = GetDefaultProcessingSettings();
  // A separate copy, because Read fills settings while it is given the defaults to go by.
  const MProcessingSettings defaults = settings;
  // The validity test comes first, so nothing is read from a document that failed to parse.
  if (!reader.IsValid() || !settings.Read(filer, _T("ProcessingSettings"), defaults))
    FLOW_THROW_ERROR("ReadProcessingSettings");
  return settings;
}

BYTE WeakSignalThreshold(int percentage) {
  FLOW_STATIC_METHOD(CCoMScannerModuleKeskD, "SetProcessingSettings");
  if (percentage < 0 || percentage > 100) FLOW_THROW_ERROR("InvalidArgument");
  // The scale is inverted: more recovery means a lower threshold, 0 giving 50 and 100 giving 0.
  // Integer division makes neighbours share a value, as 40 and 41 both give 30. The result stays
  // within 0 to 50 and so fits a BYTE.
  return static_cast<BYTE>(50 - percentage / 2);
}

bool IsReflectionFilterEnabled() {
  bool enabled = false;
  // A value that cannot be read counts as off, so callers need no error handling.
  if (!ServiceReader().ReadBool(_T("UseReflectionFilter"), &enabled, false)) return false;
  return enabled;
}

void WriteReflectionFilterEnabled(bool enabled) {
  FLOW_STATIC_METHOD(CCoMScannerModuleKeskD, "SetReflectionFilterEnabled");
  if (!ServiceWriter().WriteBool(_T("UseReflectionFilter"), enabled)) FLOW_THROW_ERROR("Write");
}

void WriteImageClipping(LONG clipping) {
  FLOW_STATIC_METHOD(CCoMScannerModuleKeskD, "SetImageClipping");
  static const TCHAR* const kNames[] = {_T("None"), _T("FovAll"), _T("FovTopBottom")};
  // Has to precede the lookup, since clipping indexes kNames directly. The name is stored, not the
  // number: 1 is written as "FovAll".
  if (clipping < 0 || clipping > 2) FLOW_THROW_ERROR("Unexpected");
  if (!ServiceWriter().WriteString(_T("ImageClipping"), kNames[clipping])) FLOW_THROW_ERROR("Write");
}

VirtualTemperature ReadVirtualTemperature() {
  VirtualTemperature t;
  IInFilerTaggedRegistry registry = ServiceReader();
  // Each value falls back by itself, so a failed read of one does not affect the other. The
  // fallback temperature is absolute zero in Celsius.
  if (!registry.ReadBool(_T("UseVirtualTemperature"), &t.use, false)) t.use = false;
  if (!registry.ReadDouble(_T("VirtualTemperature"), &t.value, -273.15)) t.value = -273.15;
  return t;
}

bool ReadDumpFlowOnExit() {
  bool dump = false;
  // This switch sits in the logging subkey, not in the service key that the other settings use.
  if (!ServiceReader(_T("\\Logging\\Modules")).ReadBool(_T("DumpFlowOnExit"), &dump, false)) return false;
  return dump;
}

MString GetExitDumpFileName(const std::tm& t) {
  char common[MAX_PATH] = {};
  std::string folder = SUCCEEDED(SHGetFolderPathA(nullptr, CSIDL_COMMON_APPDATA, nullptr, 0, common))
                           ? std::string(common)
                           : std::string("C:\\Temp\\");
  folder += "\\Quorin\\Logs\\";
  char name[MAX_PATH + 64];
  // tm counts years from 1900 and months from 0, hence the offsets: tm_mon 0 is printed as 01. The
  // name is exact to the minute, so two dumps within one minute get the same name.
  std::snprintf(name, sizeof name, "%s\\KeskDScanner_exit_%04d%02d%02d_%02d%02d.log", folder.c_str(),
                t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min);
  return MString(name);
}

void DumpFlowOnExit() {
  if (!ReadDumpFlowOnExit()) return;
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  const MString name = GetExitDumpFileName(local);
  const int fd = platform::CreatePrivateFile(std::string(static_cast<const char*>(name)),
                                             platform::PrivateFileMode::Truncate);
  // Failure is silent: a dump that cannot be created must not disturb the exit.
  if (fd < 0) return;
  std::ostringstream text;
  // Without a logger the text stays empty, and so does the file.
  if (MFlowLogger* logger = MFlowLogger::GetInstance()) logger->DumpFlowLog(text);
  const std::string dump = text.str();
  // write may accept fewer bytes than offered, so each pass resumes at done: if 4096 of 10000
  // bytes go out, the next call offers the remaining 5904. An error or a zero count ends the loop
  // and leaves the dump cut short.
  for (std::size_t done = 0; done < dump.size();) {
    const ssize_t n = ::write(fd, dump.data() + done, dump.size() - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
}

}  // namespace scannermodule
