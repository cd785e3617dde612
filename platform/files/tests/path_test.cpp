// MapPath: Windows paths mapped under the root, in the narrow and the wide form.
#include "platform/files/path.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/files/root.h"

namespace {

// Runs MapPath over a table of paths and compares the resulting strings; the tests open nothing,
// so the paths need not exist. Expand puts the real root into each expected value at run time. An
// empty expected value means that the path is refused.
struct PathCase {
  const char* input;
  const char* expected;  // "@" stands for the platform root
};

std::string Expand(const char* text) {
  std::string out = text;
  // Only a leading "@" is replaced: with a root of /r, "@/Temp/x" becomes "/r/Temp/x".
  if (!out.empty() && out[0] == '@') out = platform::RootFolder() + out.substr(1);
  return out;
}

TEST(MapPath, MapsWindowsPathsUnderTheRoot) {
  // Temp and ProgramData lie directly under the root in any case of letters, other drive paths
  // under drives/<letter>. ".." stops at the drive: in C:\Temp\..\..\..\etc\passwd the first step
  // drops Temp and the other two do nothing, which leaves drives/c/etc/passwd. Relative paths keep
  // their "..".
  const PathCase cases[] = {
      {"C:\\Temp\\x", "@/Temp/x"},
      {"C:\\Temp\\DebugDump.log", "@/Temp/DebugDump.log"},
      {"c:/temp/a/b.txt", "@/Temp/a/b.txt"},
      {"C:\\TEMP\\", "@/Temp/"},
      {"C:\\Temp", "@/Temp"},
      {"C:\\ProgramData\\Quorin\\Logs\\", "@/ProgramData/Quorin/Logs/"},
      {"C:\\programdata\\Quorin\\Logs\\Api.log", "@/ProgramData/Quorin/Logs/Api.log"},
      {"C:\\Program Files\\Quorin\\a.dll", "@/drives/c/Program Files/Quorin/a.dll"},
      {"D:\\Temp\\x", "@/drives/d/Temp/x"},
      {"C:\\", "@/drives/c/"},
      {"\\Temp\\x", "@/Temp/x"},
      {"C:\\Temp\\.\\a\\..\\b", "@/Temp/b"},
      {"C:\\Temp\\..\\..\\..\\etc\\passwd", "@/drives/c/etc/passwd"},
      {"C:\\Temp\\\\double", "@/Temp/double"},
      {"Arm 1.profile", "Arm 1.profile"},
      {"sub\\dir\\file.txt", "sub/dir/file.txt"},
      {"..\\up", "../up"},
      {"/tmp/plain/path", "/tmp/plain/path"},
      {"/tmp/mixed\\sep", "/tmp/mixed/sep"},
      {"\\\\server\\share\\x", ""},
      {"//server/share/x", ""},
      {"\\\\?\\C:\\Temp\\x", ""},
      {"C:relative", ""},
      {"C:", ""},
      {"", ""},
  };
  for (const PathCase& c : cases) {
    EXPECT_EQ(platform::MapPath(std::string_view(c.input)), Expand(c.expected)) << c.input;
  }
}

TEST(MapPath, WideFormMapsTheSame) {
  // U+00E9 becomes the two UTF-8 bytes C3 A9.
  EXPECT_EQ(platform::MapPath(std::u16string_view(u"C:\\Temp\\\u00e9t\u00e9.log")),
            platform::RootFolder() + "/Temp/\xc3\xa9t\xc3\xa9.log");
  EXPECT_EQ(platform::MapPath(std::u16string_view(u"\\\\srv\\x")), "");
}

}  // namespace
