// FormatMessage: the system texts, unknown codes and languages, buffer handling and inserts.
#include <gtest/gtest.h>

#include <string>

#include "platform/resources/message.h"
#include "platform/time/last_error.h"
#include "platform/types/hresult.h"
#include "platform/types/winerror.h"

namespace {

// Exercises FormatMessage against the system message table. Text wraps the narrow call with these
// flags and returns an empty string on failure, so the tests compare plain strings and then read
// the last error. Further tests call the function directly for short buffers, allocated buffers,
// inserts and message sources other than the system.
constexpr DWORD kFlags = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;

// The string is built from the returned count, so a failed call, which returns 0, gives an empty
// string and never reads the uninitialised buffer.
std::string Text(DWORD code, DWORD language = LANG_USER_DEFAULT) {
  char buffer[512];
  const DWORD n = FormatMessageA(kFlags, nullptr, code, language, buffer, sizeof buffer, nullptr);
  return std::string(buffer, n);
}

}  // namespace

TEST(FormatMessage, SystemTextsEndInCrLf) {
  struct Case {
    DWORD code;
    const char* text;
  };
  // The rows cover every route to a text: plain Win32 codes, HRESULTs with their own entry, and
  // those such as E_INVALIDARG that are answered by the Win32 text of their low 16 bits.
  const Case cases[] = {
      {static_cast<DWORD>(E_FAIL), "Unspecified error\r\n"},
      {static_cast<DWORD>(E_OUTOFMEMORY),
       "Not enough memory resources are available to complete this operation.\r\n"},
      {static_cast<DWORD>(E_INVALIDARG), "The parameter is incorrect.\r\n"},
      {static_cast<DWORD>(E_ACCESSDENIED), "Access is denied.\r\n"},
      {static_cast<DWORD>(E_NOINTERFACE), "No such interface supported\r\n"},
      {static_cast<DWORD>(E_NOTIMPL), "Not implemented\r\n"},
      {static_cast<DWORD>(E_UNEXPECTED), "Catastrophic failure\r\n"},
      {static_cast<DWORD>(DISP_E_EXCEPTION), "Exception occurred.\r\n"},
      {static_cast<DWORD>(REGDB_E_CLASSNOTREG), "Class not registered\r\n"},
      {static_cast<DWORD>(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)),
       "The system cannot find the file specified.\r\n"},
      {ERROR_SUCCESS, "The operation completed successfully.\r\n"},
      {ERROR_ACCESS_DENIED, "Access is denied.\r\n"},
      {ERROR_INSUFFICIENT_BUFFER, "The data area passed to a system call is too small.\r\n"},
      {ERROR_MOD_NOT_FOUND, "The specified module could not be found.\r\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Text(c.code), c.text) << std::hex << c.code;
  }
  // Language 0 and US English must give the same text as the default used above.
  EXPECT_EQ(Text(static_cast<DWORD>(E_FAIL), 0), "Unspecified error\r\n");
  EXPECT_EQ(Text(static_cast<DWORD>(E_FAIL), MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US)),
            "Unspecified error\r\n");
}

TEST(FormatMessage, UnknownCodeAndLanguage) {
  SetLastError(0);
  EXPECT_EQ(Text(0x80040200u), "");  // an interface-specific code has no system text
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MR_MID_NOT_FOUND));
  // 12345 lies in the Win32 range but has no entry, so it fails in the same way as the unknown
  // HRESULT.
  EXPECT_EQ(Text(12345), "");
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MR_MID_NOT_FOUND));
  // The code is known, so only the language can cause this failure, and it has its own error code.
  EXPECT_EQ(Text(static_cast<DWORD>(E_FAIL), MAKELANGID(0x07, 0x01)), "");
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_LANG_NOT_FOUND));
}

TEST(FormatMessage, BufferHandling) {
  // The text needs 19 characters and a NUL; with room for 10 the call returns 0 instead of a
  // shortened text.
  char small[10];
  EXPECT_EQ(FormatMessageA(kFlags, nullptr, static_cast<DWORD>(E_FAIL), 0, small, sizeof small, nullptr), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));

  char* allocated = nullptr;
  // With FORMAT_MESSAGE_ALLOCATE_BUFFER the buffer argument is the address of a pointer that the
  // function fills, hence the cast. The count of 19 is 17 letters and the space plus CR LF,
  // without the NUL.
  const DWORD n = FormatMessageA(kFlags | FORMAT_MESSAGE_ALLOCATE_BUFFER, nullptr, static_cast<DWORD>(E_FAIL), 0,
                                 reinterpret_cast<LPSTR>(&allocated), 0, nullptr);
  ASSERT_EQ(n, 19u);
  ASSERT_NE(allocated, nullptr);
  EXPECT_STREQ(allocated, "Unspecified error\r\n");
  // The caller owns the allocated text and releases it with LocalFree, which returns null on
  // success.
  EXPECT_EQ(LocalFree(allocated), nullptr);

  char16_t* wide = nullptr;
  ASSERT_EQ(FormatMessageW(kFlags | FORMAT_MESSAGE_ALLOCATE_BUFFER, nullptr, static_cast<DWORD>(E_POINTER), 0,
                           reinterpret_cast<LPWSTR>(&wide), 0, nullptr),
            17u);
  EXPECT_EQ(std::u16string(wide), u"Invalid pointer\r\n");
  LocalFree(wide);
}

TEST(FormatMessage, InsertsNeedIgnoreInsertsAndOtherSourcesAreRefused) {
  char buffer[256];
  // This message contains %1 and %2. Without FORMAT_MESSAGE_IGNORE_INSERTS and with no arguments
  // there is nothing to fill them with, so the call is refused.
  EXPECT_EQ(FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, ERROR_MR_MID_NOT_FOUND, 0, buffer,
                           sizeof buffer, nullptr),
            0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_GT(Text(ERROR_MR_MID_NOT_FOUND).find("0x%1"), 0u);
  // The same flags work for a text without inserts, so it is the markers that cause the refusal
  // above.
  EXPECT_EQ(FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, static_cast<DWORD>(E_FAIL), 0, buffer,
                           sizeof buffer, nullptr),
            19u);
  // Only the system table is served as a source; a caller's own format string is an invalid
  // parameter.
  EXPECT_EQ(FormatMessageA(FORMAT_MESSAGE_FROM_STRING, "x", 0, 0, buffer, sizeof buffer, nullptr), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}
