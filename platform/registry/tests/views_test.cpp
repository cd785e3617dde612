// The 32-bit view: redirection of HKLM\Software and of the class keys, HKCR over
// HKLM\Software\Classes, and the per-source default view.
#include <gtest/gtest.h>

#include "platform/registry/registry.h"
#include "view32_module.h"

namespace {

// Returns 0 for a missing key or value as well as for a stored 0. The tests therefore write other
// numbers and take 0 to mean absent.
DWORD ReadDword(HKEY root, const char16_t* path, const char16_t* name, REGSAM view) {
  HKEY key = nullptr;
  // The view travels as a flag among the access rights. With 0 the default view of this source
  // file applies.
  if (RegOpenKeyExW(root, path, 0, KEY_READ | view, &key) != ERROR_SUCCESS) return 0;
  DWORD value = 0, size = 4;
  LONG rc = RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size);
  RegCloseKey(key);
  return rc == ERROR_SUCCESS ? value : 0;
}

// Creates the missing keys of the path in the given view and returns the first error.
LONG WriteDword(HKEY root, const char16_t* path, const char16_t* name, DWORD value, REGSAM view) {
  HKEY key = nullptr;
  LONG rc = RegCreateKeyExW(root, path, 0, nullptr, 0, KEY_ALL_ACCESS | view, nullptr, &key, nullptr);
  if (rc != ERROR_SUCCESS) return rc;
  rc = RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<BYTE*>(&value), 4);
  RegCloseKey(key);
  return rc;
}

TEST(RegistryViews, ThirtyTwoBitSoftwareIsTheWow6432NodeOfTheSixtyFourBitView) {
  ASSERT_EQ(view32::SetDword(HKEY_LOCAL_MACHINE, u"Software\\Quorin\\API\\Logging", u"Severity", 2),
            ERROR_SUCCESS);
  // The value written by the 32-bit module appears below Wow6432Node in this file's view, while
  // the plain path stays empty. The flag KEY_WOW64_32KEY reaches it just as the module's default
  // view does.
  EXPECT_EQ(ReadDword(HKEY_LOCAL_MACHINE, u"Software\\Wow6432Node\\Quorin\\API\\Logging", u"Severity", 0), 2u);
  EXPECT_EQ(ReadDword(HKEY_LOCAL_MACHINE, u"Software\\Quorin\\API\\Logging", u"Severity", 0), 0u);
  EXPECT_EQ(ReadDword(HKEY_LOCAL_MACHINE, u"Software\\Quorin\\API\\Logging", u"Severity", KEY_WOW64_32KEY), 2u);

  // Written through the explicit path, read by the 32-bit module.
  ASSERT_EQ(WriteDword(HKEY_LOCAL_MACHINE, u"SOFTWARE\\WOW6432NODE\\Quorin\\API\\Sounds", u"On", 1, 0),
            ERROR_SUCCESS);
  DWORD value = 0;
  EXPECT_EQ(view32::GetDword(HKEY_LOCAL_MACHINE, u"Software\\Quorin\\API\\Sounds", u"On", &value), ERROR_SUCCESS);
  EXPECT_EQ(value, 1u);
  // An explicit Wow6432Node path in the 32-bit view is not redirected twice.
  EXPECT_EQ(ReadDword(HKEY_LOCAL_MACHINE, u"Software\\Wow6432Node\\Quorin\\API\\Sounds", u"On", KEY_WOW64_32KEY), 1u);
}

TEST(RegistryViews, EachViewKeepsItsOwnKeyOfTheSameName) {
  // Both writes use the same path and name. If the views shared the key, the second would
  // overwrite the 64 and the first read below would fail.
  ASSERT_EQ(WriteDword(HKEY_LOCAL_MACHINE, u"Software\\Quorin\\API\\Components", u"n", 64, KEY_WOW64_64KEY), ERROR_SUCCESS);
  ASSERT_EQ(WriteDword(HKEY_LOCAL_MACHINE, u"Software\\Quorin\\API\\Components", u"n", 32, KEY_WOW64_32KEY), ERROR_SUCCESS);
  EXPECT_EQ(ReadDword(HKEY_LOCAL_MACHINE, u"Software\\Quorin\\API\\Components", u"n", KEY_WOW64_64KEY), 64u);
  EXPECT_EQ(ReadDword(HKEY_LOCAL_MACHINE, u"Software\\Quorin\\API\\Components", u"n", KEY_WOW64_32KEY), 32u);
}

TEST(RegistryViews, RedirectionHappensWhereTheCallNamesTheKey) {
  // The filer's way: open Software, then create the brand key below it.
  HKEY software = nullptr;
  // Makes sure that the Software key exists, because the open below does not create it.
  ASSERT_EQ(WriteDword(HKEY_LOCAL_MACHINE, u"Software", u"s", 1, 0), ERROR_SUCCESS);
  // KEY_CREATE_SUB_KEY is needed because a key is created through this handle next. The 32-bit
  // flag makes the handle stand for Wow6432Node.
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software", 0, KEY_READ | KEY_CREATE_SUB_KEY | KEY_WOW64_32KEY,
                          &software),
            ERROR_SUCCESS);
  // The flag is given again, but the call names just "Quorin" below a handle that is already
  // redirected, so a second Wow6432Node is not inserted.
  ASSERT_EQ(WriteDword(software, u"Quorin", u"x", 7, KEY_WOW64_32KEY), ERROR_SUCCESS);
  EXPECT_EQ(ReadDword(HKEY_LOCAL_MACHINE, u"Software\\Wow6432Node\\Quorin", u"x", 0), 7u);
  // A handle stands for its key: what is below it is not redirected again.
  HKEY quorin64 = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Quorin", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &quorin64, nullptr),
            ERROR_SUCCESS);
  // The handle was opened in the 64-bit view, and the 32-bit flag cannot move it: "Sub" lands
  // below the plain path.
  ASSERT_EQ(WriteDword(quorin64, u"Sub", u"y", 9, KEY_WOW64_32KEY), ERROR_SUCCESS);
  EXPECT_EQ(ReadDword(HKEY_LOCAL_MACHINE, u"Software\\Quorin\\Sub", u"y", 0), 9u);
  RegCloseKey(quorin64);
  RegCloseKey(software);
}

TEST(RegistryViews, ClassesRootIsLocalMachineSoftwareClassesWithRedirectedClassIds) {
  const char16_t* clsid = u"CLSID\\{5858D28D-0000-0000-0000-000000000001}\\InprocServer32";
  // The same class path is written once from each view under different value names, so each read
  // below shows which key was reached.
  ASSERT_EQ(WriteDword(HKEY_CLASSES_ROOT, clsid, u"v64", 1, 0), ERROR_SUCCESS);
  ASSERT_EQ(view32::SetDword(HKEY_CLASSES_ROOT, clsid, u"v32", 2), ERROR_SUCCESS);
  ASSERT_EQ(view32::SetDword(HKEY_CLASSES_ROOT, u"Quorin.Api\\CurVer", u"shared", 3), ERROR_SUCCESS);

  EXPECT_EQ(ReadDword(HKEY_LOCAL_MACHINE,
                      u"Software\\Classes\\CLSID\\{5858D28D-0000-0000-0000-000000000001}\\InprocServer32",
                      u"v64", 0),
            1u);
  // In the classes tree Wow6432Node sits directly above CLSID, below Classes and not below
  // Software.
  EXPECT_EQ(ReadDword(HKEY_LOCAL_MACHINE,
                      u"Software\\Classes\\Wow6432Node\\CLSID\\{5858D28D-0000-0000-0000-000000000001}\\InprocServer32",
                      u"v32", 0),
            2u);
  // The 64-bit view can name the redirected class key through HKEY_CLASSES_ROOT too.
  EXPECT_EQ(ReadDword(HKEY_CLASSES_ROOT, u"Wow6432Node\\CLSID\\{5858D28D-0000-0000-0000-000000000001}\\InprocServer32",
                      u"v32", 0),
            2u);
  // ProgID keys are shared by both views.
  EXPECT_EQ(ReadDword(HKEY_LOCAL_MACHINE, u"Software\\Classes\\Quorin.Api\\CurVer", u"shared", 0), 3u);
  // Written by the 32-bit module and read here without a flag, through both roots, because this
  // part of the tree is not redirected.
  EXPECT_EQ(ReadDword(HKEY_CLASSES_ROOT, u"Quorin.Api\\CurVer", u"shared", 0), 3u);
}

TEST(RegistryViews, CurrentUserSoftwareIsNotRedirected) {
  // The path begins with Software just as in the tests on HKEY_LOCAL_MACHINE, so it is the root
  // key that makes the difference.
  ASSERT_EQ(view32::SetDword(HKEY_CURRENT_USER, u"Software\\Quorin\\Scanner Service", u"PlateWidth", 200),
            ERROR_SUCCESS);
  EXPECT_EQ(ReadDword(HKEY_CURRENT_USER, u"Software\\Quorin\\Scanner Service", u"PlateWidth", 0), 200u);
}

}  // namespace
