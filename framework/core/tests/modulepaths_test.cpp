// Where a module finds its log folder and the file of a registered COM server.
#include <gtest/gtest.h>

#include <string>

#include "framework/core/mcomserverpath.h"
#include "framework/core/mlogfolder.h"
#include "framework/core/tests/support/testtext.h"
#include "platform/files/shell_folders.h"
#include "platform/registry/registry.h"

namespace {

using testtext::Utf8;

// Writes COM server keys under HKEY_CLASSES_ROOT and checks what GetComServerPath reads back; the
// log folder is compared with the path the shell reports. The constants are the binary form of the
// class ids that the tests spell out in key names, so both must change together. The helpers close
// a key without deleting it, so it remains for later tests.
constexpr CLSID kServer = {0x4B2E97A4, 0xF16A, 0x4B4C,
                           {0xBC, 0x5C, 0xB2, 0x19, 0x3A, 0x6A, 0xB1, 0xEA}};
// The last eight bytes, 1 to 8, appear in the key text as 0102-030405060708.
constexpr CLSID kUnknown = {0x01234567, 0x89AB, 0xCDEF, {1, 2, 3, 4, 5, 6, 7, 8}};

// The empty value name addresses the key's default value. A failed ASSERT_EQ leaves only this
// helper, not the calling test.
void SetDefault(const char16_t* key, DWORD type, const void* data, DWORD size) {
  HKEY k = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, key, 0, nullptr, 0, KEY_WRITE, nullptr, &k,
                            nullptr),
            ERROR_SUCCESS);
  // EXPECT_EQ rather than ASSERT_EQ, so that the key is closed after a failure too.
  EXPECT_EQ(RegSetValueExW(k, u"", 0, type, static_cast<const BYTE*>(data), size), ERROR_SUCCESS);
  RegCloseKey(k);
}

// The registry wants bytes including the terminator: two characters give (2 + 1) * 2 = 6.
void SetDefaultText(const char16_t* key, const std::u16string& text) {
  SetDefault(key, REG_SZ, text.c_str(), static_cast<DWORD>((text.size() + 1) * 2));
}

TEST(GetLogFolder, CommonApplicationDataThenQuorinLogs) {
  TCHAR appData[MAX_PATH] = {};
  ASSERT_EQ(SHGetFolderPath(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, appData),
            S_OK);
  EXPECT_EQ(Utf8(GetLogFolder()), testtext::U8(appData) + "\\Quorin\\Logs\\");
}

TEST(GetComServerPath, DefaultValueOfTheServerKey) {
  const char16_t* clsid = u"CLSID\\{4B2E97A4-F16A-4B4C-BC5C-B2193A6AB1EA}";
  SetDefaultText((std::u16string(clsid) + u"\\LocalServer32").c_str(),
                 u"C:\\Program Files\\FARO\\FaroArm.exe /automation");
  MString path(_T("unchanged"));
  // Registered as a local server only.
  EXPECT_FALSE(GetComServerPath(kServer, true, path));
  EXPECT_EQ(Utf8(path), "unchanged");
  ASSERT_TRUE(GetComServerPath(kServer, false, path));
  // The stored command line comes back whole, with its argument.
  EXPECT_EQ(Utf8(path), "C:\\Program Files\\FARO\\FaroArm.exe /automation");

  // A value longer than any first guess is read whole.
  const std::u16string longPath(3000, u'p');
  SetDefaultText((std::u16string(clsid) + u"\\InprocServer32").c_str(), longPath);
  ASSERT_TRUE(GetComServerPath(kServer, true, path));
  EXPECT_EQ(path.GetLength(), 3000);

  EXPECT_FALSE(GetComServerPath(kUnknown, false, path));
  // The failed lookup leaves the earlier 3000 characters in place.
  EXPECT_EQ(path.GetLength(), 3000);
}

TEST(GetComServerPath, DefaultValueThatIsNotAStringFails) {
  const DWORD one = 1;
  // The type must be checked as well as the key's presence, or these four bytes would be taken for
  // characters.
  SetDefault(u"CLSID\\{01234567-89AB-CDEF-0102-030405060708}\\LocalServer32", REG_DWORD, &one, 4);
  MString path;
  EXPECT_FALSE(GetComServerPath(kUnknown, false, path));
  EXPECT_EQ(path.GetLength(), 0);
}

}  // namespace
