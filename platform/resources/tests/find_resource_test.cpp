// Purpose: bitmaps, icons, PNG and wave data and dialog templates are found by id and type in
// the module that holds them, a resource data file included, with the bytes of their files.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "platform/resources/dialog_template.h"
#include "platform/resources/find_resource.h"
#include "platform/resources/module.h"
#include "platform/resources/tests/support.h"
#include "platform/time/last_error.h"
#include "platform/types/winerror.h"

using resources_test::SatellitePath;

namespace {

// Checks resource lookup by comparing what the module functions return with the source files on
// disk. FileBytes reads the expected content from the test data directory, while Bytes takes a
// found resource through LoadResource, LockResource and SizeofResource. The tests cover numbered
// and named types, both character forms, the error code of each kind of miss, a decoded dialog
// template and a satellite opened as data. A file that cannot be opened reads as an empty string,
// so the first test asserts that the expected bytes are not empty.
std::string FileBytes(const std::string& name) {
  std::ifstream in(std::string(TEST_DATA_DIR) + "/" + name, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The length comes from SizeofResource, not from a terminator, because image and wave bytes may
// contain zeros. The marker text makes a failed load show up as a mismatch instead of building a
// string from null.
std::string Bytes(HMODULE module, HRSRC resource) {
  HGLOBAL data = LoadResource(module, resource);
  if (!data) return "(no data)";
  return std::string(static_cast<const char*>(LockResource(data)), SizeofResource(module, resource));
}

}  // namespace

TEST(FindResource, EachKindGivesTheBytesOfItsFile) {
  struct Case {
    UINT id;
    const char* type;  // null: numbered
    // Read only when `type` is null; the named cases leave it at 0.
    ULONG_PTR typeId;
    const char* file;
  };
  const Case cases[] = {
      {130, nullptr, 2, "two_pixels.bmp"},
      {223, nullptr, 14, "red_pixel.ico"},
      {249, "PNG", 0, "blue_pixel.png"},
      {249, "png", 0, "blue_pixel.png"},  // type names without case
      {12, "WAVE", 0, "silence.wav"},
  };
  for (const Case& c : cases) {
    const std::string expected = FileBytes(c.file);
    ASSERT_FALSE(expected.empty()) << c.file;
    // MAKEINTRESOURCEA carries the number in the pointer value itself, so such a type must never
    // be dereferenced as text.
    LPCSTR type = c.type ? c.type : MAKEINTRESOURCEA(c.typeId);
    HRSRC narrow = FindResourceA(nullptr, MAKEINTRESOURCEA(c.id), type);
    ASSERT_NE(narrow, nullptr) << c.file;
    EXPECT_EQ(Bytes(nullptr, narrow), expected) << c.file;
    std::u16string wideType;
    // Widening one char at a time is enough because the type names are ASCII.
    if (c.type) wideType.assign(c.type, c.type + std::char_traits<char>::length(c.type));
    HRSRC wide = FindResourceW(nullptr, MAKEINTRESOURCEW(c.id),
                               c.type ? wideType.c_str() : MAKEINTRESOURCEW(c.typeId));
    // Both forms must return the same handle, which is stricter than equal bytes.
    EXPECT_EQ(wide, narrow) << c.file;
  }
}

TEST(FindResource, MissingResourcesSayWhatIsMissing) {
  struct Case {
    const char* what;
    HMODULE module;
    LPCSTR name;
    LPCSTR type;
    DWORD error;
  };
  // The type is judged before the id: "GIF" matches no resource at all and gives the type error,
  // while "PNG" exists under id 249, so asking for 130 gives the name error.
  const Case cases[] = {
      {"unknown id", nullptr, MAKEINTRESOURCEA(131), MAKEINTRESOURCEA(2), ERROR_RESOURCE_NAME_NOT_FOUND},
      {"unknown type", nullptr, MAKEINTRESOURCEA(130), "GIF", ERROR_RESOURCE_TYPE_NOT_FOUND},
      {"id of another type", nullptr, MAKEINTRESOURCEA(130), "PNG", ERROR_RESOURCE_NAME_NOT_FOUND},
      {"named resource", nullptr, "STEP", MAKEINTRESOURCEA(2), ERROR_RESOURCE_NAME_NOT_FOUND},
      {"no type", nullptr, MAKEINTRESOURCEA(130), nullptr, ERROR_RESOURCE_TYPE_NOT_FOUND},
      {"unknown module", reinterpret_cast<HMODULE>(0x1000), MAKEINTRESOURCEA(130),
       MAKEINTRESOURCEA(2), ERROR_INVALID_HANDLE},
  };
  for (const Case& c : cases) {
    // Clears the code left by the previous case, which could otherwise satisfy the check below.
    SetLastError(0);
    EXPECT_EQ(FindResourceA(c.module, c.name, c.type), nullptr) << c.what;
    EXPECT_EQ(GetLastError(), c.error) << c.what;
  }
  // A failed find can be passed straight on: null yields no data and size 0.
  EXPECT_EQ(LoadResource(nullptr, nullptr), nullptr);
  EXPECT_EQ(SizeofResource(nullptr, nullptr), 0u);
}

TEST(FindResource, ADialogTemplateKeepsTheScriptsControls) {
  HRSRC resource = FindResourceA(nullptr, MAKEINTRESOURCEA(203), MAKEINTRESOURCEA(5));
  ASSERT_NE(resource, nullptr);
  std::string error;
  // The decoder works on a copy of the raw bytes and reports a failure through `error`, which the
  // next assertion prints.
  const auto dialog = platform::resources::DecodeDialogTemplate(Bytes(nullptr, resource), error);
  ASSERT_TRUE(dialog) << error;
  EXPECT_EQ(dialog->caption, u"Probe settings");
  EXPECT_EQ(dialog->style, 0x80C80000u);
  EXPECT_EQ(dialog->fontSize, 8u);
  EXPECT_EQ(dialog->fontFace, u"MS Shell Dlg");
  EXPECT_EQ(dialog->rect.cx, 200u);
  EXPECT_EQ(dialog->rect.cy, 100u);
  // Must stop the test on a mismatch, since the lines below index up to item 3.
  ASSERT_EQ(dialog->items.size(), 4u);
  EXPECT_EQ(dialog->items[0].id, 1u);
  EXPECT_EQ(dialog->items[0].className, u"Button");
  EXPECT_EQ(dialog->items[0].text, u"OK");
  EXPECT_EQ(dialog->items[0].style, 0x50010001u);
  EXPECT_EQ(dialog->items[0].rect.x, 140u);
  EXPECT_EQ(dialog->items[0].rect.cy, 14u);
  EXPECT_EQ(dialog->items[2].id, 0xFFFFu);  // shared by the two labels
  EXPECT_EQ(dialog->items[3].className, u"{8856F961-340A-11D0-A96B-00C04FD705A2}");
  EXPECT_EQ(dialog->items[3].exStyle, 4u);
}

TEST(FindResource, AResourceDataFileHoldsItsOwnResources) {
  HMODULE satellite = LoadLibraryExA(SatellitePath("de-DE").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(satellite, nullptr);
  HRSRC png = FindResourceA(satellite, MAKEINTRESOURCEA(249), "PNG");
  ASSERT_NE(png, nullptr);
  EXPECT_EQ(Bytes(satellite, png), FileBytes("blue_pixel.png"));
  // The program has bitmap 130 but the satellite does not, so a hit here would mean that the
  // lookup left the given module.
  EXPECT_EQ(FindResourceA(satellite, MAKEINTRESOURCEA(130), MAKEINTRESOURCEA(2)), nullptr);
  // The type error, not the name error, shows that the satellite holds no bitmap of any id.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_TYPE_NOT_FOUND));
  FreeLibrary(satellite);
}
