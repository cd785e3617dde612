/*
 * Writes log text to one file per module, encoded as UTF-8. The constructor settles the path from
 * the settings and opens the file once, to empty or create it; after that the header and each
 * record go through AppendText, which opens, appends and closes every time, so no file handle is
 * held between writes. There is no lock here: MLogger::Log serialises its calls to Write with its
 * own.
 */
#include "framework/core/mloggerfiler.h"

#include <cstdio>
#include <string>

#include "framework/core/mexception.h"
#include "framework/core/mloggersettings.h"
#include "framework/core/mloggertime.h"
#include "framework/core/mversioninfo.h"
#include "framework/core/tracing.h"
#include "platform/files/direct.h"
#include "platform/files/shell_folders.h"
#include "platform/files/text_file.h"

#if defined(QUORIN_WIDE) && QUORIN_WIDE
#include "platform/chars/utf.h"
#endif

FLOW_CLASS(MLoggerFiler);

namespace {

constexpr const TCHAR* kHeaderPrefix = _T("*** ");

// The text's UTF-8 bytes.
std::string Utf8Bytes(const MString& text) {
#if defined(QUORIN_WIDE) && QUORIN_WIDE
  return platform::Utf16ToUtf8(std::u16string_view(text, static_cast<std::size_t>(text.GetLength())));
#else
  // Nothing is converted in the narrow build, so its text has to be UTF-8 already.
  return std::string(text, static_cast<std::size_t>(text.GetLength()));
#endif
}

// Opens the log file as UTF-8 text ("w" empties it, "a" appends), private to this user and
// never through a link; a new or empty file starts with the byte-order mark.
FILE* OpenLog(const MString& path, const TCHAR* mode) {
  const std::basic_string<TCHAR> fullMode = std::basic_string<TCHAR>(mode) + _T(", ccs=UTF-8");
  return platform::OpenPrivateFile(std::basic_string_view<TCHAR>(path),
                                   std::basic_string_view<TCHAR>(fullMode));
}

// Appends text (and a newline when it does not end with one); true when all of it succeeded.
bool AppendText(const MString& path, const MString& text) {
  FILE* file = OpenLog(path, _T("a"));
  if (!file) return false;
  std::string bytes = Utf8Bytes(text);
  // Empty text still produces a line: a lone newline is written.
  if (bytes.empty() || bytes.back() != '\n') bytes += '\n';
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // Closing flushes buffered bytes, so a full disk may show only here. The file is closed even
  // after a short write, and both results must be good.
  const bool closed = std::fclose(file) == 0;
  return written && closed;
}

}  // namespace

MLoggerFiler::MLoggerFiler(HMODULE module, const TCHAR* moduleName, const TCHAR* loggingKey)
    : m_module(module), m_moduleName(moduleName) {
  const MLoggerSettings settings{MString(loggingKey)};
  MString folder;
  settings.ReadOrCreateString(_T("LogOutputFolder"), folder, DefaultFolder());
  bool clearUponStart = true;
  settings.ReadOrCreateBool(_T("ClearLogFileUponStart"), clearUponStart, true);

  m_filePath = folder;
  const int length = m_filePath.GetLength();
  const TCHAR last = length > 0 ? m_filePath.GetAt(length - 1) : 0;
  // A separator is added only when missing: folder "D:\Logs" and module "Api" give
  // "D:\Logs\Api.log", and "D:\Logs\" gives the same.
  if (last != _T('\\') && last != _T('/')) m_filePath += _T("\\");
  // A log that is kept across starts carries the date prefix before the module name; one emptied
  // at each start has a fixed name.
  if (!clearUponStart) m_filePath += LogDatePrefix();
  m_filePath += m_moduleName;
  m_filePath += _T(".log");

  // A file that cannot be opened is not reported here; the writes report it.
  FILE* file = OpenLog(m_filePath, clearUponStart ? _T("w") : _T("a"));
  if (file) std::fclose(file);
}

// Called as an argument in the constructor, so it runs even when another folder is configured.
// _mkdir creates one level at a time, hence parent first; its result is ignored, as the folder
// usually exists already.
MString MLoggerFiler::DefaultFolder() {
  TCHAR common[MAX_PATH] = {};
  SHGetFolderPath(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, common);
  MString folder(common);
  folder += _T("\\Quorin");
  _mkdir(static_cast<const TCHAR*>(folder));
  folder += _T("\\Logs");
  _mkdir(static_cast<const TCHAR*>(folder));
  return folder;
}

MString MLoggerFiler::HeaderText() const {
  FLOW_METHOD(MLoggerFiler, "LogHeader");
  MString text = kHeaderPrefix;
  text += _T("Module ");
  text += m_moduleName;
  text += _T(" started on ");
  text += LogTimeText();
  text += _T("\n");
  // Each version query has its own try block, so a failure of one leaves out just its line and the
  // rest of the header is still written.
  try {
    MString product;
    MString version;
    MModuleVersion::GetProductAndVersion(m_module, product, version);
    text += MString(kHeaderPrefix) + _T("Module version ") + product + _T(" ") + version + _T("\n");
  } catch (const MException&) {
    FLOW_DISMISSED();  // the line is left out
  }
  try {
    MString version;
    MString servicePack;
    MModuleVersion::GetWindowsVersionInfo(version, servicePack);
    text += MString(kHeaderPrefix) + _T("Windows version ") + version + _T(" service pack ") +
            servicePack + _T("\n");
  } catch (const MException&) {
    FLOW_DISMISSED();  // the line is left out
  }
  MString architecture;
  int processors = 0;
  MModuleVersion::GetSystemInfo(architecture, processors);
  MString line;
  line.Format(_T("%sArchitecture %s, %d processors\n"), kHeaderPrefix,
              static_cast<const TCHAR*>(architecture), processors);
  text += line;
  return text;
}

bool MLoggerFiler::LogHeader() {
  try {
    return AppendText(m_filePath, HeaderText());
  } catch (const MException&) {
    return false;
  }
}

bool MLoggerFiler::Write(const MString& text) { return AppendText(m_filePath, text); }
