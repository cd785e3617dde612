/*
 * Collects the facts about a module and its machine from the Win32 calls. A module handle is
 * turned into its file name, and the file-based reader does the rest: it loads the whole version
 * block into a buffer and looks up the two texts there. Nothing is cached, so each call asks the
 * system again. Failed system calls and lookups end in one helper that throws, so a normal return
 * means the output strings were set.
 */
#include "framework/core/mversioninfo.h"

#include <vector>

#include "framework/core/merror.h"
#include "framework/core/mexception.h"
#include "framework/core/tracing.h"
#include "platform/resources/module.h"
#include "platform/resources/sysinfo.h"
#include "platform/resources/version.h"
#include "platform/time/last_error.h"

FLOW_CLASS(MModuleVersion);

namespace {

// Language/code-page blocks in the order they are tried.
constexpr const TCHAR* kBlocks[] = {_T("00000000"), _T("040904B0"), _T("000004B0"),
                                    _T("040904E4"), _T("000004E4"), _T("04090000")};

// Logs the error of scope's method to the flow log and raises it with the system error code.
[[noreturn]] void Raise(const MFlowTraceScope& scope, const TCHAR* error, DWORD code, int line) {
  FlowLogError(RootError, error, line, scope);
  MError raised(scope.GetClassName(), scope.GetMethodName(), error);
  // The code comes in as an argument, so the caller read it before the logging above could change
  // the thread's last error.
  raised.AddParameter(_T("winErrorCode"), static_cast<ULONG>(code));
  ThrowException(MException(raised));
}

// The text of name in the first block that answers; false when none does.
bool QueryText(const std::vector<BYTE>& info, const TCHAR* name, MString& text) {
  // Each name is searched separately, so the product name may come from one block and the version
  // from another. When no block answers, text keeps its old value.
  for (const TCHAR* block : kBlocks) {
    // For ProductName the first query is \StringFileInfo\00000000\ProductName.
    MString query = MString(_T("\\StringFileInfo\\")) + block + _T("\\") + name;
    LPVOID value = nullptr;
    UINT length = 0;
    // On success value points into info's buffer, so it is usable only while info lives.
    if (VerQueryValue(info.data(), static_cast<const TCHAR*>(query), &value, &length) && value) {
      text = static_cast<const TCHAR*>(value);
      return true;
    }
  }
  return false;
}

}  // namespace

void MModuleVersion::GetProductAndVersion(HMODULE module, MString& product, MString& version) {
  FLOW_STATIC_METHOD(MModuleVersion, "GetProductAndVersion");
  TCHAR fileName[260] = {};
  if (GetModuleFileName(module, fileName, 260) == 0) {
    Raise(flowScope_, _T("GetModuleFileName"), GetLastError(), __LINE__);
  }
  GetFileProductAndVersion(fileName, product, version);
}

void MModuleVersion::GetFileProductAndVersion(const TCHAR* fileName, MString& product,
                                              MString& version) {
  // The trace name equals that of the handle-based method, so the error name, not the method,
  // tells which step failed.
  FLOW_STATIC_METHOD(MModuleVersion, "GetProductAndVersion");
  DWORD handle = 0;
  const DWORD size = GetFileVersionInfoSize(fileName, &handle);
  if (size == 0) Raise(flowScope_, _T("GetFileVersionInfoSize"), GetLastError(), __LINE__);
  std::vector<BYTE> info(size, 0);
  if (!GetFileVersionInfo(fileName, handle, size, info.data())) {
    Raise(flowScope_, _T("GetFileVersionInfo"), GetLastError(), __LINE__);
  }
  // Because of this local, a missing ProductName leaves product unchanged. A missing
  // ProductVersion raises after product has been set.
  MString text;
  if (!QueryText(info, _T("ProductName"), text)) {
    Raise(flowScope_, _T("QueryProductName"), GetLastError(), __LINE__);
  }
  product = text;
  if (!QueryText(info, _T("ProductVersion"), text)) {
    Raise(flowScope_, _T("QueryProductVersion"), GetLastError(), __LINE__);
  }
  version = text;
}

void MModuleVersion::GetWindowsVersionInfo(MString& version, MString& servicePack) {
  FLOW_STATIC_METHOD(MModuleVersion, "GetWindowsVersionInfo");
  OSVERSIONINFOEX info{};
  // GetVersionEx tells the structure's version by this size and fails without it. The service-pack
  // fields exist only in the extended form.
  info.dwOSVersionInfoSize = sizeof(info);
  if (!GetVersionEx(&info)) Raise(flowScope_, _T("GetVersionEx"), GetLastError(), __LINE__);
  // Major 6 and minor 1 give "6.1"; a system without a service pack gives "0.0" below.
  version.Format(_T("%d.%d"), static_cast<int>(info.dwMajorVersion),
                 static_cast<int>(info.dwMinorVersion));
  servicePack.Format(_T("%d.%d"), static_cast<int>(info.wServicePackMajor),
                     static_cast<int>(info.wServicePackMinor));
}

void MModuleVersion::GetSystemInfo(MString& architecture, int& processors) {
  FLOW_STATIC_METHOD(MModuleVersion, "GetSystemInfo");
  // The native call reports the machine itself, also to a module built for another
  // architecture; this platform always offers it.
  SYSTEM_INFO info{};
  GetNativeSystemInfo(&info);
  architecture = ArchitectureName(info.wProcessorArchitecture);
  processors = static_cast<int>(info.dwNumberOfProcessors);
}

MString MModuleVersion::ArchitectureName(WORD code) {
  switch (code) {
    case PROCESSOR_ARCHITECTURE_AMD64:
      return MString(_T("x64"));
    case PROCESSOR_ARCHITECTURE_IA64:
      return MString(_T("IA64"));
    case PROCESSOR_ARCHITECTURE_INTEL:
      return MString(_T("x86"));
    // An unlisted code stays readable as a number: 12 becomes "#12".
    default: {
      MString name;
      name.Format(_T("#%d"), static_cast<int>(code));
      return name;
    }
  }
}
