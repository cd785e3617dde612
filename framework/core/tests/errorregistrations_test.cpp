// The error messages the framework registers at start-up: each registered name selects its
// row of the framework's string table (messages.qrc) and fills it; the other errors of the same
// classes stay unregistered and get the module's default.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "framework/core/merrorformatter.h"
#include "framework/core/mlocalisation.h"
#include "framework/core/mresourcelocale.h"
#include "framework/core/tests/support/testtext.h"
#include "platform/chars/utf.h"
#include "platform/resources/data_format.h"
#include "platform/resources/module.h"
#include "platform/resources/script.h"

namespace {

using testtext::T;
using testtext::U8;

// This source file's folder: __FILE__ is absolute, or relative to the build tree that holds
// the test program.
std::filesystem::path SourceFolder() {
  const std::filesystem::path file(__FILE__);
  if (file.is_absolute()) return file.parent_path();
  for (std::filesystem::path at = std::filesystem::read_symlink("/proc/self/exe").parent_path();
       !at.empty() && at != at.root_path(); at = at.parent_path()) {
    if (std::filesystem::exists(at / file)) return (at / file).parent_path();
  }
  return file.parent_path();
}

// The framework's string table, read from its script beside this test's folder.
platform::resources::ResourceScript FrameworkMessages() {
  const std::filesystem::path script = SourceFolder().parent_path() / "messages.qrc";
  std::ifstream in(script, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string error;
  const auto parsed = platform::resources::ParseResourceScript(text, error);
  EXPECT_TRUE(parsed.has_value()) << script << ": " << error;
  return parsed.value_or(platform::resources::ResourceScript{});
}

class ErrorRegistrations : public testing::Test {
 protected:
  void SetUp() override {
    const std::string path = std::string(std::getenv("QUORIN_ROOT")) + "/messages.dll";
    std::ofstream(path, std::ios::binary)
        << platform::resources::EncodeResourceData(FrameworkMessages());
    m_module = LoadLibraryExA(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(m_module, nullptr);
    MResourceLocale::SetResourceModule(m_module);
  }
  void TearDown() override {
    MResourceLocale::SetResourceModule(nullptr);
    if (m_module) FreeLibrary(m_module);
  }

  // The resource formatter's message and level for the chain.
  static std::pair<std::string, int> Format(const MException& chain) {
    MString message;
    int level = 0;
    MErrorFormatterResource::GetInstance()->Format(chain, message, level);
    return {U8(message), level};
  }

  HMODULE m_module = nullptr;
};

TEST_F(ErrorRegistrations, EachRegisteredErrorSelectsItsFilledTemplate) {
  struct Case {
    const char* cls;
    const char* method;
    const char* error;
    std::map<std::string, std::string> parameters;
    std::string message;  // empty: not registered, the module's default applies
  };
  const Case cases[] = {
      {"MLocalisationHelper", "LoadSatelliteResources", "LoadLibrary",
       {{"localeName", "de-DE"}, {"fileName", "QuorinApi_de-DE.dll"}, {"winErrorCode", "2"}},
       "Failed to load the language DLL for locale \"de-DE\"."},
      {"MLocalisationHelper", "LoadSatelliteResources", "NoModuleName", {}, ""},
      {"MLocalisationHelper", "LoadSatelliteResources", "GetLongPathName",
       {{"winErrorCode", "2"}}, ""},
      {"MLocalisationHelper", "LoadSatelliteResources", "PathTooLong", {}, ""},
      {"MLocalisationHelper", "RestoreDefaultResources", "FreeLibrary", {}, ""},
      {"MLocalisationHelper", "GetModuleFileName", "GetModuleFileName", {{"winErrorCode", "6"}},
       ""},
      {"MLocalisationHelper", "SetBaseModuleHandle", "GetModuleHandle",
       {{"baseModuleName", "x.dll"}}, ""},
  };
  for (const Case& c : cases) {
    MError error(T(c.cls), T(c.method), T(c.error));
    for (const auto& [name, value] : c.parameters) {
      error.AddParameter(platform::ToTString<TCHAR>(name).c_str(), T(value.c_str()));
    }
    // As the root cause, and below an outer error that has no message of its own.
    MException alone(error);
    MException wrapped(error);
    wrapped.Append(MError(T("Outer"), T("Call"), T("Failed")));
    const int level = c.message.empty() ? 0 : MErrorFormatterResource::kLevelRoot;
    EXPECT_EQ(Format(alone), std::make_pair(c.message, level)) << c.error;
    EXPECT_EQ(Format(wrapped), std::make_pair(c.message, level)) << c.error;
  }
}

// The error as the helper raises it carries the registered name.
TEST_F(ErrorRegistrations, TheRaisedSatelliteErrorHasItsMessage) {
  MLocalisationHelper helper;
  MException raised;
  try {
    helper.LoadSatelliteResources(_T("xx-XX"));
    FAIL() << "no satellite is installed beside the test";
  } catch (const MException& e) {
    raised = e;
  }
  EXPECT_EQ(Format(raised), std::make_pair(std::string("Failed to load the language DLL for locale "
                                                       "\"en-US\"."),
                                           MErrorFormatterResource::kLevelRoot));
  helper.RestoreDefaultResources();
}

}  // namespace
