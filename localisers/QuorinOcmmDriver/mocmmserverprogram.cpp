/*
 * Starts the server program, watches it and ends it, through one child process object. The
 * program's path comes either from the registry, by way of LookUpAndStart, or directly from the
 * caller of Start. A null m_process means that no program is being tracked: Start sets it, and
 * IsRunning and Stop clear it once the program has ended. Failures are raised under the class name
 * MOcmmCommunication.
 */
#include "localisers/QuorinOcmmDriver/mocmmserverprogram.h"

#include <cerrno>
#include <string>

#include "framework/core/mdiagnosticsatl.h"
#include "framework/core/merror.h"
#include "framework/core/mlogger.h"
#include "framework/core/tracing.h"
#include "platform/chars/utf.h"
#include "platform/files/path.h"
#include "platform/registry/registry.h"

FLOW_CLASS(MOcmmServerProgram);

namespace {

constexpr TCHAR kProgramErrorClass[] = _T("MOcmmCommunication");

[[noreturn]] void RaiseNotInstalled() {
  MError error(kProgramErrorClass, _T("ConnectToHardware"), _T("OrBisNotInstalled"));
  error.AddParameter(_T("version"), MString(_T("v7.0")));
  ThrowException(MException(error));
}

[[noreturn]] void RaiseSystemError(const TCHAR* method, const TCHAR* name, int code) {
  MError error(kProgramErrorClass, method, name);
  error.AddParameter(_T("winErrorCode"), static_cast<ULONG>(code));
  ThrowException(MException(error));
}

// A string value of the key, read into 260 wide characters; false when it cannot be read.
bool ReadText(HKEY key, const char16_t* name, MString& text) {
  char16_t buffer[260] = {};
  // The size is in bytes, 520 here. A longer value makes the query fail, and the function returns
  // false instead of a cut text.
  DWORD size = sizeof buffer;
  DWORD type = 0;
  if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) !=
      ERROR_SUCCESS) {
    return false;
  }
  // A registry string need not end with a null. The forced one bounds the view made from the
  // buffer, so at most 259 characters are returned.
  buffer[259] = 0;
  text = MString(platform::ToTString<TCHAR>(std::u16string_view(buffer)).c_str());
  return true;
}

std::string Utf8(const MString& text) {
  return platform::ToTString<char>(std::basic_string_view<TCHAR>(text, text.GetLength()));
}

}  // namespace

MOcmmServerProgram::~MOcmmServerProgram() = default;

void MOcmmServerProgram::LookUpAndStart(const std::vector<MString>& words) {
  FLOW_METHOD(MOcmmServerProgram, "LookUpAndStart");
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Tarvik\\Orbis", 0, KEY_READ, &key) !=
      ERROR_SUCCESS) {
    RaiseNotInstalled();
  }
  MString path, version, build;
  // The reads are chained and their results kept, so the key is closed once before any error is
  // raised. A failed path also makes the two later flags false, so the checks below must stay in
  // this order.
  const bool pathRead = ReadText(key, u"InstallPath", path);
  const bool versionRead = pathRead && ReadText(key, u"Version", version);
  const bool buildRead = versionRead && ReadText(key, u"BuildNumber", build);
  RegCloseKey(key);
  if (!pathRead) RaiseNotInstalled();
  if (!versionRead) {
    ThrowError(kProgramErrorClass, _T("ConnectToHardware"), _T("OrBisVersionNumberMissing"));
  }
  if (!buildRead) {
    ThrowError(kProgramErrorClass, _T("ConnectToHardware"), _T("OrBisBuildNumberMissing"));
  }
  // An empty build number counts as present but does not replace the one already held.
  if (build.GetLength() > 0) m_buildNumber = build;
  Start(path, words);
}

void MOcmmServerProgram::Start(const MString& path, const std::vector<MString>& words) {
  FLOW_METHOD(MOcmmServerProgram, "StartOrBis");
  // A program that has ended by itself still counts as started until IsRunning or Stop clears the
  // object, so ask IsRunning before starting again.
  if (m_process) return;
  std::vector<std::string> arguments;
  std::string logged = platform::MapPath(Utf8(path));
  const std::string program = logged;
  for (const MString& word : words) {
    arguments.push_back(Utf8(word));
    // The brackets show in the log where each argument begins and ends, even if it contains
    // blanks.
    logged += " [" + arguments.back() + "]";
  }
  if (MLogger* logger = MDiagnosticsAtl::GetLogger()) {
    const MString message(platform::ToTString<TCHAR>("Starting " + logged).c_str());
    logger->Log(MLogMessage, _T(__FILE__), __LINE__, _T("MOcmmServerProgram::Start"), message);
  }
  int code = 0;
  m_process = platform::ChildProcess::Start(program, arguments, &code);
  if (!m_process) RaiseSystemError(_T("StartOrBis"), _T("CreateProcess"), code);
}

bool MOcmmServerProgram::IsRunning() {
  FLOW_METHOD(MOcmmServerProgram, "CheckOrbisRunning");
  if (!m_process) return false;
  if (m_process->IsRunning()) return true;
  m_process->Wait(0);
  m_process.reset();
  FLOW_DISMISSED();  // the program exited
  return false;
}

void MOcmmServerProgram::Stop() {
  FLOW_METHOD(MOcmmServerProgram, "StopOrBis");
  if (!m_process) return;
  if (!m_process->IsRunning()) {  // ended by itself
    m_process.reset();
    return;
  }
  // A refused quit request skips the wait and goes straight to termination.
  if (!m_process->RequestQuit() ||
      m_process->Wait(kQuitWaitMs) != platform::ChildProcess::WaitResult::kExited) {
    FLOW_DISMISSED();  // no quit: ended
    if (!m_process->Terminate()) {
      // The process object is kept when termination fails, so Stop can be called again.
      RaiseSystemError(_T("StopOrBis"), _T("TerminateProcess"), errno);
    }
  }
  m_process.reset();
}
