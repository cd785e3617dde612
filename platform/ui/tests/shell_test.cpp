// Purpose: the shell, sound and locale pieces answer as the controls expect: file information
// with system image list indices, the configured drives, sounds that succeed only for wave
// files and beeps that take their time on the platform clock, and the user locale's number and
// date forms.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/files/root.h"
#include "platform/time/clock.h"
#include "platform/ui/shell.h"
#include "platform/ui/sound.h"
#include "platform/ui/user_locale.h"

namespace fs = std::filesystem;

namespace {

// The tests lay out real files and folders under the platform's root folder and then ask the shell
// and sound calls about them by drive path, so what is written to `Root() / "Temp"` is found at
// `C:\Temp`. Answers are checked through return values, filled buffers and, for sound, a log of
// events. The clock mode, wave device count and user locale are shared by the whole process, so a
// call sees what was set last before it.
void Write(const fs::path& path, const std::string& bytes) {
  // An output stream does not create folders, so they are made first; binary mode keeps the bytes
  // as given.
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

fs::path Root() { return fs::path(platform::RootFolder()); }

}  // namespace

TEST(Sound, OnlyWaveFilesPlayAndBeepsTakeTheirTime) {
  // On the manual clock the beeps' total can be compared exactly; on a running clock the time
  // between calls would be added to it.
  platform::SetManualClock(true);
  // The length is given because the text holds zero bytes: without it the string would end after
  // five bytes, before `WAVE`.
  Write(Root() / "Temp" / "CaptureOK.wav", std::string("RIFF\x24\0\0\0WAVEfmt ", 16));
  Write(Root() / "Temp" / "CaptureFailed.wav", "not a wave file");
  EXPECT_TRUE(PlaySoundA("C:\\Temp\\CaptureOK.wav", nullptr, SND_FILENAME | SND_ASYNC));
  EXPECT_FALSE(PlaySoundA("C:\\Temp\\CaptureFailed.wav", nullptr, SND_FILENAME | SND_ASYNC));
  // This test writes no such file, so a missing file is refused just as one with the wrong content
  // is.
  EXPECT_FALSE(PlaySoundW(u"C:\\Temp\\EndStop.wav", nullptr, SND_FILENAME | SND_ASYNC));
  EXPECT_TRUE(PlaySoundA(nullptr, nullptr, 0));
  const ULONGLONG start = GetTickCount64();
  for (int k = 0; k < 8; ++k) EXPECT_TRUE(Beep(2000, 25));
  EXPECT_TRUE(Beep(1000, 100));
  EXPECT_EQ(GetTickCount64() - start, 8u * 25 + 100);
  const auto log = platform::ui::SoundLog();
  // Three named sounds and nine beeps make 12; the call with a null name leaves no entry. The
  // beeps therefore start at index 3 and the last one, at 1000 Hz, is index 11.
  ASSERT_EQ(log.size(), 12u);
  EXPECT_EQ(log[0].kind, platform::ui::SoundEvent::kPlayed);
  EXPECT_EQ(log[0].file, "C:\\Temp\\CaptureOK.wav");
  EXPECT_EQ(log[1].kind, platform::ui::SoundEvent::kRefused);
  EXPECT_EQ(log[2].kind, platform::ui::SoundEvent::kRefused);
  EXPECT_EQ(log[3].kind, platform::ui::SoundEvent::kBeep);
  // An event carries the time its sound starts, so the second beep comes one beep length after the
  // first.
  EXPECT_EQ(log[4].at - log[3].at, 25u);
  EXPECT_EQ(log[11].frequency, 1000u);
  EXPECT_EQ(waveOutGetNumDevs(), 1u);
  platform::ui::SetWaveOutDeviceCount(0);
  EXPECT_EQ(waveOutGetNumDevs(), 0u);
}

TEST(Shell, FileInformationGivesSystemImageIndices) {
  fs::create_directories(Root() / "ProgramData" / "Quorin" / "Arvo");
  Write(Root() / "ProgramData" / "Quorin" / "probe.prb", "x");
  struct Case {
    const char* path;
    UINT flags;
    // Compared with the whole return value: the image list handle when an icon index is asked for,
    // TRUE when only the name is.
    DWORD_PTR expected;  // 0: fails
    int image;
    const char* name;
  };
  SHFILEINFOA info{};
  // The handle got for the drive root is what later rows expect too: one list serves every kind of
  // path, and only the index in it differs.
  const DWORD_PTR small = SHGetFileInfoA("C:\\", 0, &info, sizeof info, SHGFI_SYSICONINDEX | SHGFI_SMALLICON);
  ASSERT_NE(small, 0u);
  EXPECT_EQ(ImageList_GetImageCount(reinterpret_cast<HIMAGELIST>(small)), 4);
  int cx = 0, cy = 0;
  ImageList_GetIconSize(reinterpret_cast<HIMAGELIST>(small), &cx, &cy);
  EXPECT_EQ(cx, 16);
  const Case cases[] = {
      {"C:\\ProgramData\\Quorin\\Arvo", SHGFI_SYSICONINDEX | SHGFI_SMALLICON, small, platform::ui::kShellFolderImage, "Arvo"},
      {"C:\\ProgramData\\Quorin\\Arvo\\", SHGFI_SYSICONINDEX | SHGFI_SMALLICON | SHGFI_OPENICON, small,
       platform::ui::kShellOpenFolderImage, "Arvo"},
      {"C:\\ProgramData\\Quorin\\probe.prb", SHGFI_SYSICONINDEX | SHGFI_SMALLICON, small, platform::ui::kShellFileImage,
       "probe.prb"},
      {"C:\\ProgramData\\Quorin\\probe.prb\\", SHGFI_SYSICONINDEX | SHGFI_SMALLICON, small, platform::ui::kShellFileImage,
       "probe.prb"},
      {"D:\\", SHGFI_SYSICONINDEX | SHGFI_SMALLICON, small, platform::ui::kShellDriveImage, "D:"},
      {"C:\\ProgramData\\Quorin\\missing", SHGFI_SYSICONINDEX | SHGFI_SMALLICON, 0, 0, ""},
      {"C:\\ProgramData\\Quorin\\probe.prb", SHGFI_DISPLAYNAME, TRUE, platform::ui::kShellFileImage, "probe.prb"},
  };
  for (const Case& c : cases) {
    // Cleared so that values left by the row before cannot satisfy this one.
    info = SHFILEINFOA{};
    EXPECT_EQ(SHGetFileInfoA(c.path, 0, &info, sizeof info, c.flags), c.expected) << c.path;
    if (!c.expected) continue;
    EXPECT_EQ(info.iIcon, c.image) << c.path;
    EXPECT_STREQ(info.szDisplayName, c.name) << c.path;
  }
  // The attributes given stand for a path that need not exist.
  EXPECT_NE(SHGetFileInfoA("C:\\nowhere", FILE_ATTRIBUTE_DIRECTORY_FOR_SHELL, &info, sizeof info,
                           SHGFI_USEFILEATTRIBUTES | SHGFI_SYSICONINDEX),
            0u);
  EXPECT_EQ(info.iIcon, platform::ui::kShellFolderImage);
}

TEST(Shell, TheLogicalDrivesAreCAndTheConfiguredOnes) {
  char buffer[128];
  // `C:\` and its null make 4; the null that closes the list is not counted.
  EXPECT_EQ(GetLogicalDriveStringsA(sizeof buffer, buffer), 4u);
  EXPECT_EQ(std::string(buffer, 5), std::string("C:\\\0\0", 5));
  // Made in the order e, d, yet listed as D, E in capitals.
  fs::create_directories(Root() / "drives" / "e");
  fs::create_directories(Root() / "drives" / "d");
  // Three entries of 4 characters each; the folders just made are seen by the next call.
  EXPECT_EQ(GetLogicalDriveStringsA(sizeof buffer, buffer), 12u);
  EXPECT_EQ(std::string(buffer, 13), std::string("C:\\\0D:\\\0E:\\\0\0", 13));
  // A buffer that is too small gets 12 + 1, with the closing null counted, so a result above the
  // size passed means failure.
  EXPECT_EQ(GetLogicalDriveStringsA(5, buffer), 13u);  // the size needed
  char16_t wide[16];
  EXPECT_EQ(GetLogicalDriveStringsW(16, wide), 12u);
  EXPECT_EQ(wide[4], u'D');
}

TEST(UserLocale, NumbersAndDatesFollowTheUserLocale) {
  struct Case {
    const char* locale;
    const char* decimal;
    const char* date;
  };
  // The third field is the day of the week, so this is Thursday, 3 December; a one-digit day shows
  // which locales pad with a zero.
  const SYSTEMTIME day{2026, 12, 4, 3, 0, 0, 0, 0};
  const Case cases[] = {{"en-US", ".", "12/3/2026"}, {"de-DE", ",", "03.12.2026"}, {"fr-FR", ",", "03/12/2026"}};
  for (const Case& c : cases) {
    ASSERT_TRUE(platform::ui::SetUserLocale(c.locale)) << c.locale;
    char text[32];
    // The count is the separator and its null.
    EXPECT_EQ(GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, text, sizeof text), 2) << c.locale;
    EXPECT_STREQ(text, c.decimal);
    EXPECT_GT(GetDateFormatA(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &day, nullptr, text, sizeof text), 0);
    EXPECT_STREQ(text, c.date) << c.locale;
  }
  char16_t wide[32];
  // The picture decides the form, whatever locale the loop left set; quoted parts are copied as
  // they stand. Ten characters and the null make 11.
  EXPECT_EQ(GetDateFormatW(LOCALE_USER_DEFAULT, 0, &day, u"yyyy'-'MM'-'dd", wide, 32), 11);
  EXPECT_EQ(std::u16string(wide), u"2026-12-03");
  char small[4];
  // A text that does not fit gives 0, not a shortened date.
  EXPECT_EQ(GetDateFormatA(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &day, nullptr, small, sizeof small), 0);
  // With no buffer the call returns the size needed. The loop ended on fr-FR, so `03/12/2026` and
  // its null make 11; en-US would need 10.
  EXPECT_EQ(GetDateFormatA(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &day, nullptr, nullptr, 0), 11);
  const SYSTEMTIME impossible{2026, 13, 0, 40, 0, 0, 0, 0};
  EXPECT_EQ(GetDateFormatA(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &impossible, nullptr, small, sizeof small), 0);
  EXPECT_FALSE(platform::ui::SetUserLocale("xx-YY"));
}
