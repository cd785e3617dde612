// The WinRDS binding against the stand-in: where it looks for the library and what it refuses
// to load, the version gate of each command set, the required functions, and the guarded calls.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/stat.h>

#include <cstring>
#include <memory>
#include <string>

#include "localisers/QuorinCimcoreDriver/cimcorewinrds.h"
#include "localisers/QuorinCimcoreDriver/tests/support/chain.h"
#include "platform/chars/utf.h"
#include "platform/registry/registry.h"
#include "simulators/winrds/winrds_install.h"

namespace {

namespace rds = Cimcore::WinRds;
using cimcoretest::Joined;
using cimcoretest::Parameter;
using cimcoretest::Raised;

// The last link of the chain when no library could be found or accepted. Tests put the particular
// cause before it, joined by " / ", so one check covers both the reason and the final outcome.
constexpr const char* kNotFound = "Cimcore.WinRds.Initialise:WinRdsNotFound";

// A folder beside the default one, as Windows code names it.
std::u16string OtherFolder(const char16_t* name) {
  // Cuts the last component off the default folder and puts name in its place. The cut goes by
  // length, 7 characters for "WinRDS\", so it holds only while DefaultFolder() ends in exactly
  // that component with its backslash.
  std::u16string folder = winrds::DefaultFolder();
  folder.resize(folder.size() - std::u16string(u"WinRDS\\").size());
  return folder + name + u"\\";
}

class CimcoreBinding : public ::testing::Test {
 protected:
  // Runs after a failed ASSERT too, so a test that stops halfway leaves no loaded binding to the
  // next one.
  void TearDown() override { rds::CloseWinRds(); }

  void Install(winrds::Build build, const std::u16string& folder = winrds::DefaultFolder()) {
    std::string reason;
    // An ASSERT in a helper leaves only the helper: the calling test goes on after a failed
    // install.
    ASSERT_TRUE(winrds::Install(build, folder, &reason)) << reason;
  }
  // The stand-in's script of the copy in folder, which the binding loads too.
  std::unique_ptr<winrds::Sim> Script(const std::u16string& folder = winrds::DefaultFolder()) {
    std::string reason;
    auto sim = winrds::Sim::Load(folder, &reason);
    // EXPECT and not ASSERT, since a fatal assertion can't be used in a function that returns a
    // value. After a failure the result is null, which callers test before they use it.
    EXPECT_TRUE(sim) << reason;
    if (sim) sim->Reset();
    return sim;
  }
  // Asks about the process, not about IsLoaded(): the binding can report unloaded while a
  // reference it forgot still holds the library. The tests that ask this don't call Script(),
  // which opens the same copy.
  static bool Resident(const std::u16string& folder) {
    // RTLD_NOLOAD never brings the library in; it gives a handle only if the file is already
    // loaded. That handle counts as one more reference, so it has to be closed again or the
    // question itself would keep the library resident.
    void* handle = dlopen(winrds::InstalledFile(folder).c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle) dlclose(handle);
    return handle != nullptr;
  }
};

TEST_F(CimcoreBinding, LoadsFromTheDefaultFolderAndWritesTheUserConfiguration) {
  Install(winrds::Build::kWhole);
  auto sim = Script();
  ASSERT_TRUE(sim);
  // Raised hands back the error as a value, and with no error Joined gives an empty string.
  // Comparing with "" therefore means success, and a failure prints the whole chain.
  ASSERT_EQ(Joined(Raised([] { rds::InitialiseWinRds(7); })), "");
  EXPECT_TRUE(rds::IsLoaded());
  EXPECT_EQ(rds::InitializeAndConnect(1), 1) << "the library finds SingleUSBCall 0";
  // 99 is neither the expected 0 nor a default, so the 0 checked below must have been written by
  // the call.
  unsigned single = 99;
  ASSERT_EQ(sim->SingleUsbCall(&single), 1);
  EXPECT_EQ(single, 0u);
  EXPECT_EQ(sim->Calls("RDS_GetVersion"), 1) << "the binding and the script share the library";
  sim->SetMountedProbe(4);
  rds::SetProbeAutoDetect(1);
  EXPECT_EQ(sim->Autodetect(), 1);
  EXPECT_EQ(rds::GetProbeNumber(), 4) << "results pass unchanged";
}

TEST_F(CimcoreBinding, AMissingLibraryIsNotFound) {
  const MException error = Raised([] { rds::InitialiseWinRds(3); });
  EXPECT_EQ(Joined(error),
            std::string("Cimcore.WinRds.Initialise:LoadLibraryEx / ") + kNotFound);
  EXPECT_FALSE(rds::IsLoaded());
}

// Both folders hold a whole build, so the registry value alone decides what is loaded. The user's
// value is tried by itself first, then the machine's is added while the user's still stands.
TEST_F(CimcoreBinding, TheMachineFolderWinsAndTheUsersIsNeverFollowed) {
  const std::u16string machine = OtherFolder(u"Machine");
  const std::u16string user = OtherFolder(u"User");
  Install(winrds::Build::kWhole, machine);
  Install(winrds::Build::kWhole, user);
  auto machineSim = Script(machine);
  auto userSim = Script(user);
  ASSERT_TRUE(machineSim && userSim);
  ASSERT_TRUE(winrds::SetUserFolder(user));
  // Only the user's value, and nothing in the default folder: nothing is loaded.
  EXPECT_EQ(Joined(Raised([] { rds::InitialiseWinRds(7); })),
            std::string("Cimcore.WinRds.Initialise:LoadLibraryEx / ") + kNotFound);
  // The error alone would not show that the user's copy stayed untouched; its own call count does.
  EXPECT_EQ(userSim->Calls("RDS_GetVersion"), 0);
  ASSERT_TRUE(winrds::SetMachineFolder(machine));
  ASSERT_EQ(Joined(Raised([] { rds::InitialiseWinRds(7); })), "");
  EXPECT_EQ(machineSim->Calls("RDS_GetVersion"), 1);
  EXPECT_EQ(userSim->Calls("RDS_GetVersion"), 0);
}

TEST_F(CimcoreBinding, AnEmptyMachineValueKeepsTheDefaultFolder) {
  Install(winrds::Build::kWhole);
  auto sim = Script();
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Romer\\WinRDS\\2.2\\General", 0,
                            nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const char16_t empty[] = u"";
  // The registry takes the size in bytes, terminator included, which sizeof gives for a char16_t
  // array.
  ASSERT_EQ(RegSetValueExW(key, u"InstallDirectory", 0, REG_SZ,
                           reinterpret_cast<const BYTE*>(empty), sizeof empty),
            ERROR_SUCCESS);
  RegCloseKey(key);
  ASSERT_EQ(Joined(Raised([] { rds::InitialiseWinRds(7); })), "");
  EXPECT_EQ(sim->Calls("RDS_GetVersion"), 1);
}

TEST_F(CimcoreBinding, AFolderWithOrWithoutItsLastBackslashLoadsTheLibraryInside) {
  const std::u16string folder = OtherFolder(u"Slash");
  Install(winrds::Build::kWhole, folder);
  auto sim = Script(folder);
  ASSERT_TRUE(sim);
  // The second value is the first without its final character, the backslash. Both must lead to
  // the same installed file.
  for (const std::u16string& value : {folder, folder.substr(0, folder.size() - 1)}) {
    SCOPED_TRACE(value.size());
    ASSERT_TRUE(winrds::SetMachineFolder(value));
    // The script's count runs on through both rounds, so each round is measured against its own
    // starting value.
    const int before = sim->Calls("RDS_GetVersion");
    ASSERT_EQ(Joined(Raised([] { rds::InitialiseWinRds(3); })), "");
    EXPECT_EQ(sim->Calls("RDS_GetVersion"), before + 1);
    // The second value must start from an unloaded binding, or it could pass on the load of the
    // first.
    rds::CloseWinRds();
  }
}

TEST_F(CimcoreBinding, AFolderThatLeavesNoRoomForTheFileNameIsRefused) {
  // 250 characters of folder and "\WinRDS.DLL" pass the 260 of a path.
  std::u16string folder = u"C:\\";
  while (folder.size() < 250) folder += u"x";
  // Nothing is installed here, and still the chain names PathTooLong and not LoadLibraryEx: the
  // length is judged before a load is tried. 250 characters plus the 11 of "\WinRDS.DLL" make 261.
  ASSERT_TRUE(winrds::SetMachineFolder(folder));
  const MException error = Raised([] { rds::InitialiseWinRds(3); });
  EXPECT_EQ(Joined(error), std::string("Cimcore.WinRds.Initialise:PathTooLong / ") + kNotFound);
}

TEST_F(CimcoreBinding, AMachineValueLongerThanAPathIsRefused) {
  std::u16string folder = u"C:\\";
  while (folder.size() < 400) folder += u"y";
  // At 400 characters the value is already over the limit of 260 before the file name is added. It
  // has to end in the same error as a folder that is only just too long, not in a shortened path.
  ASSERT_TRUE(winrds::SetMachineFolder(folder));
  const MException error = Raised([] { rds::InitialiseWinRds(3); });
  EXPECT_EQ(Joined(error), std::string("Cimcore.WinRds.Initialise:PathTooLong / ") + kNotFound);
}

TEST_F(CimcoreBinding, ARelativeMachineFolderIsRefused) {
  // The first folder has no drive; the second is a network share, which Windows counts as
  // absolute. The binding refuses both under the same RelativeFolder name.
  for (const char16_t* folder : {u"Cimcore\\WinRDS", u"\\\\server\\share\\WinRDS"}) {
    ASSERT_TRUE(winrds::SetMachineFolder(folder));
    EXPECT_EQ(Joined(Raised([] { rds::InitialiseWinRds(3); })),
              std::string("Cimcore.WinRds.Initialise:RelativeFolder / ") + kNotFound);
  }
}

TEST_F(CimcoreBinding, ALibraryOthersMayWriteIsNotLoaded) {
  Install(winrds::Build::kWhole);
  const std::string file = winrds::InstalledFile(winrds::DefaultFolder());
  // 0775 adds write access for the group to an otherwise whole build, so the mode is the only
  // thing that can be refused.
  ASSERT_EQ(::chmod(file.c_str(), 0775), 0);
  EXPECT_EQ(Joined(Raised([] { rds::InitialiseWinRds(7); })),
            std::string("Cimcore.WinRds.Initialise:UntrustedLibrary / ") + kNotFound);
  // The refused file must not be in memory either, since loading a library already runs its
  // initialisers.
  EXPECT_FALSE(Resident(winrds::DefaultFolder()));
  // The file gets its good mode back first, so the next refusal can come only from the folder's
  // mode.
  ASSERT_EQ(::chmod(file.c_str(), 0755), 0);
  const std::string folder = file.substr(0, file.rfind('/'));
  ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
  EXPECT_EQ(Joined(Raised([] { rds::InitialiseWinRds(7); })),
            std::string("Cimcore.WinRds.Initialise:UntrustedLibrary / ") + kNotFound)
      << "a folder anyone may write could have the file swapped";
  ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
  // With both modes at 0755 the same file loads, which shows that the two refusals came from the
  // modes and not from the build.
  EXPECT_EQ(Joined(Raised([] { rds::InitialiseWinRds(7); })), "");
}

struct Gate {
  ULONG commandSet;
  unsigned major, minor, build;
  bool passes;
};

TEST_F(CimcoreBinding, TheVersionGateOfEachCommandSet) {
  Install(winrds::Build::kWhole);
  auto sim = Script();
  ASSERT_TRUE(sim);
  // Set 7 needs 7.1.5 and set 3 needs 5.3.5, compared part by part from the left. So 8.0.0 passes
  // for set 7 although its 0 and 0 are below 1 and 5, and 5.2.9 fails for set 3 although 9 is
  // above 5. The rows 7.1.5 and 5.3.5 show that the limit itself passes.
  const Gate gates[] = {{7, 7, 1, 4, false}, {7, 7, 1, 5, true}, {7, 8, 0, 0, true},
                        {7, 6, 9, 9, false}, {3, 5, 2, 9, false}, {3, 5, 3, 5, true},
                        {3, 6, 0, 0, true},  {3, 4, 9, 99, false}};
  for (const Gate& gate : gates) {
    SCOPED_TRACE(std::to_string(gate.commandSet) + " " + std::to_string(gate.major) + "." +
                 std::to_string(gate.minor) + "." + std::to_string(gate.build));
    // The version has to be set before the load, because the gate asks for it during
    // InitialiseWinRds.
    sim->SetVersion(gate.major, gate.minor, gate.build);
    const MException error = Raised([&] { rds::InitialiseWinRds(gate.commandSet); });
    if (gate.passes) {
      EXPECT_EQ(Joined(error), "");
      EXPECT_TRUE(rds::IsLoaded());
    } else {
      // The chain has this one link and no kNotFound: the library was found and asked, then turned
      // down for its version.
      const std::string name = "Cimcore.WinRds.RequireVersion:WinRdsVersionTooLow";
      EXPECT_EQ(Joined(error), name);
      EXPECT_EQ(Parameter(error, name, "found"), std::to_string(gate.major) + "." +
                                                     std::to_string(gate.minor) + "." +
                                                     std::to_string(gate.build));
      EXPECT_EQ(Parameter(error, name, "required"), gate.commandSet == 7 ? "7.1.5" : "5.3.5");
      EXPECT_FALSE(rds::IsLoaded());
    }
    // Each row needs its own load, since the gate is applied only there.
    rds::CloseWinRds();
  }
}

TEST_F(CimcoreBinding, AnUnknownCommandSetIsRefused) {
  // No library is installed, yet the chain lacks kNotFound: the command set is checked before the
  // library is looked for.
  const MException error = Raised([] { rds::InitialiseWinRds(5); });
  EXPECT_EQ(Joined(error), "Cimcore.WinRds.InitialiseWinRds:UnknownCommandSet");
  EXPECT_EQ(Parameter(error, "Cimcore.WinRds.InitialiseWinRds:UnknownCommandSet", "commandSet"),
            "5");
}

TEST_F(CimcoreBinding, WithoutItsScanTheLibraryServesOnlyCommandSetThree) {
  Install(winrds::Build::kWithoutScan);
  const MException error = Raised([] { rds::InitialiseWinRds(7); });
  EXPECT_EQ(Joined(error),
            "Cimcore.WinRds.Initialise:GetProcAddress / Cimcore.WinRds.Initialise:Cascade");
  // The parameter names the export that was missing, so the message tells which function the
  // installed library lacks.
  EXPECT_EQ(Parameter(error, "Cimcore.WinRds.Initialise:GetProcAddress", "function"), "RDS_Scan");
  EXPECT_FALSE(rds::IsLoaded());
  EXPECT_FALSE(Resident(winrds::DefaultFolder())) << "the failed binding freed the library";
  // The same file now binds, because RDS_Scan is required for set 7 only. A failed attempt must
  // not stand in the way of a later one.
  ASSERT_EQ(Joined(Raised([] { rds::InitialiseWinRds(3); })), "");
  EXPECT_TRUE(rds::IsLoaded());
  // IsLoaded() is true and Scan still raises: each wrapper checks its own function, not the
  // library as a whole. The null arguments are never used, as the error comes before the call.
  EXPECT_EQ(Joined(Raised([] { rds::Scan(1, nullptr, nullptr); })),
            "Cimcore.WinRds.Scan:NotMapped");
}

TEST_F(CimcoreBinding, WithoutItsSerialNumberTheLibraryServesNeither) {
  Install(winrds::Build::kWithoutSerialNumber);
  // RDS_GetArmSerialNumber is required by both sets, unlike RDS_Scan, so neither can fall back on
  // the other.
  for (ULONG commandSet : {3u, 7u}) {
    const MException error = Raised([&] { rds::InitialiseWinRds(commandSet); });
    EXPECT_EQ(Parameter(error, "Cimcore.WinRds.Initialise:GetProcAddress", "function"),
              "RDS_GetArmSerialNumber");
    EXPECT_TRUE(cimcoretest::Holds(error, "Cimcore.WinRds.Initialise:Cascade"));
  }
}

TEST_F(CimcoreBinding, FailedBindingsLeaveNoLibraryLoaded) {
  Install(winrds::Build::kWithoutScan);
  // The loader counts references, so even one attempt that forgot to free its handle would leave
  // the library resident after the loop.
  for (int attempt = 0; attempt < 3; ++attempt) {
    EXPECT_FALSE(Joined(Raised([] { rds::InitialiseWinRds(7); })).empty());
  }
  EXPECT_FALSE(Resident(winrds::DefaultFolder()));
}

// Walks one binding through its whole life: wrappers raise NotMapped before the load, go through
// while it is loaded, and raise again once CloseWinRds has cleared the functions and let go of the
// library.
TEST_F(CimcoreBinding, WrappersAreNotMappedBeforeTheLoadAndAfterTheClose) {
  EXPECT_EQ(Joined(Raised([] { rds::GetProbeNumber(); })),
            "Cimcore.WinRds.GetProbeNumber:NotMapped");
  EXPECT_EQ(Joined(Raised([] { rds::Disconnect(); })), "Cimcore.WinRds.Disconnect:NotMapped");
  Install(winrds::Build::kWhole);
  ASSERT_EQ(Joined(Raised([] { rds::InitialiseWinRds(7); })), "");
  // Only the absence of an error matters here; the answer itself is dropped.
  EXPECT_EQ(Joined(Raised([] { rds::IsConnectionEstablished(); })), "");
  rds::CloseWinRds();
  EXPECT_FALSE(rds::IsLoaded());
  EXPECT_EQ(Joined(Raised([] { rds::IsConnectionEstablished(); })),
            "Cimcore.WinRds.IsConnectionEstablished:NotMapped");
  EXPECT_FALSE(Resident(winrds::DefaultFolder()));
}

TEST_F(CimcoreBinding, AFaultInsideTheLibraryIsAnError) {
  Install(winrds::Build::kWhole);
  auto sim = Script();
  ASSERT_TRUE(sim);
  ASSERT_EQ(Joined(Raised([] { rds::InitialiseWinRds(7); })), "");
  // Gives the probe number a known value before the fault, so the last check can tell a real
  // answer from a leftover.
  rds::SetProbeNumber(2);
  // The fault hits one call only: the next GetProbeNumber, which the guard turns from a SIGSEGV
  // into an MException carrying the signal number. The call after it answers 2 again, so the guard
  // also leaves the process fit to go on.
  sim->Fault("RDS_GetProbeNumber");
  const MException error = Raised([] { rds::GetProbeNumber(); });
  EXPECT_EQ(Joined(error), "Cimcore.WinRds.GetProbeNumber:UnhandledException");
  EXPECT_EQ(Parameter(error, "Cimcore.WinRds.GetProbeNumber:UnhandledException", "signal"),
            std::to_string(SIGSEGV));
  EXPECT_EQ(rds::GetProbeNumber(), 2) << "the next call goes through";
}

TEST_F(CimcoreBinding, TheLibrarysErrorText) {
  Install(winrds::Build::kWhole);
  auto sim = Script();
  ASSERT_TRUE(sim);
  ASSERT_EQ(Joined(Raised([] { rds::InitialiseWinRds(7); })), "");
  sim->Fail("RDS_ValidateCurrentProbe", 1, "Probe 3 is not calibrated");
  // A failure the library reports itself is no exception: the wrapper passes the 0 through, and
  // the caller fetches the text with a second call.
  EXPECT_EQ(rds::ValidateCurrentProbe(), 0);
  EXPECT_TRUE(rds::GetErrorMessageText() == MString(_T("Probe 3 is not calibrated")));
}

TEST_F(CimcoreBinding, TheLanguageOfALocaleMatchesExactly) {
  Install(winrds::Build::kWhole);
  auto sim = Script();
  ASSERT_TRUE(sim);
  ASSERT_EQ(Joined(Raised([] { rds::InitialiseWinRds(7); })), "");
  // "de-de" gives English, so the match minds upper and lower case. A locale outside the table,
  // such as "it-IT", also falls back to English.
  const std::pair<const TCHAR*, const char*> cases[] = {{_T("de-DE"), "German"},
                                                        {_T("de-de"), "English"},
                                                        {_T("ja-JP"), "Japanese"},
                                                        {_T("fr-FR"), "French"},
                                                        {_T("en-US"), "English"},
                                                        {_T("it-IT"), "English"}};
  for (const auto& [name, language] : cases) {
    // A lambda can't capture a structured binding before C++20, hence the plain copy.
    const TCHAR* locale = name;
    ASSERT_EQ(Joined(Raised([&] { rds::SetLanguage(locale); })), "");
    char text[64] = {};
    // RegGetValueA reads the buffer size from here and writes the text's length back, so it must
    // be set afresh for each locale.
    DWORD size = sizeof text;
    ASSERT_EQ(RegGetValueA(HKEY_CURRENT_USER, "SOFTWARE\\Romer\\WinRDS\\General", "Language",
                           RRF_RT_REG_SZ, nullptr, text, &size),
              ERROR_SUCCESS);
    EXPECT_STREQ(text, language);
  }
}

TEST_F(CimcoreBinding, TheLanguageNeedsTheUsersKey) {
  // Nothing installed: the library's key is not there, and SetLanguage does not make it.
  const MException error = Raised([] { rds::SetLanguage(_T("de-DE")); });
  // Holds looks for the link anywhere in the chain, so the test doesn't depend on which registry
  // error came before it.
  EXPECT_TRUE(cimcoretest::Holds(error, "Cimcore.WinRds.SetLanguage:WinRdsLanguage"))
      << Joined(error);
}

}  // namespace
