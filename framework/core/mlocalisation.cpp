/*
 * Switches a module's texts between its own resources and a language library lying beside it. A
 * load builds the library's file name from the module path and the locale, opens it, returns to
 * the base module through RestoreDefaultResources, and only then records the new handle and name
 * and publishes the handle to MResourceLocale. The satellite handle and the locale name are set
 * and cleared together. String lookups work without a satellite, while SetCRTLocale requires one.
 */
#include "framework/core/mlocalisation.h"

#include <string_view>
#include <vector>

#include "framework/core/merror.h"
#include "framework/core/merrorformatter.h"
#include "framework/core/mexception.h"
#include "framework/core/mresourcelocale.h"
#include "framework/core/tracing.h"
#include "platform/chars/codepage.h"
#include "platform/chars/utf.h"
#include "platform/files/fileapi.h"
#include "platform/format/setlocale.h"
#include "platform/resources/locale_name.h"
#include "platform/resources/module.h"
#include "platform/resources/resources.h"
#include "platform/time/last_error.h"
#include "platform/types/winerror.h"

FLOW_CLASS(MLocalisationHelper);

namespace {

// The message templates of this class's errors, string-table entries of every module that
// links it (the rows are in framework/core/messages.qrc).
const bool kMessagesRegistered = MErrorFormatterResource::GetInstance()->RegisterErrorMessages({
    {_T("MLocalisationHelper"), _T("LoadSatelliteResources"), _T("LoadLibrary"),
     MLocalisationHelper::kLoadLibraryMessageId},
});

// Path buffers start at this size and double while below kPathLimit: 260, 520 and so on up to
// 33280, since the next step, 66560, exceeds the limit.
constexpr DWORD kFirstPathBuffer = 260;
constexpr DWORD kPathLimit = 65536;

// Each logs the error of scope's method to the flow log and raises it.
[[noreturn]] void Raise(const MFlowTraceScope& scope, const TCHAR* error, int line) {
  FlowLogError(RootError, error, line, scope);
  ThrowError(scope.GetClassName(), scope.GetMethodName(), error);
}

// The code arrives as an argument, so GetLastError is read before logging or building the error
// can overwrite it.
[[noreturn]] void RaiseWinError(const MFlowTraceScope& scope, const TCHAR* error, DWORD code,
                                int line) {
  FlowLogError(RootError, error, line, scope);
  MError raised(scope.GetClassName(), scope.GetMethodName(), error);
  raised.AddParameter(_T("winErrorCode"), static_cast<ULONG>(code));
  ThrowException(MException(raised));
}

[[noreturn]] void RaiseLoadLibrary(const MFlowTraceScope& scope, const TCHAR* locale,
                                   const MString& fileName, DWORD code, int line) {
  static const TCHAR kError[] = _T("LoadLibrary");
  FlowLogError(RootError, kError, line, scope);
  MError raised(scope.GetClassName(), scope.GetMethodName(), kError);
  raised.AddParameter(_T("localeName"), MString(locale));
  raised.AddParameter(_T("fileName"), fileName);
  raised.AddParameter(_T("winErrorCode"), static_cast<ULONG>(code));
  ThrowException(MException(raised));
}

}  // namespace

MLocalisationHelper::MLocalisationHelper() : m_satelliteModule(nullptr), m_baseModule(nullptr) {
  FLOW_METHOD(MLocalisationHelper, "MLocalisationHelper");
  FLOW_CONSTRUCTED();
}

MLocalisationHelper::~MLocalisationHelper() {
  FLOW_METHOD(MLocalisationHelper, "~MLocalisationHelper");
  FLOW_DESTROYING();
}

// Finds the module by the address of this very function, so it also works inside a DLL. The
// reference count is left unchanged, so the caller must not free the handle.
HMODULE MLocalisationHelper::GetCurrentModule() {
  HMODULE module = nullptr;
  GetModuleHandleEx(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                        GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                    reinterpret_cast<LPCTSTR>(&MLocalisationHelper::GetCurrentModule), &module);
  return module;
}

MString MLocalisationHelper::GetModuleFileName(HMODULE module) {
  FLOW_STATIC_METHOD(MLocalisationHelper, "GetModuleFileName");
  for (DWORD size = kFirstPathBuffer;; size *= 2) {
    std::vector<TCHAR> buffer(size);
    const DWORD n = ::GetModuleFileName(module, buffer.data(), size);
    if (n == 0) RaiseWinError(flowScope_, _T("GetModuleFileName"), GetLastError(), __LINE__);
    // A result equal to size means the path was cut off, so only a smaller one is accepted;
    // otherwise the loop retries with twice the room.
    if (n < size) return MString(buffer.data());
    if (size * 2 >= kPathLimit) Raise(flowScope_, _T("PathTooLong"), __LINE__);
  }
}

void MLocalisationHelper::SetBaseModuleHandle(const TCHAR* moduleName) {
  FLOW_METHOD(MLocalisationHelper, "SetBaseModuleHandle");
  HMODULE module = GetModuleHandle(moduleName);
  if (!module) {
    static const TCHAR kError[] = _T("GetModuleHandle");
    FlowLogError(RootError, kError, __LINE__, flowScope_);
    MError raised(flowScope_.GetClassName(), flowScope_.GetMethodName(), kError);
    raised.AddParameter(_T("baseModuleName"), MString(moduleName));
    ThrowException(MException(raised));
  }
  // Assigned only after a successful lookup, so a failure keeps the earlier base. GetModuleHandle
  // adds no reference: the handle is borrowed and is not freed here.
  m_baseModule = module;
}

void MLocalisationHelper::RestoreDefaultResources() {
  FLOW_METHOD(MLocalisationHelper, "RestoreDefaultResources");
  if (!m_baseModule) m_baseModule = GetCurrentModule();
  // The source moves to the base module before the satellite is unloaded, so that MResourceLocale
  // is not left with the handle of a freed library.
  MakeResourceSource(m_baseModule);
  m_localeName = _T("");
  if (m_satelliteModule) {
    HMODULE satellite = m_satelliteModule;
    m_satelliteModule = nullptr;
    if (!FreeLibrary(satellite)) Raise(flowScope_, _T("FreeLibrary"), __LINE__);
  }
}

void MLocalisationHelper::LoadSatelliteResources(const TCHAR* locale, const TCHAR* modulePath) {
  FLOW_METHOD(MLocalisationHelper, "LoadSatelliteResources");
  if (!locale) locale = _T("");
  // The handle test matters: with nothing loaded the stored name is empty, and an empty locale
  // would otherwise count as already loaded.
  if (m_satelliteModule && m_localeName.CompareNoCase(locale) == 0) return;
  if (!modulePath || !*modulePath) Raise(flowScope_, _T("NoModuleName"), __LINE__);
  // The locale becomes part of a file name: only the form of a locale name is accepted.
  if (!platform::IsValidLocaleName(std::basic_string_view<TCHAR>(locale))) {
    RaiseLoadLibrary(flowScope_, locale, MString(), ERROR_INVALID_NAME, __LINE__);
  }
  const MString fileName = SatelliteFileName(GetLongPath(flowScope_, modulePath), locale);
  // Opened as a data file, the library serves its resources only; none of its code runs.
  HMODULE satellite = LoadLibraryEx(static_cast<const TCHAR*>(fileName), nullptr,
                                    LOAD_LIBRARY_AS_DATAFILE);
  if (!satellite) RaiseLoadLibrary(flowScope_, locale, fileName, GetLastError(), __LINE__);
  // The same file opened twice yields the same handle with one more reference, for example when
  // the stored name differs but the file does not. The extra reference is dropped and the current
  // state kept.
  if (satellite == m_satelliteModule) {
    FreeLibrary(satellite);
    return;
  }
  // Until this block succeeds no member holds the new library, so a failure must release it here
  // before passing the error on.
  try {
    SetBaseModuleHandle(modulePath);
    RestoreDefaultResources();
  } catch (const MException&) {
    FreeLibrary(satellite);
    throw;
  }
  // Must follow RestoreDefaultResources, which empties the name and clears the handle.
  m_localeName = locale;
  m_satelliteModule = satellite;
  MakeResourceSource(satellite);
}

// Takes the path of the module holding this code and delegates to the overload above. An error of
// the first attempt is dismissed; one from the en-US attempt is outside the try block and reaches
// the caller.
void MLocalisationHelper::LoadSatelliteResources(const TCHAR* locale) {
  FLOW_METHOD(MLocalisationHelper, "LoadSatelliteResources");
  const MString path = GetModuleFileName(GetCurrentModule());
  try {
    LoadSatelliteResources(locale, path);
  } catch (const MException&) {
    // The module falls back to its en-US texts.
    FLOW_DISMISSED();
    LoadSatelliteResources(_T("en-US"), path);
  }
}

MString MLocalisationHelper::LoadStringResource(UINT id) const {
  return LoadEntry(m_satelliteModule ? m_satelliteModule
                                     : (m_baseModule ? m_baseModule : GetCurrentModule()),
                   id);
}

MString MLocalisationHelper::GetApplicationTitle() {
  // Being static, this has no satellite handle to consult, so it asks MResourceLocale for the
  // module that was last made the source.
  MString title = LoadEntry(MResourceLocale::GetResourceModule(), kApplicationTitleId);
  if (title.GetLength() == 0) title = LoadEntry(GetCurrentModule(), kApplicationTitleId);
  return title;
}

void MLocalisationHelper::SetCRTLocale() {
  FLOW_METHOD(MLocalisationHelper, "SetCRTLocale");
  if (!m_satelliteModule) Raise(flowScope_, _T("NotInitialised"), __LINE__);
  const std::basic_string_view<TCHAR> locale(
      m_localeName, static_cast<std::size_t>(m_localeName.GetLength()));
  std::string name = platform::EnglishLocaleName(platform::ToTString<char>(locale));
  // An empty name or "C" counts as unknown, so the time format never silently becomes the classic
  // one. Only LC_TIME is changed; number formatting keeps its locale.
  if (!name.empty() && name != "C") {
    name += "." + std::to_string(GetACP());
    if (_tsetlocale(LC_TIME, name.c_str())) return;
  }
  static const TCHAR kError[] = _T("UnknownLocale");
  FlowLogError(RootError, kError, __LINE__, flowScope_);
  MError raised(flowScope_.GetClassName(), flowScope_.GetMethodName(), kError);
  raised.AddParameter(_T("localeName"), m_localeName);
  ThrowException(MException(raised));
}

MString MLocalisationHelper::LoadEntry(HMODULE module, UINT id) {
  int size = 256;
  for (;;) {
    std::vector<TCHAR> buffer(static_cast<std::size_t>(size));
    const int n = LoadString(module, id, buffer.data(), size);
    // LoadString cuts a long text to size - 1 characters, so a result of exactly that length may
    // be incomplete. With 256, a text of 254 is returned at once, while 255 is read again with
    // 512. A missing entry gives 0 and thus an empty string.
    if (n < size - 1) return MString(buffer.data());
    size *= 2;
  }
}

MString MLocalisationHelper::GetLongPath(const MFlowTraceScope& scope, const TCHAR* path) {
  for (DWORD size = kFirstPathBuffer; size < kPathLimit; size *= 2) {
    std::vector<TCHAR> buffer(size);
    const DWORD n = GetLongPathName(path, buffer.data(), size);
    if (n == 0) RaiseWinError(scope, _T("GetLongPathName"), GetLastError(), __LINE__);
    if (n < size) return MString(buffer.data());
  }
  Raise(scope, _T("PathTooLong"), __LINE__);
}

MString MLocalisationHelper::SatelliteFileName(const MString& longPath, const TCHAR* locale) {
  // Only the file name's own extension goes: programs here have none, and a dot in a folder's
  // name is not one.
  MString name = longPath;
  // Scans backwards and stops at the first separator or dot. "C:\bin\QuorinApi.dll" has its dot at
  // index 16 and is cut to "C:\bin\QuorinApi"; in "C:\app.v2\tool" the backslash comes first, so
  // nothing is cut.
  for (int i = name.GetLength() - 1; i >= 0; --i) {
    const TCHAR c = name.GetAt(i);
    if (c == _T('/') || c == _T('\\')) break;
    if (c == _T('.')) {
      name = name.Left(i);
      break;
    }
  }
  return name + _T("_") + locale + _T(".dll");
}

void MLocalisationHelper::MakeResourceSource(HMODULE module) {
  MResourceLocale::SetResourceModule(module);
}
