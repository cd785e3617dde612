// System information: the architecture, the processor count and the kernel's version.
#include <gtest/gtest.h>

#include <sys/utsname.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/resources/sysinfo.h"
#include "platform/time/last_error.h"
#include "platform/types/winerror.h"

TEST(SystemInfo, ArchitectureAndProcessorCount) {
  utsname u;
  ASSERT_EQ(uname(&u), 0);
  const std::string machine = u.machine;
  SYSTEM_INFO native{}, own{};
  GetNativeSystemInfo(&native);
  GetSystemInfo(&own);
  // The native answer is held against the machine the kernel reports, the other call's answer
  // against what this test was compiled for.
  if (machine == "x86_64") {
    EXPECT_EQ(native.wProcessorArchitecture, 9);
  } else if (machine == "aarch64") {
    EXPECT_EQ(native.wProcessorArchitecture, 12);
  }
#if defined(__x86_64__)
  EXPECT_EQ(own.wProcessorArchitecture, PROCESSOR_ARCHITECTURE_AMD64);
#endif
  EXPECT_EQ(native.dwNumberOfProcessors, static_cast<DWORD>(sysconf(_SC_NPROCESSORS_ONLN)));
  EXPECT_EQ(own.dwNumberOfProcessors, native.dwNumberOfProcessors);
  EXPECT_EQ(native.dwPageSize, static_cast<DWORD>(sysconf(_SC_PAGESIZE)));
  EXPECT_LT(native.lpMinimumApplicationAddress, native.lpMaximumApplicationAddress);
}

TEST(SystemInfo, VersionFromTheKernel) {
  utsname u;
  ASSERT_EQ(uname(&u), 0);
  char* end = nullptr;
  // strtoul leaves end on the first character after the major number: a release of 6.8.0 gives 6,
  // end on the dot, and 8 from end + 1.
  const auto major = std::strtoul(u.release, &end, 10);
  const auto minor = std::strtoul(end + 1, nullptr, 10);

  OSVERSIONINFOEXA ex{};
  ex.dwOSVersionInfoSize = sizeof ex;
  // Set to nonzero so that the zero expected below shows that the call wrote the field.
  ex.wServicePackMajor = 7;
  ASSERT_TRUE(GetVersionExA(&ex));  // the extended form passes as the plain one
  EXPECT_EQ(ex.dwMajorVersion, major);
  EXPECT_EQ(ex.dwMinorVersion, minor);
  EXPECT_EQ(ex.dwPlatformId, VER_PLATFORM_WIN32_NT);
  EXPECT_EQ(ex.wServicePackMajor, 0);
  EXPECT_EQ(ex.wServicePackMinor, 0);
  EXPECT_STREQ(ex.szCSDVersion, "");

  OSVERSIONINFOW plain{};
  plain.dwOSVersionInfoSize = sizeof plain;
  ASSERT_TRUE(GetVersionEx(&plain));
  EXPECT_EQ(plain.dwMajorVersion, major);

  OSVERSIONINFOA wrong{};
  // Announces the wide structure's 276 bytes for the narrow one of 148. The call goes by this
  // member, so a size that fits no narrow form is refused.
  wrong.dwOSVersionInfoSize = sizeof(OSVERSIONINFOW);
  EXPECT_FALSE(GetVersionExA(&wrong));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  // Five 4-byte numbers, 128 characters and 8 closing bytes: 20 + 128 + 8 narrow, 20 + 256 + 8
  // wide.
  EXPECT_EQ(sizeof(OSVERSIONINFOEXA), 156u);
  EXPECT_EQ(sizeof(OSVERSIONINFOEXW), 284u);
}
