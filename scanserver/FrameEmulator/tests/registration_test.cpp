// The emulator's library registers its four classes by ProgID, in process, with their
// threading models, and serves them from its class objects.
#include <gtest/gtest.h>

#include <string>

#include "platform/com/comptr.h"
#include "platform/com/objbase.h"
#include "platform/registry/registry.h"
#include "platform/resources/module.h"
#include "scanserver/interfaces/frameemulator.h"

namespace {

// The deliverable library is not built in the fuzzing tree.
#ifdef QUORIN_FRAMEEMULATOR_LIBRARY
std::u16string ClassValue(const std::u16string& key, const char16_t* name) {
  char16_t text[512] = {};
  // The size is in bytes, not characters: 512 * 2 = 1024.
  DWORD size = sizeof(text);
  if (RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), name, RRF_RT_REG_SZ, nullptr, text, &size) !=
      ERROR_SUCCESS) {
    // The marker matches no expected value, so a missing key or value shows up as a readable
    // mismatch.
    return u"<missing>";
  }
  return text;
}

TEST(EmulatorLibrary, RegistersItsFourClassesInProcess) {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  HMODULE module = LoadLibraryA(QUORIN_FRAMEEMULATOR_LIBRARY);
  ASSERT_NE(module, nullptr);
  using Export = HRESULT (*)();
  // The detour through void (*)() keeps compilers from warning about a cast between unlike
  // function types.
  const auto registerServer = reinterpret_cast<Export>(
      reinterpret_cast<void (*)()>(GetProcAddress(module, "DllRegisterServer")));
  ASSERT_EQ(registerServer(), S_OK);
  const struct {
    const char16_t* progId;
    const char16_t* clsid;
    const char16_t* threading;
  } classes[] = {
      {kFrameEmulatorProgId, u"{321FD178-47DB-361B-8E32-D98D4D7D9AC8}", u"Free"},
      {kEmulatorLaserProgId, u"{2C7D28A3-1B66-3F9D-996F-2985D1C7ED7A}", u"Free"},
      {kEmulatorPowerSwitchProgId, u"{F903DDA2-C41E-3A93-854C-AB4A2B587475}", u"Apartment"},
      {kEmulatorVideoSwitchProgId, u"{B6125478-F1A2-32E5-B3C8-F90CEC99D000}", u"Free"},
  };
  for (const auto& c : classes) {
    // The empty name reads the key's default value, where the ProgID's CLSID is stored. The
    // threading model is a named value under the CLSID's own key.
    EXPECT_EQ(ClassValue(std::u16string(c.progId) + u"\\CLSID", u""), c.clsid);
    EXPECT_EQ(ClassValue(std::u16string(u"CLSID\\") + c.clsid + u"\\InprocServer32",
                         u"ThreadingModel"),
              c.threading);
    CLSID clsid{};
    ASSERT_EQ(CLSIDFromProgID(c.progId, &clsid), S_OK);
    // Declared inside the loop, so each object is released before the next class is tried and
    // before CoUninitialize.
    CComPtr<IUnknown> object;
    // Asking for an in-process server alone means that a server in another process could not
    // satisfy the check.
    EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                               reinterpret_cast<void**>(&object)),
              S_OK);
  }
  CoUninitialize();
}
#endif

}  // namespace
