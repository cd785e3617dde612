// Modules: Windows and Linux names, program handles, loading once, file names and counted data-file
// handles.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/resources/module.h"
#include "platform/resources/module_name.h"
#include "platform/resources/resources.h"
#include "platform/resources/tests/support.h"
#include "platform/time/last_error.h"
#include "platform/types/winerror.h"

using resources_test::CopyToRoot;
using resources_test::LoadTestModule;
using resources_test::SatellitePath;

namespace {

// Tests module handles from name mapping to release. ProgramPath resolves the running executable
// through /proc and is the reference for the program's file name; the loaded modules come from the
// test support helpers. Code modules can be found by name, by address and through their exports,
// while data files give counted handles that only serve resources. Each successful load needs its
// own FreeLibrary, and the counting tests depend on the order of those calls.
std::string ProgramPath() { return std::filesystem::canonical("/proc/self/exe").string(); }

}  // namespace

TEST(ModuleNames, MapBetweenWindowsAndLinuxNames) {
  EXPECT_EQ(platform::WindowsModuleName("/opt/q/libQuorinApi.so"), "QuorinApi.dll");
  EXPECT_EQ(platform::WindowsModuleName("/opt/q/QuorinServer"), "QuorinServer.exe");
  EXPECT_EQ(platform::LinuxModuleName("/opt/q/QuorinApi.dll"), "/opt/q/libQuorinApi.so");
  EXPECT_EQ(platform::LinuxModuleName("QuorinServer.EXE"), "QuorinServer");
  // A versioned library name ends in neither .dll nor .exe and passes through unchanged.
  EXPECT_EQ(platform::LinuxModuleName("libm.so.6"), "libm.so.6");
  struct Case {
    const char* path;
    const char* name;
    bool match;
  };
  // Case and extension do not decide a match, so "QuorinServer.dll" still fits the program. Only
  // one "lib" prefix is dropped, which lets liblibrary.so match "library.dll", and the rest must
  // match as a whole: "Quorin" is not enough.
  const Case cases[] = {
      {"/x/libQuorinApi.so", "QuorinApi.dll", true},  {"/x/libQuorinApi.so", "quorinapi", true},
      {"/x/libQuorinApi.so", "libQuorinApi.so", true}, {"/x/libQuorinApi.so", "QUORINAPI.DLL", true},
      {"/x/liblibrary.so", "library.dll", true},       {"/x/libm.so.6", "libm.so.6", true},
      {"/x/libQuorinApi.so", "QuorinApi2.dll", false}, {"/x/libQuorinApi.so", "Quorin", false},
      {"/x/QuorinServer", "QuorinServer.exe", true},   {"/x/QuorinServer", "QuorinServer.dll", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::ModuleNameMatches(c.path, c.name), c.match) << c.path << " " << c.name;
  }
}

TEST(Module, ProgramHandleByNullNameAndAddress) {
  HMODULE program = GetModuleHandle(nullptr);
  ASSERT_NE(program, nullptr);
  const std::string base = std::filesystem::path(ProgramPath()).filename().string();
  EXPECT_EQ(GetModuleHandleA(base.c_str()), program);
  EXPECT_EQ(GetModuleHandleA((base + ".exe").c_str()), program);
  // Copying char by char into UTF-16 works as long as the program's file name is ASCII.
  EXPECT_EQ(GetModuleHandleW(std::u16string(base.begin(), base.end()).c_str()), program);
  HMODULE fromAddress = nullptr;
  // With the from-address flag the name argument is really an address inside the module, here that
  // of a function in this program. The unchanged-refcount flag means that no FreeLibrary is owed
  // for the handle.
  ASSERT_TRUE(GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                 reinterpret_cast<LPCSTR>(&ProgramPath), &fromAddress));
  EXPECT_EQ(fromAddress, program);
}

TEST(Module, UnknownNamesAreNotFound) {
  SetLastError(0);
  EXPECT_EQ(GetModuleHandleA("NoSuchModule.dll"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
  // Starts as a non-null value so that the check below proves the failed call wrote null.
  HMODULE module = reinterpret_cast<HMODULE>(1);
  EXPECT_FALSE(GetModuleHandleExA(0, "NoSuchModule.dll", &module));
  EXPECT_EQ(module, nullptr);
  EXPECT_EQ(LoadLibraryA("/nonexistent/libnothing.so"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
  // The address of a local variable is non-null but belongs to no loaded module, so it must be
  // rejected as a handle.
  EXPECT_FALSE(FreeLibrary(reinterpret_cast<HMODULE>(&module)));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST(Module, CodeModuleLoadsOnceAndFindsItsOwnHandle) {
  HMODULE first = LoadTestModule();
  // Loading the same file again returns the same handle but still counts as a load of its own.
  HMODULE second = LoadLibraryA(TEST_MODULE_PATH);
  EXPECT_EQ(first, second);
  EXPECT_EQ(GetModuleHandleA("resources_test_module.dll"), first);
  EXPECT_EQ(GetModuleHandleA("libresources_test_module.so"), first);
  EXPECT_EQ(GetModuleHandleA(TEST_MODULE_PATH), first);
  // The Windows name in the module's folder loads the Linux file.
  const std::string windowsName = std::string(TEST_MODULE_DIR) + "\\resources_test_module.dll";
  // The backslash, the missing "lib" and the .dll ending all have to be translated to reach
  // libresources_test_module.so.
  HMODULE third = LoadLibraryA(windowsName.c_str());
  EXPECT_EQ(third, first);

  auto ownHandle = reinterpret_cast<HMODULE (*)()>(GetProcAddress(first, "TestModuleOwnHandle"));
  ASSERT_NE(ownHandle, nullptr);
  EXPECT_EQ(ownHandle(), first);
  // Symbols of the module's dependencies are not the module's own.
  EXPECT_EQ(GetProcAddress(first, "LoadStringA"), nullptr);
  // LoadStringA does exist in the process, so this error shows that the search is limited to the
  // module itself.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
  EXPECT_EQ(GetProcAddress(first, "NoSuchFunction"), nullptr);

  // Three loads are balanced by three frees; the GetModuleHandleA calls above took no reference
  // and need none.
  EXPECT_TRUE(FreeLibrary(third));
  EXPECT_TRUE(FreeLibrary(second));
  EXPECT_TRUE(FreeLibrary(first));
}

TEST(Module, FileNameOfProgramAndModuleWithWindowsTruncation) {
  const std::string program = ProgramPath();
  char buffer[4096];
  // The returned length leaves out the terminating NUL.
  ASSERT_EQ(GetModuleFileNameA(nullptr, buffer, sizeof buffer), program.size());
  EXPECT_EQ(std::string(buffer), program);

  char small[8];
  SetLastError(0);
  // A cut name returns the buffer size, 8, and not the 7 characters stored before the NUL. Callers
  // recognise truncation by a result equal to the size they passed.
  EXPECT_EQ(GetModuleFileNameA(nullptr, small, sizeof small), sizeof small);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(std::string(small), program.substr(0, 7));
  // Exactly the length: no room for the NUL, so also cut.
  std::string exact(program.size(), 'x');
  // For a path of n characters and a buffer of n, n - 1 characters and the NUL are written and n
  // is returned. That equals the full length, so only the last error and the final NUL reveal the
  // cut.
  EXPECT_EQ(GetModuleFileNameA(nullptr, exact.data(), static_cast<DWORD>(exact.size())), program.size());
  EXPECT_EQ(exact.substr(0, program.size() - 1), program.substr(0, program.size() - 1));
  EXPECT_EQ(exact.back(), '\0');

  char16_t wide[4096];
  EXPECT_EQ(GetModuleFileNameW(nullptr, wide, 4096), program.size());
  EXPECT_EQ(std::u16string(wide), std::u16string(program.begin(), program.end()));

  HMODULE module = LoadTestModule();
  // Compared in canonical form, because the configured path may contain links or dots that the
  // reported name has resolved.
  ASSERT_EQ(GetModuleFileName(module, buffer, sizeof buffer), std::filesystem::canonical(TEST_MODULE_PATH).string().size());
  EXPECT_EQ(std::string(buffer), std::filesystem::canonical(TEST_MODULE_PATH).string());
  FreeLibrary(module);
}

TEST(Module, DataFileLoadedTwiceGivesOneCountedHandle) {
  const std::string path = SatellitePath("de-DE");
  HMODULE first = LoadLibraryExA(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(first, nullptr) << GetLastError();
  // Another spelling of the same file.
  const std::string dotted = std::string(TEST_MODULE_DIR) + "/./libresources_test_module_de-DE.dll";
  // Both the path and the flag differ from the first load, yet the handle must be the same:
  // identity goes by the file, not by its spelling.
  HMODULE second = LoadLibraryExA(dotted.c_str(), nullptr, LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  EXPECT_EQ(first, second);
  // A data module is neither code nor found by name.
  EXPECT_EQ(GetModuleHandleA("libresources_test_module_de-DE.dll"), nullptr);
  EXPECT_EQ(GetProcAddress(first, "TestModuleOwnHandle"), nullptr);
  char buffer[64];
  // Data handles report no file name, although their strings load as usual just below.
  EXPECT_EQ(GetModuleFileNameA(first, buffer, sizeof buffer), 0u);
  EXPECT_GT(LoadStringA(first, 1, buffer, sizeof buffer), 0);
  EXPECT_STREQ(buffer, "Modul eins");

  // Two loads stand behind the one handle, so this first free must leave the table usable; the 10
  // below is the length of "Modul eins".
  EXPECT_TRUE(FreeLibrary(first));
  EXPECT_EQ(LoadStringA(second, 1, buffer, sizeof buffer), 10);  // still loaded once
  EXPECT_TRUE(FreeLibrary(second));
  // The count is already at zero, so a further free fails and does not touch released data.
  EXPECT_FALSE(FreeLibrary(second));
  // The stale handle must be recognised by its value alone, since the module behind it is gone.
  EXPECT_EQ(LoadStringA(second, 1, buffer, sizeof buffer), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST(Module, SharedObjectLoadedAsDataIsNeverRun) {
  // Its constructor aborts the process: reaching the end of this test shows it never ran.
  const std::string copy = CopyToRoot(CONSTRUCTOR_MODULE_PATH, "libModule_de-DE.dll");
  // Each data flag has to refuse the file; one that handed it to the dynamic loader would run the
  // constructor and end the process.
  for (DWORD flags : {LOAD_LIBRARY_AS_DATAFILE, LOAD_LIBRARY_AS_IMAGE_RESOURCE,
                      LOAD_LIBRARY_AS_DATAFILE_EXCLUSIVE}) {
    SetLastError(0);
    EXPECT_EQ(LoadLibraryExA(copy.c_str(), nullptr, flags), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_FORMAT));
  }
  EXPECT_EQ(GetModuleHandleA(copy.c_str()), nullptr);
  // RTLD_NOLOAD returns a handle only for an object that is already loaded, so null confirms that
  // the file was never mapped as code.
  EXPECT_EQ(dlopen(copy.c_str(), RTLD_NOLOAD | RTLD_LAZY), nullptr);
}

TEST(Module, DataLoadErrors) {
  EXPECT_EQ(LoadLibraryExA("/nonexistent/x_de-DE.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE), nullptr);
  // A missing data file gives ERROR_FILE_NOT_FOUND, unlike a missing code module, which gives
  // ERROR_MOD_NOT_FOUND.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  // A directory exists but cannot be read as resource data, so it counts as a bad format and not
  // as a missing file.
  EXPECT_EQ(LoadLibraryExA(TEST_MODULE_DIR, nullptr, LOAD_LIBRARY_AS_DATAFILE), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_FORMAT));
  // The file itself is valid here, so the refusal can only come from the unsupported flag.
  EXPECT_EQ(LoadLibraryExA(SatellitePath("de-DE").c_str(), nullptr, 0x1), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}
