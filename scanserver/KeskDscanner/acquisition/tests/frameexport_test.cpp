// Frame export files: the bitmap layout, three-digit names, the export list's bound, and a
// link planted at a file's path refused.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "framework/filers/mregistryfiler.h"
#include "scanserver/KeskDscanner/acquisition/mframeexport.h"
#include "scanserver/KeskDscanner/acquisition/tests/support/driverlog.h"
#include "scanserver/KeskDscanner/acquisition/tests/support/laserimage.h"

namespace {

// Reads n bytes with the lowest first, starting from the highest: the bytes 0x42 and 0x4D give
// 0x4D42, which is 19778, the bitmap signature "BM".
ULONG Le(const std::vector<BYTE>& b, int at, int n) {
  ULONG v = 0;
  for (int i = n - 1; i >= 0; --i) v = v << 8 | b[at + i];
  return v;
}

TEST(FrameExport, BitmapLayout) {
  MImage image;
  image.SetFormat(5, 3, 0, false, false);
  // Each pixel has its own value, 10 to 24, so a misplaced row or byte shows.
  for (int i = 0; i < 15; ++i) image.GetPixels()[i] = static_cast<BYTE>(10 + i);
  const std::vector<BYTE> b = MFrameExport::Bitmap(image);
  const ULONG rowBytes = 8;  // 5 bytes padded to 8
  // The pixels start after 14 bytes of file header, 40 of info header and 256 palette entries of 4
  // bytes: 1078. Three padded rows add 24.
  ASSERT_EQ(b.size(), 1078u + 3 * rowBytes);
  EXPECT_EQ(Le(b, 0, 2), 19778u);
  EXPECT_EQ(Le(b, 2, 4), 14 + 40 + 1024 + 3 * rowBytes);
  EXPECT_EQ(Le(b, 10, 4), 1078u);
  EXPECT_EQ(Le(b, 14, 4), 40u);
  EXPECT_EQ(Le(b, 18, 4), 5u);
  EXPECT_EQ(Le(b, 22, 4), 3u);
  EXPECT_EQ(Le(b, 26, 2), 1u);
  EXPECT_EQ(Le(b, 28, 2), 8u);
  EXPECT_EQ(Le(b, 34, 4), 3 * rowBytes);
  EXPECT_EQ(Le(b, 46, 4), 256u);
  // Palette entry 200 is grey: blue, green and red are all 0xC8 and the fourth byte is zero.
  EXPECT_EQ(Le(b, 54 + 4 * 200, 4), 0x00C8C8C8u);
  // Rows in memory order, first row first, zero padded.
  EXPECT_EQ(b[1078], 10);
  EXPECT_EQ(b[1078 + 4], 14);
  EXPECT_EQ(b[1078 + 5], 0);
  // The second row starts after the padding, at offset 1086, with pixel 5, whose value is 15.
  EXPECT_EQ(b[1078 + rowBytes], 15);
}

TEST(FrameExport, FilesAndLinks) {
  // QUORIN_ROOT must be set, as a std::string cannot be built from a null pointer.
  const std::string folder = std::string(std::getenv("QUORIN_ROOT")) + "/frames";
  mkdir(folder.c_str(), 0700);
  {
    IOutFilerTaggedRegistry registry(_T("CloudExport"));
    registry.SetRootKey(1);
    registry.WriteString(_T("TemplateDir"), MString(folder.c_str()));
  }
  const std::string victim = std::string(std::getenv("QUORIN_ROOT")) + "/victim";
  { std::ofstream(victim) << "keep"; }
  // Creating the link fails if the path already exists, so the test needs a root without files
  // from an earlier run.
  ASSERT_EQ(symlink(victim.c_str(), (folder + "/image (007).bmp").c_str()), 0);
  MFrameExport& exporter = MFrameExport::Get();
  // One number needs padding to three digits, 007; the other is longer and keeps its four.
  for (LONG n : {7, 1234}) {
    MScanImage image = laserimage::FromColumn(std::vector<int>(6, 50), 4);
    image.ImageNumber = n;
    exporter.Add(image);
  }
  exporter.WriteFiles();
  struct stat st {};
  EXPECT_EQ(stat((folder + "/image (007).simg").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(stat((folder + "/EALP (1234).txt").c_str(), &st), 0);
  EXPECT_EQ(stat((folder + "/image (1234).bmp").c_str(), &st), 0);
  // The bitmap of frame 7 must not have been written through the link. Only that file fails: the
  // frame's other two files are still written.
  std::ifstream in(victim);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), "keep");
  EXPECT_GE(driverlog::Count("SaveBitmap(sName, image) is NULL"), 1);
  // The unpadded name must not exist.
  std::ifstream ealp(folder + "/EALP (7).txt");
  std::ifstream ealp7(folder + "/EALP (007).txt");
  EXPECT_FALSE(ealp.good());
  const std::string text((std::istreambuf_iterator<char>(ealp7)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text.substr(0, 9), "Long: 4\r\n");
}

TEST(FrameExport, KeepsTheMostRecent801) {
  MFrameExport& exporter = MFrameExport::Get();
  MScanImage image = laserimage::FromColumn(std::vector<int>(2, 1), 2);
  for (int i = 0; i < 900; ++i) exporter.Add(image);
  // After 900 additions the oldest 99 are gone. The exporter is shared by the tests, but the bound
  // makes this count independent of what it held before.
  EXPECT_EQ(exporter.GetCount(), 801);
  {
    IOutFilerTaggedRegistry registry(_T("CloudExport"));
    registry.SetRootKey(1);
    registry.WriteString(_T("TemplateDir"), _T("C:\\Temp\\NoSuchFolder"));
  }
  exporter.WriteFiles();  // a missing folder: skipped
  // The list is emptied even though nothing could be written.
  EXPECT_EQ(exporter.GetCount(), 0);
}

}  // namespace
