// Module version information: the language blocks searched in order, missing values and resources,
// and the system's version.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "framework/core/mexception.h"
#include "framework/core/mversioninfo.h"
#include "platform/chars/utf.h"
#include "platform/resources/data_format.h"
#include "platform/resources/script.h"
#include "platform/testing/textmatch.h"
#include "framework/core/tests/support/testtext.h"

namespace {

using testtext::T;
using testtext::Utf8;

// A resource data file under the test's root holding the version blocks of `blocks` (script
// lines between VERSION and END).
std::string VersionFile(const std::string& name, const std::string& blocks) {
  // The numeric versions are the same in each file, so differences between the cases come from the
  // string blocks alone.
  const std::string text = "VERSION\n  FILEVERSION 1,0,0,0\n  PRODUCTVERSION 1,0,0,0\n" + blocks +
                           "END\n";
  std::string error;
  const auto script = platform::resources::ParseResourceScript(text, error);
  EXPECT_TRUE(script.has_value()) << error;
  // The environment variable must be set, because a std::string cannot be made from the null
  // pointer getenv returns otherwise.
  const std::string path = std::string(std::getenv("QUORIN_ROOT")) + "/" + name;
  // The temporary stream closes at the end of the statement, so the file is complete when its path
  // is returned.
  std::ofstream(path, std::ios::binary) << platform::resources::EncodeResourceData(*script);
  return path;
}

std::string Block(const std::string& key, const std::string& values) {
  return "  BLOCK \"" + key + "\"\n" + values + "  END\n";
}

std::string Value(const std::string& name, const std::string& value) {
  // Name and value go into the script as they are, without escaping, so they must not contain a
  // quote.
  return "    VALUE \"" + name + "\" \"" + value + "\"\n";
}

// The name of the error at the root of the chain that call raises; empty when none.
template <class Call>
std::string RaisedError(Call call) {
  try {
    call();
  } catch (const MException& e) {
    // The "?" tells an exception that holds no error from the empty result, which means that
    // nothing was raised.
    return e.GetError(0) ? Utf8(e.GetError(0)->GetName()) : "?";
  }
  return "";
}

}  // namespace

TEST(ModuleVersion, SearchesTheLanguageBlocksInOrder) {
  struct Case {
    std::string blocks;
    std::string product;
    std::string version;
  };
  // In the second case the neutral block wins although the English one stands first in the file,
  // so the search order decides and not the file order. In the third, the name comes from one
  // block and the version from another, so the two values are looked up separately.
  const Case cases[] = {
      {Block("040904E4", Value("ProductName", "Quorin API") + Value("ProductVersion", "1.2")),
       "Quorin API", "1.2"},
      {Block("040904B0", Value("ProductName", "English") + Value("ProductVersion", "2 en")) +
           Block("00000000", Value("ProductName", "Neutral") + Value("ProductVersion", "2 n")),
       "Neutral", "2 n"},
      {Block("04090000", Value("ProductName", "Last")) +
           Block("000004B0", Value("ProductVersion", "3.0")),
       "Last", "3.0"},
  };
  int n = 0;
  for (const Case& c : cases) {
    // The counter gives each case a file of its own: version0.dll, version1.dll and so on.
    const std::string path = VersionFile("version" + std::to_string(n++) + ".dll", c.blocks);
    MString product;
    MString version;
    MModuleVersion::GetFileProductAndVersion(T(path), product, version);
    EXPECT_EQ(Utf8(product), c.product);
    EXPECT_EQ(Utf8(version), c.version);
  }
}

TEST(ModuleVersion, MissingValuesRaiseAndLeaveLaterOutputs) {
  const std::string noName = VersionFile("noname.dll", Block("040904E4", Value("ProductVersion", "1")));
  const std::string noVersion = VersionFile("noversion.dll", Block("040904E4", Value("ProductName", "P")));
  // The old texts show which outputs a failed call has touched. The product name is fetched first:
  // when it is missing, product keeps its old text; when only the version is missing, product is
  // already "P" and version is unchanged.
  MString product(_T("old product"));
  MString version(_T("old version"));
  EXPECT_EQ(RaisedError([&] { MModuleVersion::GetFileProductAndVersion(T(noName), product, version); }),
            "MModuleVersion.GetProductAndVersion:QueryProductName");
  EXPECT_EQ(Utf8(product), "old product");
  EXPECT_EQ(RaisedError([&] { MModuleVersion::GetFileProductAndVersion(T(noVersion), product, version); }),
            "MModuleVersion.GetProductAndVersion:QueryProductVersion");
  EXPECT_EQ(Utf8(product), "P");
  EXPECT_EQ(Utf8(version), "old version");
}

TEST(ModuleVersion, ModuleWithoutVersionResourceRaisesWithErrorCode) {
  MString product;
  MString version;
  try {
    MModuleVersion::GetProductAndVersion(nullptr, product, version);
    FAIL() << "no error";
  } catch (const MException& e) {
    const MError* error = e.GetError(0);
    // ASSERT ends the test here, because the lines below use the pointer.
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(Utf8(error->GetName()), "MModuleVersion.GetProductAndVersion:GetFileVersionInfoSize");
    // Only the presence of the error code is checked, not its value.
    EXPECT_EQ(error->GetParameters().count(MString(_T("winErrorCode"))), 1u);
  }
}

TEST(ModuleVersion, WindowsVersionIsMajorDotMinor) {
  MString version;
  MString servicePack;
  MModuleVersion::GetWindowsVersionInfo(version, servicePack);
  // The numbers depend on the system, so only the form is checked: digits, one dot, digits.
  EXPECT_TRUE(textmatch::Matches(Utf8(version), "[0-9]+\\.[0-9]+")) << Utf8(version);
  EXPECT_EQ(Utf8(servicePack), "0.0");
}

TEST(ModuleVersion, ArchitectureNames) {
  EXPECT_EQ(Utf8(MModuleVersion::ArchitectureName(9)), "x64");
  EXPECT_EQ(Utf8(MModuleVersion::ArchitectureName(6)), "IA64");
  EXPECT_EQ(Utf8(MModuleVersion::ArchitectureName(0)), "x86");
  // A code without a name is printed as "#" and its decimal value. 0xFFFF must come out as 65535
  // and not as a negative number.
  EXPECT_EQ(Utf8(MModuleVersion::ArchitectureName(12)), "#12");
  EXPECT_EQ(Utf8(MModuleVersion::ArchitectureName(0xFFFF)), "#65535");
}

TEST(ModuleVersion, SystemInfoReportsTheMachine) {
  MString architecture;
  // Starting at 0 makes the check for at least 1 fail if the call does not set the count.
  int processors = 0;
  MModuleVersion::GetSystemInfo(architecture, processors);
  EXPECT_GE(processors, 1);
#if defined(__x86_64__)
  // The expected name is known only for this build target; elsewhere the test checks the processor
  // count alone.
  EXPECT_EQ(Utf8(architecture), "x64");
#endif
}
