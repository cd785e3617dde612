// The qualification file store: the newest stamp and the newest complete pair chosen, velocity
// pairing and invalid names.
#include "framework/qualification/mqualificationfilestore.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "framework/core/tests/support/testtext.h"
#include "platform/chars/utf.h"
#include "platform/files/find.h"
#include "platform/files/path.h"

namespace {

// Each test works on one real folder, the host path that MapPath gives for C:\Data, and on a store
// already told that folder and the identities L1 and S7. Names must therefore start with L1-S7-
// for this store to list them. The exact counts below need the folder to hold no results when a
// test begins.
class QualificationFileStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(platform::MapPath(std::u16string_view(u"C:\\Data")));
    store.SetFolder(MString(_T("C:\\Data")));
    store.SetLocaliserName(MString(_T("L1")));
    store.SetScannerName(MString(_T("S7")));
  }
  // The content is a single byte because the tests judge by the name. The temporary stream closes
  // at the end of the statement, so the file is on disk before the next Refresh. The folder must
  // exist already.
  static void Touch(const std::u16string& name) {
    std::ofstream(platform::MapPath(u"C:\\Data\\" + name)) << "x";
  }
  static void TouchAll(const std::vector<std::u16string>& names) {
    for (const auto& name : names) Touch(name);
  }

  MQualificationFileStore store;
};

TEST_F(QualificationFileStoreTest, EmptyOrMissingFolderGivesEmptyListsAndNoLatest) {
  MQualificationFileStore missing;
  missing.SetFolder(MString(_T("C:\\Nowhere")));
  // A missing folder counts as an empty one: Refresh still returns true, so its result does not
  // tell a caller whether the folder is there.
  EXPECT_TRUE(missing.Refresh());
  EXPECT_EQ(missing.GetQualificationFileCount(), 0);
  // Filled beforehand so that the test can see a failed lookup leave the caller's string alone.
  MString path(_T("unchanged"));
  EXPECT_FALSE(missing.GetLatestQualificationFile(path));
  EXPECT_TRUE(path == _T("unchanged"));

  EXPECT_TRUE(store.Refresh());
  EXPECT_EQ(store.GetVelocityFileCount(), 0);
  EXPECT_FALSE(store.GetLatestVelocityFile(path));
}

TEST_F(QualificationFileStoreTest, PicksTheNewestStampWhateverTheOrder) {
  // The .qlf names are made oldest first and the .svc names newest first, so a choice by order of
  // creation would go wrong for one of the two lists.
  TouchAll({u"L1-S7-201012312359.qlf", u"L1-S7-201103031405.qlf", u"L1-S7-201103031405.svc",
         u"L1-S7-201012312359.svc"});
  ASSERT_TRUE(store.Refresh());
  EXPECT_EQ(store.GetQualificationFileCount(), 2);
  EXPECT_EQ(store.GetVelocityFileCount(), 2);
  MString qlf, svc;
  ASSERT_TRUE(store.GetLatestQualificationFile(qlf));
  ASSERT_TRUE(store.GetLatestVelocityFile(svc));
  EXPECT_TRUE(qlf == _T("C:\\Data\\L1-S7-201103031405.qlf"));
  EXPECT_TRUE(svc == _T("C:\\Data\\L1-S7-201103031405.svc"));
  MTime time;
  ASSERT_TRUE(store.GetLatestQualificationTime(time));
  // The stamp is read as year, month, day, hour and minute: 201103031405 gives 2011, 3, 3, 14 and
  // 5. It carries no seconds, so the second is 0.
  EXPECT_EQ(time.year, 2011);
  EXPECT_EQ(time.month, 3);
  EXPECT_EQ(time.day, 3);
  EXPECT_EQ(time.hour, 14);
  EXPECT_EQ(time.minute, 5);
  EXPECT_EQ(time.second, 0);
}

TEST_F(QualificationFileStoreTest, PrefersTheNewestCompletePair) {
  // The newest qualification has lost its velocity file: both picks fall back to 1405.
  TouchAll({u"L1-S7-201103031405.qlf", u"L1-S7-201103031405.svc", u"L1-S7-201104011200.qlf"});
  ASSERT_TRUE(store.Refresh());
  MString qlf, svc;
  ASSERT_TRUE(store.GetLatestQualificationFile(qlf));
  ASSERT_TRUE(store.GetLatestVelocityFile(svc));
  // Taking the newest of each list by itself would give 201104011200 here and 201103031405 below,
  // two files that do not belong together.
  EXPECT_TRUE(qlf == _T("C:\\Data\\L1-S7-201103031405.qlf"));
  EXPECT_TRUE(svc == _T("C:\\Data\\L1-S7-201103031405.svc"));
}

TEST_F(QualificationFileStoreTest, WithoutAnyPairEachListGivesItsNewest) {
  // Two minutes apart: the velocity file belongs to no qualification listed.
  TouchAll({u"L1-S7-201103031405.qlf", u"L1-S7-201103031407.svc"});
  ASSERT_TRUE(store.Refresh());
  MString qlf, svc;
  ASSERT_TRUE(store.GetLatestQualificationFile(qlf));
  ASSERT_TRUE(store.GetLatestVelocityFile(svc));
  // Without a pair the two lookups are independent, so success of both does not promise that their
  // files belong together.
  EXPECT_TRUE(qlf == _T("C:\\Data\\L1-S7-201103031405.qlf"));
  EXPECT_TRUE(svc == _T("C:\\Data\\L1-S7-201103031407.svc"));
}

// A writer that reads the clock for each name stamps the velocity file the same minute as its
// qualification or the minute after: such a pair is a pair, and the newest pair is chosen.
TEST_F(QualificationFileStoreTest, AVelocityFileOfTheSameMinuteOrTheMinuteAfterIsThePairs) {
  // The minute after has to be reckoned by the calendar, not by adding one to the digits:
  // 201012312359 is followed by 201101010000, and 201202292359 by 201203010000. The 30th of
  // February is no date, so 201102302359 has no minute after and the older pair of 201101011200 is
  // chosen.
  const struct {
    const char* name;
    // Names without their L1-S7- part, which the loop puts in front.
    std::vector<std::u16string> files;
    std::u16string qlf, svc;  // the stamps chosen
  } rows[] = {
      {"across a minute boundary, over an older pair",
       {u"201101011200.qlf", u"201101011200.svc", u"201103031405.qlf", u"201103031406.svc"},
       u"201103031405", u"201103031406"},
      {"across the year's last minute",
       {u"201001011200.qlf", u"201001011200.svc", u"201012312359.qlf", u"201101010000.svc"},
       u"201012312359", u"201101010000"},
      {"across the last minute of February in a leap year",
       {u"201101011200.qlf", u"201101011200.svc", u"201202292359.qlf", u"201203010000.svc"},
       u"201202292359", u"201203010000"},
      {"the same minute before the minute after",
       {u"201103031405.qlf", u"201103031406.svc", u"201103031405.svc"}, u"201103031405",
       u"201103031405"},
      {"the newer qualification of the velocity file's minute",
       {u"201103031405.qlf", u"201103031406.qlf", u"201103031406.svc"}, u"201103031406",
       u"201103031406"},
      {"two minutes after is no pair",
       {u"201101011200.qlf", u"201101011200.svc", u"201103031405.qlf", u"201103031407.svc"},
       u"201101011200", u"201101011200"},
      {"a minute before is no pair",
       {u"201101011200.qlf", u"201101011200.svc", u"201103031405.qlf", u"201103031404.svc"},
       u"201101011200", u"201101011200"},
      {"no minute after an invalid date",
       {u"201101011200.qlf", u"201101011200.svc", u"201102302359.qlf", u"201103010000.svc"},
       u"201101011200", u"201101011200"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Every row needs an empty folder. The leap year pair of 2012, left in place, would be newer
    // than the 2011 files of the rows after it and win there.
    std::filesystem::remove_all(platform::MapPath(std::u16string_view(u"C:\\Data")));
    std::filesystem::create_directories(platform::MapPath(std::u16string_view(u"C:\\Data")));
    for (const std::u16string& file : row.files) Touch(u"L1-S7-" + file);
    // One store serves all rows, so Refresh has to replace the lists of the row before, not add to
    // them.
    ASSERT_TRUE(store.Refresh());
    MString qlf, svc;
    ASSERT_TRUE(store.GetLatestQualificationFile(qlf));
    ASSERT_TRUE(store.GetLatestVelocityFile(svc));
    // Compared as UTF-8 strings, which gtest prints as readable text when a row fails.
    EXPECT_EQ(platform::Utf16ToUtf8(static_cast<const TCHAR*>(qlf)), platform::Utf16ToUtf8(u"C:\\Data\\L1-S7-" + row.qlf + u".qlf"));
    EXPECT_EQ(platform::Utf16ToUtf8(static_cast<const TCHAR*>(svc)), platform::Utf16ToUtf8(u"C:\\Data\\L1-S7-" + row.svc + u".svc"));
    MTime time;
    ASSERT_TRUE(store.GetLatestQualificationTime(time));
    // The time is that of the qualification, not of the velocity file. In the first row the digits
    // from index 10 of 201103031405 are 05, so the minute must be 5 although the velocity file
    // says 6.
    EXPECT_EQ(time.minute, std::stoi(platform::Utf16ToUtf8(row.qlf.substr(10))));
  }
}

TEST_F(QualificationFileStoreTest, NamesWithoutAValidStampAreListedButNeverChosen) {
  TouchAll({u"L1-S7-latest.qlf", u"L1-S7-2011-03-03.qlf", u"L1-S70-201103031405.qlf"});
  ASSERT_TRUE(store.Refresh());
  EXPECT_EQ(store.GetQualificationFileCount(), 2);  // S70 does not match the pattern
  MString path;
  // Two files are listed and yet there is no latest one: a count above zero does not promise that
  // a lookup succeeds.
  EXPECT_FALSE(store.GetLatestQualificationFile(path));
  MTime time;
  EXPECT_FALSE(store.GetLatestQualificationTime(time));
}

TEST_F(QualificationFileStoreTest, FourteenDigitStampYieldsItsFirstTwelveAndTheFirstListedWins) {
  Touch(u"L1-S7-201103031405.qlf");
  ASSERT_TRUE(store.Refresh());
  MString first;
  ASSERT_TRUE(store.GetLatestQualificationFile(first));
  // Cut to twelve digits this stamp is 201103031405 as well. Its seconds, 30, do not make it
  // newer, so time alone cannot decide between the two files.
  Touch(u"L1-S7-20110303140530.qlf");
  ASSERT_TRUE(store.Refresh());
  EXPECT_EQ(store.GetQualificationFileCount(), 2);
  MString chosen;
  ASSERT_TRUE(store.GetLatestQualificationFile(chosen));
  // Equal times (both carry 1405): the one the folder lists first stays the choice. The
  // folder's order, read here through the platform's own listing:
  std::vector<std::string> listed;
  WIN32_FIND_DATAW entry;
  HANDLE search = FindFirstFileW(u"C:\\Data\\L1-S7-*.qlf", &entry);
  ASSERT_NE(search, INVALID_HANDLE_VALUE);
  // FindFirstFileW has already filled the entry with the first match, so the body must run once
  // before FindNextFileW is asked for another.
  do {
    listed.push_back(platform::Utf16ToUtf8(entry.cFileName));
  } while (FindNextFileW(search, &entry));
  FindClose(search);
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(testtext::Utf8(chosen), "C:\\Data\\" + listed[0]);
}

TEST_F(QualificationFileStoreTest, NewNamesOfOneStoreShareTheirStamp) {
  MString qlf, svc;
  // The two calls may fall on either side of a minute change, yet the stamps are expected to be
  // equal.
  ASSERT_TRUE(store.NewQualificationFileName(qlf));
  ASSERT_TRUE(store.NewVelocityFileName(svc));
  const MString prefix(_T("C:\\Data\\L1-S7-"));
  // Twelve digits of stamp and the four characters of ".qlf".
  ASSERT_EQ(qlf.GetLength(), prefix.GetLength() + 12 + 4);
  EXPECT_TRUE(qlf.Left(prefix.GetLength()) == prefix);
  // Dropping three characters removes the extension but keeps the dot, so everything in front of
  // it, stamp included, is compared.
  EXPECT_TRUE(qlf.Left(qlf.GetLength() - 3) == svc.Left(svc.GetLength() - 3));
  EXPECT_TRUE(svc.Right(4) == _T(".svc"));

  // What one store names, another finds as the newest pair.
  const MString name = qlf.Right(qlf.GetLength() - 8);
  // "C:\Data\" has 8 characters. They are cut off because Touch puts the folder in front itself.
  const MString velocity = svc.Right(svc.GetLength() - 8);
  Touch(std::u16string(static_cast<const TCHAR*>(name)));
  Touch(std::u16string(static_cast<const TCHAR*>(velocity)));
  ASSERT_TRUE(store.Refresh());
  MString latest;
  ASSERT_TRUE(store.GetLatestQualificationFile(latest));
  EXPECT_TRUE(latest == qlf);
}

TEST_F(QualificationFileStoreTest, IdentitiesCannotLeaveTheFolderOrWidenThePattern) {
  MQualificationFileStore hostile;
  hostile.SetFolder(MString(_T("C:\\Data")));
  // Separators and pattern characters each become an underscore, while dots stay. Here "..\..\etc"
  // turns into ".._.._etc", where the dots can no longer climb out of the folder. Below, "*?%s/x"
  // turns into "___s_x".
  hostile.SetLocaliserName(MString(_T("..\\..\\etc")));
  hostile.SetScannerName(MString(_T("*?%s/x")));
  MString path;
  ASSERT_TRUE(hostile.NewQualificationFileName(path));
  const MString expected(_T("C:\\Data\\.._.._etc-___s_x-"));
  EXPECT_TRUE(path.Left(expected.GetLength()) == expected);

  Touch(u"L1-S7-201103031405.qlf");
  // If the asterisks reached the search as they are, the pattern would match the L1-S7 file just
  // made. A count of 0 shows that they do not act as wildcards.
  hostile.SetLocaliserName(MString(_T("*")));
  hostile.SetScannerName(MString(_T("*")));
  ASSERT_TRUE(hostile.Refresh());
  EXPECT_EQ(hostile.GetQualificationFileCount(), 0);
}

TEST_F(QualificationFileStoreTest, ALongIdentityIsCutSoThatTheNameFitsAFileName) {
  MQualificationFileStore longer;
  longer.SetFolder(MString(_T("C:\\Data")));
  longer.SetLocaliserName(testtext::T(std::string(300, 'L')));
  longer.SetScannerName(testtext::T(std::string(200, 'S')));
  MString path;
  ASSERT_TRUE(longer.NewQualificationFileName(path));
  // 118 characters of each, two dashes, the stamp and ".qlf": 254, within a file name's 255.
  const std::string name = testtext::Utf8(path).substr(std::string("C:\\Data\\").size());
  EXPECT_EQ(name.size(), 254u) << name;
  // rfind with position 0 can match at the start and nowhere else, so this is a test for the
  // prefix.
  EXPECT_EQ(name.rfind(std::string(118, 'L') + "-" + std::string(118, 'S') + "-", 0), 0u) << name;
  // The file can be made, and the same identities find it again.
  Touch(platform::Utf8ToUtf16(name));
  // The search has to cut the identities just as the naming did. A pattern with the full 300 and
  // 200 characters would not match the file.
  ASSERT_TRUE(longer.Refresh());
  MString latest;
  ASSERT_TRUE(longer.GetLatestQualificationFile(latest));
  EXPECT_TRUE(latest == path);

  // A cut never splits a character: one that would straddle the limit is left out whole.
  longer.SetLocaliserName(testtext::T(std::string(117, 'L') + "\xF0\x9F\x98\x80" + "tail"));
  ASSERT_TRUE(longer.NewQualificationFileName(path));
  // The character after the 117 letters takes two UTF-16 units or four UTF-8 bytes, so it would
  // pass the limit of 118 either way. The dash follows the 117 letters directly: the shorter
  // "tail" is not moved up into the free place.
  EXPECT_EQ(testtext::Utf8(path).find(std::string(117, 'L') + "-S"), std::string("C:\\Data\\").size())
      << testtext::Utf8(path);
}

// Only regular files are results: a newer folder, pipe or dangling link named like a result
// is neither listed nor chosen.
TEST_F(QualificationFileStoreTest, OnlyRegularFilesAreResults) {
  Touch(u"L1-S7-201103031405.qlf");
  Touch(u"L1-S7-201103031405.svc");
  // The three odd entries carry stamps of 2020, 2021 and 2022, so each would beat the 2011 files
  // if it were listed.
  std::filesystem::create_directories(platform::MapPath(u"C:\\Data\\L1-S7-202001010000.qlf"));
  // Opening a pipe for reading can block until a writer comes, so the kind of entry has to be
  // found out without opening it.
  ASSERT_EQ(mkfifo(platform::MapPath(u"C:\\Data\\L1-S7-202101010000.qlf").c_str(), 0600), 0);
  ASSERT_EQ(symlink("gone", platform::MapPath(u"C:\\Data\\L1-S7-202201010000.svc").c_str()), 0);
  ASSERT_TRUE(store.Refresh());
  EXPECT_EQ(store.GetQualificationFileCount(), 1);
  EXPECT_EQ(store.GetVelocityFileCount(), 1);
  MString path;
  ASSERT_TRUE(store.GetLatestQualificationFile(path));
  EXPECT_TRUE(path == _T("C:\\Data\\L1-S7-201103031405.qlf"));
  ASSERT_TRUE(store.GetLatestVelocityFile(path));
  EXPECT_TRUE(path == _T("C:\\Data\\L1-S7-201103031405.svc"));
}

TEST_F(QualificationFileStoreTest, FolderLosesOneTrailingSeparator) {
  Touch(u"L1-S7-201103031405.qlf");
  MString path;
  // Both kinds of separator are taken off. The results then have a single backslash between folder
  // and name.
  for (const char* folder : {"C:\\Data\\", "C:\\Data/"}) {
    store.SetFolder(MString(platform::ToTString<TCHAR>(folder).c_str()));
    ASSERT_TRUE(store.Refresh());
    ASSERT_TRUE(store.GetLatestQualificationFile(path)) << folder;
    EXPECT_TRUE(path == _T("C:\\Data\\L1-S7-201103031405.qlf")) << folder;
    ASSERT_TRUE(store.NewVelocityFileName(path));
    EXPECT_TRUE(path.Left(10) == _T("C:\\Data\\L1")) << folder;
  }

  // Of the two trailing separators one is taken off and one stays. The name is then joined with
  // another, which gives the double backslash expected below.
  store.SetFolder(MString(_T("C:\\Data\\\\")));
  ASSERT_TRUE(store.NewQualificationFileName(path));
  EXPECT_TRUE(path.Left(10) == _T("C:\\Data\\\\L"));
}

}  // namespace
