/*
 * Keeps the persistence path both as given and in full form, and turns the flow dump settings into
 * a LoggingSettings document and back. Writing and reading go through three helpers, one per
 * group, over a tagged filer that wraps an XML writer or reader. The helpers visit groups and
 * values in the same order both ways. They are built as && chains, so the first failing step ends
 * the work and false travels up to the caller, while a path that cannot be made full is reported
 * by an exception.
 */
#include "api/QuorinApi/root/mquorinapisettings.h"

#include <vector>

#include "framework/core/merrorformatter.h"
#include "framework/core/tracing.h"
#include "framework/filers/mfilertagged.h"
#include "framework/filers/mtaggedxmlfiler.h"
#include "framework/filers/mtaggedxmlfilerin.h"
#include "platform/files/fileapi.h"

FLOW_CLASS(MQuorinApiSettings);

namespace {

const TCHAR kSettingsRoot[] = _T("LoggingSettings");
constexpr ULONG kGroupVersion = 1;

// Registered during static initialisation; the three names must stay equal to those of the MError
// raised in SetPersistencePath, or that error loses its message.
const bool g_apiSettingsMessagesRegistered = MErrorFormatterResource::GetInstance()->RegisterErrorMessages({
    {_T("MQuorinApiSettings"), _T("SetPersistencePath"), _T("FullPath"), 1052},
});

// The absolute form of path, or false when none can be made.
bool FullPath(const MString& path, MString* full) {
  std::vector<char16_t> buffer(MAX_PATH);
  for (;;) {
    // The call returns the length without the terminator when the text fits, and the size needed
    // with it when it does not. A 300-character result in a 260-character buffer returns 301; the
    // second pass then returns 300, which is below 301.
    const DWORD length = GetFullPathNameW(path, static_cast<DWORD>(buffer.size()),
                                          buffer.data(), nullptr);
    if (length == 0) return false;
    if (length < buffer.size()) {
      *full = MString(buffer.data());
      return true;
    }
    buffer.resize(length);
  }
}

bool IsSeparator(TCHAR c) { return c == _T('\\') || c == _T('/'); }

bool WriteFlowLogging(MFilerTagged& filer, const MFlowDumpSettings& dump) {
  return filer.BeginGroup(_T("FlowLogging")) && filer.WriteULong(_T("Version"), kGroupVersion) &&
         filer.BeginGroup(_T("DumpOnCrash")) &&
         filer.WriteBool(_T("Enabled"), dump.m_dumpOnCrashEnabled) &&
         filer.WriteString(_T("LogFilePath"), dump.m_dumpOnCrashLogFilePath) &&
         filer.EndGroup() && filer.BeginGroup(_T("DumpOnExit")) &&
         filer.WriteBool(_T("Enabled"), dump.m_dumpOnExitEnabled) &&
         filer.WriteString(_T("LogFilePath"), dump.m_dumpOnExitLogFilePath) &&
         filer.EndGroup() && filer.EndGroup();
}

bool WriteEventLogging(MFilerTagged& filer) {
  return filer.BeginGroup(_T("EventLogging")) &&
         filer.WriteULong(_T("Version"), kGroupVersion) && filer.EndGroup();
}

bool WriteDataLogging(MFilerTagged& filer) {
  // Enabled is written as false whatever the settings hold, and ReadDataLogging ends the group
  // without looking at it or at Version.
  return filer.BeginGroup(_T("DataLogging")) && filer.WriteULong(_T("Version"), kGroupVersion) &&
         filer.WriteBool(_T("Enabled"), false) && filer.EndGroup();
}

// A missing value stores its default into the field and ends the group.
bool ReadFlowLogging(MFilerTagged& filer, MFlowDumpSettings& dump) {
  ULONG version = 0;
  // A missing Version reads as 0, which differs from kGroupVersion, so such a group is refused
  // like one of another version.
  if (!filer.BeginGroup(_T("FlowLogging")) || !filer.ReadULong(_T("Version"), &version, 0) ||
      version != kGroupVersion) {
    return false;
  }
  return filer.BeginGroup(_T("DumpOnCrash")) &&
         filer.ReadBool(_T("Enabled"), &dump.m_dumpOnCrashEnabled, false) &&
         filer.ReadString(_T("LogFilePath"), &dump.m_dumpOnCrashLogFilePath, MString()) &&
         filer.EndGroup() && filer.BeginGroup(_T("DumpOnExit")) &&
         filer.ReadBool(_T("Enabled"), &dump.m_dumpOnExitEnabled, false) &&
         filer.ReadString(_T("LogFilePath"), &dump.m_dumpOnExitLogFilePath, MString()) &&
         filer.EndGroup() && filer.EndGroup();
}

bool ReadEventLogging(MFilerTagged& filer) {
  ULONG version = 0;
  return filer.BeginGroup(_T("EventLogging")) && filer.ReadULong(_T("Version"), &version, 0) &&
         version == kGroupVersion && filer.EndGroup();
}

bool ReadDataLogging(MFilerTagged& filer) {
  return filer.BeginGroup(_T("DataLogging")) && filer.EndGroup();
}

}  // namespace

MQuorinApiSettings::MQuorinApiSettings()
    : m_persistencePath(_T(".")), m_fullPersistencePath(_T(".\\")) {}

void MQuorinApiSettings::SetPersistencePath(const MString& path) {
  FLOW_METHOD(MQuorinApiSettings, "SetPersistencePath");
  m_persistencePath = path;
  const bool made = FullPath(path, &m_fullPersistencePath);
  // FullPath leaves its output alone on failure, so without this line the previous path's full
  // form would stay beside the new path.
  if (!made) m_fullPersistencePath = path;
  const int length = m_fullPersistencePath.GetLength();
  // The length test comes first because an empty path has no last character to read.
  if (length > 0 && !IsSeparator(m_fullPersistencePath.GetAt(length - 1))) {
    // The platform's full paths use '/', so that is the separator appended.
    m_fullPersistencePath += made ? _T('/') : _T('\\');
  }
  // Thrown last, so both members already hold the new path when the caller sees the exception.
  if (!made) {
    FlowLogError(RootError, _T("FullPath"), __LINE__, flowScope_);
    MError error(_T("MQuorinApiSettings"), _T("SetPersistencePath"), _T("FullPath"));
    error.AddParameter(_T("path"), path);
    ThrowException(MException(error));
  }
}

bool MQuorinApiSettings::WriteLoggingSettings(MString* document) const {
  MOutFilerTaggedXml writer(kSettingsRoot);
  MFilerTagged filer(nullptr, &writer);
  return WriteFlowLogging(filer, m_flowDumpSettings) && WriteEventLogging(filer) &&
         WriteDataLogging(filer) && writer.GetDocument(document);
}

bool MQuorinApiSettings::ReadLoggingSettings(const MString& document) {
  MInFilerTaggedXml reader(document, kSettingsRoot);
  MFilerTagged filer(&reader, nullptr);
  // Values are read into a copy because a later group can still fail after the dump fields were
  // filled; the member changes after all three groups succeed.
  MFlowDumpSettings read = m_flowDumpSettings;
  if (!ReadFlowLogging(filer, read) || !ReadEventLogging(filer) || !ReadDataLogging(filer)) {
    return false;
  }
  m_flowDumpSettings = read;
  return true;
}
