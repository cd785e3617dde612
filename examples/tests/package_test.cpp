// The installed system as a user meets it: `cmake --install` into a fresh prefix, the example
// clients built from the installed sources against the package (find_package(Quorin)), the
// installed deliverables registered with the installed quorin-regsvr's one command, and the built
// example scanning against the installed simulators program; the package's version, its
// pkg-config file (an example built with the flags it gives) and its documentation.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

// A status of -1 means the shell could not be started or was ended by a signal, so a check for 0
// fails in those cases as well as on a nonzero exit.
struct Ran {
  int status = -1;
  std::string output;
};

// Runs the command through the shell and waits for it. The redirection is appended to the
// command's text, so error messages land in the output in the order written. Reading to end of
// file before pclose keeps the child from blocking on a full pipe.
Ran RunShell(const std::string& command) {
  Ran ran;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return ran;
  char buffer[65536];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0) ran.output.append(buffer, n);
  const int status = pclose(pipe);
  ran.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return ran;
}

// Keeps the last 4000 characters, since a failing build or configure step usually names its error
// near the end.
std::string Tail(const std::string& text) {
  return text.size() > 4000 ? text.substr(text.size() - 4000) : text;
}

TEST(Package, TheExamplesBuildAgainstTheInstalledPackageAndScan) {
  std::string folder = (std::filesystem::temp_directory_path() / "quorin-package-XXXXXX").string();
  // mkdtemp overwrites the six X's in place, so the string has to be writable and holds the real
  // folder name from here on.
  ASSERT_NE(mkdtemp(folder.data()), nullptr);
  const std::string prefix = folder + "/prefix", build = folder + "/build";

  // The macro is joined to its neighbours as a string literal, so it must expand to one. The
  // single quotes keep a path with spaces a single shell word.
  const Ran installed = RunShell("cmake --install '" QUORIN_BUILD_TREE "' --prefix '" + prefix + "'");
  ASSERT_EQ(installed.status, 0) << Tail(installed.output);
  for (const char* file : {"/include/quorin/api/interfaces/quorinapi.h",
                           "/lib/cmake/Quorin/QuorinConfig.cmake", "/lib/libQuorinApi.so",
                           "/lib/libQuorinCtrls_en-US.dll", "/bin/quorin-regsvr",
                           "/bin/scene-simulators", "/bin/arvo-simulator",
                           "/share/quorin/examples/handheld_scan.cpp",
                           "/share/quorin/examples/configure_profile.cpp",
                           "/lib/cmake/Quorin/QuorinConfigVersion.cmake",
                           "/lib/pkgconfig/quorin.pc", "/share/doc/quorin/README.md",
                           "/share/doc/quorin/design.md"}) {
    // EXPECT rather than ASSERT, so one run reports each missing file.
    EXPECT_TRUE(std::filesystem::exists(prefix + file)) << file;
  }

  // CMAKE_PREFIX_PATH leads find_package to the fresh prefix.
  const Ran configured = RunShell("cmake -S '" + prefix + "/share/quorin/examples' -B '" + build +
                                  "' -G Ninja -DCMAKE_PREFIX_PATH='" + prefix +
                                  "' -DCMAKE_CXX_COMPILER='" QUORIN_CXX_COMPILER "'");
  ASSERT_EQ(configured.status, 0) << Tail(configured.output);
  const Ran built = RunShell("cmake --build '" + build + "'");
  ASSERT_EQ(built.status, 0) << Tail(built.output);
  // This example is only built here; handheld-scan from the same build is run at the end.
  EXPECT_TRUE(std::filesystem::exists(build + "/configure-profile"));

  // A version the package does not satisfy is refused.
  std::filesystem::create_directories(folder + "/too-new");
  {
    std::FILE* list = std::fopen((folder + "/too-new/CMakeLists.txt").c_str(), "w");
    ASSERT_NE(list, nullptr);
    // With NONE no language is enabled, so no compiler check can fail before find_package is
    // reached.
    std::fputs("cmake_minimum_required(VERSION 3.25)\nproject(TooNew NONE)\n"
               "find_package(Quorin 2.0 REQUIRED)\n", list);
    std::fclose(list);
  }
  const Ran tooNew = RunShell("cmake -S '" + folder + "/too-new' -B '" + folder +
                              "/too-new/build' -DCMAKE_PREFIX_PATH='" + prefix + "'");
  EXPECT_NE(tooNew.status, 0) << Tail(tooNew.output);
  // A nonzero status alone could have another cause. The installed version in the message shows
  // that the package was found and turned down: 2.0 is asked for, 1.0.0 is there.
  EXPECT_NE(tooNew.output.find("1.0.0"), std::string::npos) << Tail(tooNew.output);

  const Ran pkgVersion = RunShell("PKG_CONFIG_PATH='" + prefix + "/lib/pkgconfig' pkg-config --modversion quorin");
  EXPECT_EQ(pkgVersion.status, 0) << pkgVersion.output;
  // The comparison is exact, including pkg-config's newline, so a warning on the error stream
  // fails it too.
  EXPECT_EQ(pkgVersion.output, "1.0.0\n");
  const std::string examples = prefix + "/share/quorin/examples/";
  // The substitution stands outside the quotes so that the shell splits the flags into words, and
  // after the sources because a linker may resolve libraries from left to right. The program is
  // compiled and linked but not run.
  const Ran pkgBuilt = RunShell(
      "'" QUORIN_CXX_COMPILER "' -I'" + prefix + "/share/quorin' -o '" + folder + "/tactile-probe' '" +
      examples + "tactile_probe.cpp' '" + examples + "example_support.cpp' $(PKG_CONFIG_PATH='" +
      prefix + "/lib/pkgconfig' pkg-config --cflags --libs quorin)");
  EXPECT_EQ(pkgBuilt.status, 0) << Tail(pkgBuilt.output);

  // Everything the hardware configuration dialog of a configured machine loads, registered by
  // the one command.
  const Ran registered = RunShell(prefix + "/bin/quorin-regsvr --all");
  ASSERT_EQ(registered.status, 0) << registered.output;
  const Ran classes = RunShell(prefix + "/bin/quorin-registry classes");
  for (const char* library :
       {"libQuorinApi.so", "libQuorinCtrls.so", "libQuorinArvoServer.so", "libQuorinArvoServerCtrls.so",
        "libQuorinScannerServiceNimba35.so", "libKeskDscanner.so", "libKeskDScannerCtrls.so",
        "libScannerFamilies.so", "libQuorin2DScanPreviewCtrl.so", "libStatusStrip.so", "libCoordReadout.so",
        "libQuorinArvoProbeSettings.so", "libCoQuorinZeq.so"}) {
    // Matching from the colon to the line's end ties the entry to this prefix, so a library of the
    // same name registered from elsewhere does not count.
    EXPECT_NE(classes.output.find(": " + prefix + "/lib/" + library + "\n"), std::string::npos) << library;
  }
  // The scan needs the registration above. The example exits with 0 only when it got at least one
  // cycle and one point, after printing the summary line looked for below.
  const Ran scanned = RunShell(build + "/handheld-scan " + prefix + "/bin/scene-simulators");
  EXPECT_EQ(scanned.status, 0) << Tail(scanned.output);
  EXPECT_NE(scanned.output.find(" trigger cycles, "), std::string::npos) << Tail(scanned.output);
  std::error_code ignored;
  // The error_code overload does not throw, so a failed removal leaves the result alone. An ASSERT
  // that fails earlier returns before this and leaves the folder in place.
  std::filesystem::remove_all(folder, ignored);
}

}  // namespace
