/*
 * Answers the Windows queries for system version and hardware from uname and sysconf. Both
 * GetVersionEx forms share one template that reports the kernel's release number as the version.
 * GetSystemInfo and GetNativeSystemInfo share FillSystemInfo and differ in the architecture they
 * pass: that of the build, or that of the machine name the kernel gives.
 */
#include "platform/resources/sysinfo.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/time/last_error.h"
#include "platform/types/winerror.h"

namespace {

struct KernelVersion {
  DWORD major = 0, minor = 0, build = 0;
};

bool ReadKernelVersion(KernelVersion& v) {
  utsname u;
  if (uname(&u) != 0) return false;
  char* p = u.release;
  DWORD* parts[] = {&v.major, &v.minor, &v.build};
  for (DWORD* part : parts) {
    char* end = nullptr;
    *part = static_cast<DWORD>(std::strtoul(p, &end, 10));
    // The number is stored before this test, so the last one counts even without a dot: "6.8.0-45"
    // gives 6, 8 and 0, and "6.8" leaves the build at 0.
    if (end == p || *end != '.') break;
    p = end + 1;
  }
  return true;
}

template <class Info, class InfoEx>
BOOL FillVersion(Info* info) {
  // The caller must set the size field first; it tells which of the two structures `info` points
  // to.
  if (!info || (info->dwOSVersionInfoSize != sizeof(Info) && info->dwOSVersionInfoSize != sizeof(InfoEx))) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  KernelVersion v;
  if (!ReadKernelVersion(v)) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  info->dwMajorVersion = v.major;
  info->dwMinorVersion = v.minor;
  info->dwBuildNumber = v.build;
  info->dwPlatformId = VER_PLATFORM_WIN32_NT;
  std::memset(info->szCSDVersion, 0, sizeof info->szCSDVersion);
  if (info->dwOSVersionInfoSize == sizeof(InfoEx)) {
    // The larger size shows that the extra fields exist; the cast needs InfoEx to derive from
    // Info.
    auto* ex = static_cast<InfoEx*>(info);
    ex->wServicePackMajor = 0;
    ex->wServicePackMinor = 0;
    ex->wSuiteMask = 0;
    ex->wProductType = VER_NT_WORKSTATION;
    ex->wReserved = 0;
  }
  return TRUE;
}

WORD ArchitectureOf(std::string_view machine) {
  if (machine == "x86_64") return PROCESSOR_ARCHITECTURE_AMD64;
  if (machine == "aarch64" || machine == "arm64") return PROCESSOR_ARCHITECTURE_ARM64;
  if (machine == "ia64") return PROCESSOR_ARCHITECTURE_IA64;
  // Accepts any third-generation style name from "i386" to "i686", as the second character is not
  // checked.
  if (machine.size() == 4 && machine[0] == 'i' && machine.substr(2) == "86") return PROCESSOR_ARCHITECTURE_INTEL;
  // Must follow the test for "arm64", which has the same prefix; "armv7l" ends up here.
  if (machine.substr(0, 3) == "arm") return PROCESSOR_ARCHITECTURE_ARM;
  return PROCESSOR_ARCHITECTURE_UNKNOWN;
}

constexpr WORD kBuildArchitecture =
#if defined(__x86_64__)
    PROCESSOR_ARCHITECTURE_AMD64;
#elif defined(__aarch64__)
    PROCESSOR_ARCHITECTURE_ARM64;
#elif defined(__i386__)
    PROCESSOR_ARCHITECTURE_INTEL;
#elif defined(__arm__)
    PROCESSOR_ARCHITECTURE_ARM;
#else
    PROCESSOR_ARCHITECTURE_UNKNOWN;
#endif

void FillSystemInfo(SYSTEM_INFO* info, WORD architecture) {
  std::memset(info, 0, sizeof *info);
  const long page = sysconf(_SC_PAGESIZE);
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  // sysconf returns -1 on failure, which then counts as one processor.
  const DWORD processors = online > 0 ? static_cast<DWORD>(online) : 1;
  info->wProcessorArchitecture = architecture;
  info->dwPageSize = static_cast<DWORD>(page);
  info->dwAllocationGranularity = static_cast<DWORD>(page);
  info->lpMinimumApplicationAddress = reinterpret_cast<LPVOID>(std::uintptr_t{0x10000});
  // With 64-bit pointers and 4096-byte pages this is 0x7FFFFFFFEFFF.
  info->lpMaximumApplicationAddress =
      reinterpret_cast<LPVOID>((std::uintptr_t{1} << (sizeof(void*) == 8 ? 47 : 31)) - page - 1);
  info->dwNumberOfProcessors = processors;
  // Shifting by the full width of the type is undefined, so that many processors or more get all
  // bits set; 4 processors give 0xF.
  info->dwActiveProcessorMask =
      processors >= 8 * sizeof(DWORD_PTR) ? ~DWORD_PTR{0} : (DWORD_PTR{1} << processors) - 1;
  info->dwProcessorType = architecture == PROCESSOR_ARCHITECTURE_AMD64 ? PROCESSOR_AMD_X8664 : 0;
}

}  // namespace

BOOL GetVersionExA(OSVERSIONINFOA* info) { return FillVersion<OSVERSIONINFOA, OSVERSIONINFOEXA>(info); }
BOOL GetVersionExW(OSVERSIONINFOW* info) { return FillVersion<OSVERSIONINFOW, OSVERSIONINFOEXW>(info); }

void GetSystemInfo(SYSTEM_INFO* info) {
  if (info) FillSystemInfo(info, kBuildArchitecture);
}

void GetNativeSystemInfo(SYSTEM_INFO* info) {
  if (!info) return;
  utsname u;
  // If uname fails, the architecture of the build stands in.
  FillSystemInfo(info, uname(&u) == 0 ? ArchitectureOf(u.machine) : kBuildArchitecture);
}
