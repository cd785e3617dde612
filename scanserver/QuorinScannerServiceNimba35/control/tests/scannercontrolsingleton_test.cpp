// Scanner control singleton: the first initialisation creates the scanner module and the
// store, the ready count and the numbered acquisition starts start and stop acquisition once,
// bad releases are refused, and a module that cannot be created fails the initialisation.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "framework/core/mexception.h"
#include "framework/filers/mfilertagged.h"
#include "framework/filers/mtaggedasciifiler.h"
#include "platform/chars/utf.h"
#include "platform/files/path.h"
#include "platform/guid/guid.h"
#include "platform/com/objbase.h"
#include "scanserver/QuorinScannerServiceNimba35/control/mscannercontrolsingleton.h"
#include "scanserver/QuorinScannerServiceNimba35/control/tests/support/fakemodule.h"

namespace {

// Holds the singleton for the length of one test. A Registration declared in a test body is
// destroyed before TearDown runs, so its class objects are already revoked when the instance is
// released.
class ScannerControlSingleton : public ::testing::Test {
 protected:
  void SetUp() override {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    singleton = MScannerControlSingleton::AcquireInstance();
  }
  void TearDown() override {
    // The instance goes before CoUninitialize because it holds COM objects, and those must not be
    // released once COM is shut down on the thread.
    MScannerControlSingleton::ReleaseInstance();
    CoUninitialize();
  }

  MScannerControlSingleton* singleton = nullptr;
};

// Whether an entry of the chain carries the error name.
bool Names(const MException& chain, const TCHAR* name) {
  // Matches by substring, because error names carry the class and method in front, as in
  // MScannerControlSingleton.GetLaser:QueryLaser. A short name therefore also matches any longer
  // one that contains it.
  for (int i = 0; i < chain.GetCount(); ++i) {
    const MError* error = chain.GetError(i);
    if (error && error->GetName().Find(MString(name)) >= 0) return true;
  }
  return false;
}

TEST_F(ScannerControlSingleton, AModuleThatCannotBeCreatedFailsTheInitialisation) {
  // The class objects are registered here but the ProgID is not, so the failure comes from the
  // module class not being allowed and not from a missing class object.
  fakemodule::Registration module(false);
  try {
    singleton->Initialise(nullptr);
    // FAIL returns from the test body at once, so the checks after the try block run only when the
    // exception came.
    FAIL() << "no module class is registered under the ProgID";
  } catch (const MException& chain) {
    EXPECT_TRUE(Names(chain, _T("CreateScannerModule")));
  }
  EXPECT_FALSE(singleton->IsInitialised());
  EXPECT_THROW(singleton->RefReady(), MException);  // NotInitialised
}

std::string ConfigurationText() {
  const MString fileName = MScannerControlSingleton::GetConfigurationFileName();
  // A file that cannot be opened yields an empty text instead of an exception, so a missing
  // configuration shows up as failed searches in the caller.
  std::ifstream in(platform::MapPath(std::string_view(fileName, fileName.GetLength())));
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST_F(ScannerControlSingleton, AMissingConfigurationFileIsWrittenWithTheDefaults) {
  fakemodule::Registration module(true);
  // Registration has just removed the configuration file, so this call has to write a new one. The
  // text is read back only afterwards.
  singleton->Initialise(nullptr);
  ASSERT_TRUE(singleton->IsInitialised());
  const std::string text = ConfigurationText();
  EXPECT_NE(text.find("BEGIN GROUP: Scanner Profile"), std::string::npos) << text;
  EXPECT_NE(text.find(platform::GuidToString<char>(fakemodule::kFakeModuleClsid)), std::string::npos)
      << text;
  EXPECT_NE(text.find(platform::GuidToString<char>(CLSID_CoMCaptureStore)), std::string::npos) << text;
}

// The service creates only its own stores, and any scanner module class the configuration
// names.
TEST_F(ScannerControlSingleton, AConfigurationNamingAnotherStoreClassIsRefused) {
  // Registration sets up no class object for this id, so trying to create it would fail as well.
  // Checking for ClassNotAllowed tells the refusal from such a failed creation.
  const CLSID other = {0x0BADC0DE, 0x1, 0x2, {3, 4, 5, 6, 7, 8, 9, 10}};
  const struct {
    const char* name;
    CLSID module, store, imageStore;
    bool initialised;
  } rows[] = {
      {"another capture store", fakemodule::kFakeModuleClsid, other, CLSID_CoMCaptureImageStore,
       false},
      {"another capture image store", fakemodule::kFakeModuleClsid, CLSID_CoMCaptureStore, other,
       false},
      {"a frame-grabber module", fakemodule::kFakeFrameGrabberModuleClsid, CLSID_CoMCaptureStore,
       CLSID_CoMCaptureImageStore, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Must come before WriteConfiguration, as the constructor deletes the configuration file and
    // creates its folder. A new one for each row also sets the counters back to 0, which the
    // checks on g_initialised rely on.
    fakemodule::Registration module(true);
    fakemodule::WriteConfiguration(row.module, row.store, row.imageStore);
    if (row.initialised) {
      singleton->Initialise(nullptr);
      EXPECT_TRUE(singleton->IsInitialised());
      EXPECT_EQ(fakemodule::g_initialised, 1);
      // Each row needs a singleton that is not initialised. The refused rows are checked for that
      // below, and the accepted one is undone here while its module class is still registered.
      singleton->Cleanup();
      continue;
    }
    try {
      singleton->Initialise(nullptr);
      FAIL() << "a store class of another service was created";
    } catch (const MException& chain) {
      EXPECT_TRUE(Names(chain, _T("ClassNotAllowed")));
    }
    EXPECT_FALSE(singleton->IsInitialised());
    // The refusal has to come before the module's Initialize, so a bad store class never leaves a
    // scanner module running.
    EXPECT_EQ(fakemodule::g_initialised, 0);
  }
}

// The outermost error name of what f raised, or "" when it raised nothing.
template <class F>
std::string RaisedName(F f) {
  // Errors are chained from the innermost at index 0 to the outermost at the last index, so
  // GetCount() - 1 picks the name added by the method that was called. Exceptions of other types
  // pass through and fail the test.
  try {
    f();
  } catch (const MException& chain) {
    return platform::ToTString<char>(std::basic_string_view<TCHAR>(
        chain.GetError(chain.GetCount() - 1)->GetName()));
  }
  return "";
}

// The object that p points to, by its identity.
IUnknown* Identity(IUnknown* p) {
  // COM requires an object to give the same IUnknown pointer whichever interface is asked, so two
  // interface pointers can be compared this way. The local smart pointer drops its reference on
  // return, so the result is for comparing only and must not be called or released. Null gives
  // null.
  CComPtr<IUnknown> identity;
  if (p) p->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity));
  return identity;
}

TEST_F(ScannerControlSingleton, AFrameGrabberModulesComponentsAreQueriedForTheirInterfaces) {
  fakemodule::Registration module(true);
  fakemodule::WriteConfiguration(fakemodule::kFakeFrameGrabberModuleClsid, CLSID_CoMCaptureStore,
                                 CLSID_CoMCaptureImageStore);
  singleton->Initialise(nullptr);
  ASSERT_TRUE(singleton->IsInitialised());
  using fakemodule::g_handedOut;
  // EXPECT_EQ takes its operands by reference, so the g_handedOut entry is read after the getter
  // has run, even if that getter is what made the module fill it.
  EXPECT_EQ(Identity(singleton->GetFrameGrabber()), g_handedOut[fakemodule::kFrameGrabber]);
  EXPECT_EQ(Identity(singleton->GetVideoSwitch()), g_handedOut[fakemodule::kVideoSwitch]);
  EXPECT_EQ(Identity(singleton->GetAcquisitionSink()), g_handedOut[fakemodule::kSink]);
  EXPECT_EQ(Identity(singleton->GetLaser()), g_handedOut[fakemodule::kLaser]);
  EXPECT_EQ(Identity(singleton->GetPowerSwitch()), g_handedOut[fakemodule::kPowerSwitch]);
  // The double's frame counter and calibration answer no interface of theirs.
  EXPECT_EQ(RaisedName([&] { singleton->GetFrameCounter(); }),
            "MScannerControlSingleton.GetFrameCounter:QueryFrameCounter");
  EXPECT_EQ(RaisedName([&] { singleton->GetFOVCalibration(); }),
            "MScannerControlSingleton.GetFOVCalibration:QueryCalibration");
  const struct {
    fakemodule::Component bare;
    std::function<void()> get;
    const char* error;
  } rows[] = {
      {fakemodule::kFrameGrabber, [&] { singleton->GetFrameGrabber(); },
       "MScannerControlSingleton.GetFrameGrabber:QueryFrameGrabber"},
      {fakemodule::kVideoSwitch, [&] { singleton->GetVideoSwitch(); },
       "MScannerControlSingleton.GetVideoSwitch:QueryVideoSwitch"},
      {fakemodule::kSink, [&] { singleton->GetAcquisitionSink(); },
       "MScannerControlSingleton.GetAcquisitionSink:QueryAcquisitionSink"},
      {fakemodule::kLaser, [&] { singleton->GetLaser(); },
       "MScannerControlSingleton.GetLaser:QueryLaser"},
      {fakemodule::kPowerSwitch, [&] { singleton->GetPowerSwitch(); },
       "MScannerControlSingleton.GetPowerSwitch:QueryLaser"},
  };
  // The getters succeeded above with complete components, so these errors can appear only if each
  // getter asks the module again instead of keeping its first answer. One component is bare at a
  // time; moving to the next row makes the previous one complete again.
  for (const auto& row : rows) {
    fakemodule::g_bareComponent = row.bare;
    EXPECT_EQ(RaisedName(row.get), row.error);
  }
}

TEST_F(ScannerControlSingleton, ALineScannerModuleHasNoFrameGrabberVideoSwitchOrAcquisitionSink) {
  fakemodule::Registration module(true);
  // With no configuration file the default module is used, which is the double under
  // kFakeModuleClsid. Its interface map does not list DIScannerModuleROZE.
  singleton->Initialise(nullptr);
  ASSERT_TRUE(singleton->IsInitialised());
  // The frame grabber getter reports the lack of the interface with null, while the two getters
  // below raise. Callers have to test this pointer.
  EXPECT_EQ(singleton->GetFrameGrabber(), nullptr);
  EXPECT_EQ(RaisedName([&] { singleton->GetVideoSwitch(); }),
            "MScannerControlSingleton.GetVideoSwitch:QueryScannerModuleROZE");
  EXPECT_EQ(RaisedName([&] { singleton->GetAcquisitionSink(); }),
            "MScannerControlSingleton.GetAcquisitionSink:QueryScannerModuleROZE");
  // The double answers neither module interface for its components.
  EXPECT_EQ(RaisedName([&] { singleton->GetLaser(); }),
            "MScannerControlSingleton.GetLaser:QueryScannerModules");
}

TEST_F(ScannerControlSingleton, AnAllowedModuleThatCannotBeCreatedNamesItsClass) {
  // The ProgID names the class, so it passes as allowed, but no class object stands behind it.
  // That moves the failure from the permission check to the creation itself.
  fakemodule::Registration module(true, false);
  try {
    singleton->Initialise(nullptr);
    FAIL() << "the module class has no class object";
  } catch (const MException& chain) {
    EXPECT_TRUE(Names(chain, _T("CreateScannerModule")));
    MString clsid;
    // Looks through the whole chain, since the class id may sit on any of its errors; if several
    // carry one, the outermost wins. The count test comes first because at() throws for a missing
    // key.
    for (int i = 0; i < chain.GetCount(); ++i) {
      const MError* error = chain.GetError(i);
      if (error && error->GetParameters().count(_T("clsid"))) {
        clsid = error->GetParameters().at(_T("clsid"));
      }
    }
    EXPECT_EQ(clsid, MGuid(fakemodule::kFakeModuleClsid).ToString());
  }
  EXPECT_FALSE(singleton->IsInitialised());
}

TEST_F(ScannerControlSingleton, TheReadyCountStartsAndStopsAcquisitionOnce) {
  fakemodule::Registration module(true);
  singleton->Initialise(nullptr);
  ASSERT_TRUE(singleton->IsInitialised());
  EXPECT_EQ(fakemodule::g_initialised, 1);
  ASSERT_NE(singleton->GetCaptureStore(), nullptr);
  ASSERT_NE(singleton->GetCaptureImageStore(), nullptr);
  // Takes the count from 0 to 3, and only the first step starts acquisition. The two releases that
  // follow leave it at 1, so the stop is due at the third.
  for (int i = 0; i < 3; ++i) singleton->RefReady();
  EXPECT_EQ(fakemodule::g_starts, 1);
  singleton->ReleaseReady();
  singleton->ReleaseReady();
  EXPECT_EQ(fakemodule::g_stops, 0);
  singleton->ReleaseReady();
  EXPECT_EQ(fakemodule::g_stops, 1);
  singleton->ReleaseReady();  // a ready count of 0 stays 0
  EXPECT_EQ(fakemodule::g_stops, 1);
}

TEST_F(ScannerControlSingleton, NumberedStartsAreSharedUntilTheirLastHolderGoes) {
  fakemodule::Registration module(true);
  singleton->Initialise(nullptr);
  // The number identifies one run of the acquisition: a second start while it runs gets the same
  // n, and each holder gives n back once. After the last release the next start gets n + 1.
  const LONG n = singleton->RefReady2();
  EXPECT_EQ(singleton->RefReady2(), n);
  EXPECT_EQ(fakemodule::g_starts, 1);
  singleton->ReleaseReady2(n);
  singleton->ReleaseReady2(n);
  EXPECT_EQ(fakemodule::g_stops, 1);
  EXPECT_EQ(singleton->RefReady2(), n + 1);
  EXPECT_EQ(fakemodule::g_starts, 2);
  try {
    // The run n is over and n + 1 is active, so this late release must not take away the new
    // holder's hold.
    singleton->ReleaseReady2(n);
    FAIL();
  } catch (const MException& chain) {
    EXPECT_TRUE(Names(chain, _T("MismatchedRelease")));
  }
  try {
    // A number that was never given out is refused under a different name than an outdated one.
    singleton->ReleaseReady2(-1);
    FAIL();
  } catch (const MException& chain) {
    EXPECT_TRUE(Names(chain, _T("NoSuchCaptureID")));
  }
  // The two refused releases must have left the hold count alone: this single valid release still
  // brings the second stop.
  singleton->ReleaseReady2(n + 1);
  EXPECT_EQ(fakemodule::g_stops, 2);
}

TEST_F(ScannerControlSingleton, ReadyAndNumberedHoldsShareOneAcquisition) {
  fakemodule::Registration module(true);
  singleton->Initialise(nullptr);
  singleton->RefReady();
  const LONG n = singleton->RefReady2();
  EXPECT_EQ(fakemodule::g_starts, 1);
  // The ready count falls to 0 here, but the numbered hold keeps acquisition running, so no stop
  // is counted until n is released too.
  singleton->ReleaseReady();
  EXPECT_EQ(fakemodule::g_stops, 0);
  singleton->ReleaseReady2(n);
  EXPECT_EQ(fakemodule::g_stops, 1);

  // The same again with the holds taken and released in the other order: the numbered one goes
  // first and the ready hold keeps acquisition running.
  const LONG m = singleton->RefReady2();
  singleton->RefReady();
  EXPECT_EQ(fakemodule::g_starts, 2);
  singleton->ReleaseReady2(m);
  EXPECT_EQ(fakemodule::g_stops, 1);
  singleton->ReleaseReady();
  EXPECT_EQ(fakemodule::g_stops, 2);
}

}  // namespace
