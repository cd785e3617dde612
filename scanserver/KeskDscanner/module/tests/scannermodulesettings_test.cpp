// The scanner module's registry values, scanner state file and processing settings documents:
// defaults, round trips, older and corrupt files, and the errors the module reports.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "framework/core/merror.h"
#include "framework/core/mexception.h"
#include "framework/filers/mfilertagged.h"
#include "framework/filers/mregistryfiler.h"
#include "framework/filers/mtaggedxmlfiler.h"
#include "platform/files/path.h"
#include "platform/oleaut/bstr.h"
#include "scanserver/KeskDscanner/acquisition/acquisitionlog.h"
#include "scanserver/KeskDscanner/module/scannermodulesettings.h"

namespace {

using namespace scannermodule;

// Opens a writer below the scanner service key. The exit dump test passes another subkey, because
// its switch lies under Logging\Modules.
IOutFilerTaggedRegistry Registry(const TCHAR* subKey = _T("\\Scanner Service")) {
  IOutFilerTaggedRegistry registry(MString(kScannerServiceKey) + subKey);
  registry.SetRootKey(1);
  return registry;
}

// The folder under which the tests keep their files and where platform::MapPath places the common
// application data folder. QUORIN_ROOT must be set, as a std::string cannot be built from a null
// pointer.
std::string Root() { return std::getenv("QUORIN_ROOT"); }

// The error a call raises: its newest entry's name and its "fileName" parameter.
template <class F>
std::pair<std::string, std::string> ErrorOf(F call) {
  // The newest entry is the last one in the chain. A call that raises nothing yields two empty
  // strings, so a test expecting an error name fails then too; a missing entry shows up as "null".
  try {
    call();
  } catch (const MException& e) {
    const MError* error = e.GetError(e.GetCount() - 1);
    if (error == nullptr) return {"null", ""};
    auto file = error->GetParameters().find(MString(_T("fileName")));
    return {std::string(static_cast<const TCHAR*>(error->GetName())),
            file == error->GetParameters().end() ? "" : std::string(static_cast<const TCHAR*>(file->second))};
  }
  return {"", ""};
}

// Gives each test a state file of its own, named after the test, and points the registry value at
// it, so loading and saving never touch the installed file. A leftover from an earlier run is
// removed first.
class StateFile : public testing::Test {
 protected:
  void SetUp() override {
    path = Root() + "/state_" + testing::UnitTest::GetInstance()->current_test_info()->name() + ".cfg";
    std::remove(path.c_str());
    ASSERT_TRUE(Registry().WriteString(_T("Scanner State File Name"), MString(path.c_str())));
  }
  // Binary mode keeps the \r\n line ends as written. The temporary stream closes at the end of the
  // statement, so the text is in the file before it is loaded.
  void WriteText(const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
  std::string path;
};

// Expects no "Scanner State File Name" in the registry, a value that the StateFile fixture writes.
TEST(StateFileName, DefaultsToTheServiceInstallationFolder) {
  EXPECT_STREQ(static_cast<const TCHAR*>(GetScannerStateFileName()),
               "C:\\Program Files\\Quorin\\QuorinScannerServiceNimba35\\Configuration\\ScannerState.cfg");
}

TEST_F(StateFile, MissingFileKeepsTheState) {
  MScannerState state;
  state.SetAllLaserIntensities(12);
  LoadScannerState(state);
  EXPECT_EQ(state.GetLaserIntensity(2), 12);
}

// The three intensities differ and the highest is in the middle, so mixed-up channels or a wrong
// maximum would show.
TEST_F(StateFile, SavedStateLoadsBack) {
  MScannerState state;
  state.SetPower(true);
  state.SetLaserIntensity(0, 10);
  state.SetLaserIntensity(1, 30);
  state.SetLaserIntensity(2, 20);
  state.SetExposureTime(1, 5);
  SaveScannerStateToFile(state);
  std::ifstream in(path, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text.rfind("BEGIN GROUP: State\r\n", 0), 0u) << text;
  EXPECT_NE(text.find("\tVersion: 4\r\n"), std::string::npos) << text;
  MScannerState loaded;
  LoadScannerState(loaded);
  EXPECT_TRUE(loaded.GetPower());
  EXPECT_EQ(loaded.GetLaserIntensity(1), 30);
  EXPECT_EQ(loaded.GetMaxLaserIntensity(), 30);
  EXPECT_EQ(loaded.GetExposureTime(1), 5);
}

// A file with one intensity and no version spreads it over all three channels. The exposure time
// of 9 set beforehand falls back to 1, since a value missing from the file takes its default and
// not the caller's. The channel mode mask becomes 7, the bits of all three channels.
TEST_F(StateFile, OlderSingleIntensityFile) {
  WriteText("BEGIN GROUP: State\r\n\tPower: 0\r\n\tLaser Intensity: 40\r\nEND GROUP\r\n");
  MScannerState state;
  state.SetExposureTime(0, 9);
  LoadScannerState(state);
  for (int c = 0; c < 3; ++c) {
    EXPECT_EQ(state.GetLaserIntensity(c), 40);
    EXPECT_EQ(state.GetExposureTime(c), 1);
  }
  EXPECT_EQ(state.GetChannelModeMask(), 7);
}

// Covers text without a group, a group with a value that cannot be parsed, and bytes that are no
// text. In contrast to a missing file, the caller's 55 is lost here: the state ends up with the
// defaults.
TEST_F(StateFile, CorruptFileRaisesReadAndLeavesTheDefaults) {
  for (const std::string& text : {std::string("garbage\r\n"), std::string("BEGIN GROUP: State\r\n\tPower: maybe\r\n"),
                                 std::string("\x01\x02\xFF", 3)}) {
    WriteText(text);
    MScannerState state;
    state.SetAllLaserIntensities(55);
    const auto [name, file] = ErrorOf([&] { LoadScannerState(state); });
    EXPECT_EQ(name, "CCoMScannerModuleKeskD.LoadScannerState:Read");
    EXPECT_EQ(file, path);
    EXPECT_EQ(state.GetLaserIntensity(0), 0);
    EXPECT_EQ(state.GetChannelModeMask(), 7);
    EXPECT_EQ(state.GetExposureTime(2), 1);
  }
}

// A folder cannot be opened for writing as a file, so its path is a dependable way to make the
// open fail.
TEST_F(StateFile, UnwritableFileRaisesOpen) {
  const std::string folder = Root() + "/a_folder";
  ASSERT_TRUE(Registry().WriteString(_T("Scanner State File Name"), MString(folder.c_str())));
  std::string command = "mkdir -p '" + folder + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const auto [name, file] = ErrorOf([] { SaveScannerStateToFile(MScannerState()); });
  EXPECT_EQ(name, "CCoMScannerModuleKeskD.SaveScannerStateToFile:Open");
  EXPECT_EQ(file, folder);
}

// Writes the built-in defaults out and reads them back, which shows that the writer's root and
// group names are those the reader looks for.
TEST(ProcessingSettings, DocumentIsReadOverTheDefaults) {
  MOutFilerTaggedXml writer(_T("MFilerTaggedXml"));
  MFilerTagged filer(nullptr, &writer);
  ASSERT_TRUE(GetDefaultProcessingSettings().Write(filer, _T("ProcessingSettings")));
  MString text;
  ASSERT_TRUE(writer.GetDocument(&text));
  BSTR document = text.AllocSysString();
  EXPECT_NO_THROW(ReadProcessingSettings(document));
  SysFreeString(document);
}

// Null text has an error of its own; text that is present but unusable shares
// ReadProcessingSettings, whatever is wrong with it.
TEST(ProcessingSettings, Refusals) {
  EXPECT_EQ(ErrorOf([] { ReadProcessingSettings(nullptr); }).first,
            "CCoMScannerModuleKeskD.SetProcessingSettings:ArgumentNull");
  for (const char16_t* text : {u"<MFilerTaggedXml><Other/></MFilerTaggedXml>", u"not xml", u""}) {
    EXPECT_EQ(ErrorOf([&] { ReadProcessingSettings(text); }).first,
              "CCoMScannerModuleKeskD.SetProcessingSettings:ReadProcessingSettings");
  }
}

// The half is rounded down before it is subtracted: 37 gives 18 and so 50 - 18 = 32, not 31. For
// the same reason 50 and 51 share the threshold 25, and 99 gives 50 - 49 = 1.
TEST(ProcessingSettings, WeakSignalThreshold) {
  const std::pair<int, int> cases[] = {{0, 50}, {37, 32}, {50, 25}, {51, 25}, {99, 1}, {100, 0}};
  for (auto [percentage, threshold] : cases) EXPECT_EQ(WeakSignalThreshold(percentage), threshold) << percentage;
  for (int bad : {-1, 101}) {
    EXPECT_EQ(ErrorOf([&] { WeakSignalThreshold(bad); }).first,
              "CCoMScannerModuleKeskD.SetProcessingSettings:InvalidArgument");
  }
}

TEST(RegistryValues, ReflectionFilterAndImageClipping) {
  EXPECT_FALSE(IsReflectionFilterEnabled());
  WriteReflectionFilterEnabled(true);
  EXPECT_TRUE(IsReflectionFilterEnabled());
  WriteReflectionFilterEnabled(false);
  EXPECT_FALSE(IsReflectionFilterEnabled());
  IInFilerTaggedRegistry reader(MString(kScannerServiceKey) + _T("\\Scanner Service"));
  reader.SetRootKey(1);
  MString text;
  const char* names[] = {"None", "FovAll", "FovTopBottom"};
  for (LONG c = 0; c < 3; ++c) {
    WriteImageClipping(c);
    ASSERT_TRUE(reader.ReadString(_T("ImageClipping"), &text, _T("")));
    EXPECT_STREQ(static_cast<const TCHAR*>(text), names[c]);
  }
  // The refused value must leave the registry alone, so the text is still the "FovTopBottom"
  // written by the last pass of the loop.
  EXPECT_EQ(ErrorOf([] { WriteImageClipping(3); }).first, "CCoMScannerModuleKeskD.SetImageClipping:Unexpected");
  ASSERT_TRUE(reader.ReadString(_T("ImageClipping"), &text, _T("")));
  EXPECT_STREQ(static_cast<const TCHAR*>(text), "FovTopBottom");
}

// Before either value is written, the defaults apply: not in use, and absolute zero as the
// temperature.
TEST(RegistryValues, VirtualTemperature) {
  VirtualTemperature t = ReadVirtualTemperature();
  EXPECT_FALSE(t.use);
  EXPECT_EQ(t.value, -273.15);
  ASSERT_TRUE(Registry().WriteBool(_T("UseVirtualTemperature"), true));
  ASSERT_TRUE(Registry().WriteDouble(_T("VirtualTemperature"), 21.5));
  t = ReadVirtualTemperature();
  EXPECT_TRUE(t.use);
  EXPECT_EQ(t.value, 21.5);
}

TEST(ExitDump, FileNameAndDump) {
  // tm counts years from 1900 and months from 0, so month 2 is March. Single digits are padded,
  // which gives 20260304 and 0709 in the name.
  std::tm t{};
  t.tm_year = 2026 - 1900;
  t.tm_mon = 2;
  t.tm_mday = 4;
  t.tm_hour = 7;
  t.tm_min = 9;
  const std::string name = static_cast<const TCHAR*>(GetExitDumpFileName(t));
  EXPECT_EQ(platform::MapPath(name), Root() + "/ProgramData/Quorin/Logs//KeskDScanner_exit_20260304_0709.log");
  EXPECT_FALSE(ReadDumpFlowOnExit());
  ASSERT_TRUE(Registry(_T("\\Logging\\Modules")).WriteBool(_T("DumpFlowOnExit"), true));
  EXPECT_TRUE(ReadDumpFlowOnExit());
  // The folder has to exist before the dump, because a file that cannot be opened is skipped
  // without an error. The dump uses the current time, so the test looks for the name by pattern.
  ASSERT_EQ(std::system(("mkdir -p '" + Root() + "/ProgramData/Quorin/Logs'").c_str()), 0);
  DumpFlowOnExit();
  const std::string listing = Root() + "/ProgramData/Quorin/Logs";
  std::string command = "ls '" + listing + "' | grep -q '^KeskDScanner_exit_.*\\.log$'";
  EXPECT_EQ(std::system(command.c_str()), 0);
}

}  // namespace
