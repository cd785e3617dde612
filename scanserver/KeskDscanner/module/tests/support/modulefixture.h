// The scanner module's test fixture: the fake devices, a module created as the scanner service
// creates it, with both stores set, and the errors and events it reports.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/com/objbase.h"
#include "scanserver/KeskDscanner/module/ccomscannermodulekeskd.h"
#include "scanserver/KeskDscanner/module/tests/support/moduledevices.h"

namespace moduletest {

class ModuleTest : public testing::Test {
 protected:
  void SetUp() override {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    devices = std::make_unique<Devices>(LeftOut());
    ASSERT_EQ(CCoMScannerModuleKeskD::CreateInstance(&module), S_OK);
    object = static_cast<CCoMScannerModuleKeskD*>(module.p);
    store = devices->MakeStore();
    imageStore = devices->MakeStore();
    ASSERT_EQ(module->put_CaptureStore(store), S_OK);
    ASSERT_EQ(module->put_CaptureImageStore(imageStore), S_OK);
  }
  void TearDown() override {
    events.reset();
    if (module) module->Uninitialize();
    object = nullptr;
    module.Release();
    store.Release();
    imageStore.Release();
    devices.reset();
    CoUninitialize();
  }
  virtual std::vector<Devices::Class> LeftOut() { return {}; }
  DeviceState& State() { return *devices->state; }
  void Record() { events = std::make_unique<EventRecorder>(module); }
  std::vector<std::string> Events() { return events->Events(); }

  // The newest entry name of a chain a call raises, empty when it raises none.
  template <class F>
  static std::string Raised(F call) {
    try {
      call();
    } catch (const MException& e) {
      const MError* error = e.GetError(e.GetCount() - 1);
      return error != nullptr ? std::string(static_cast<const TCHAR*>(error->GetName())) : "null";
    }
    return "";
  }

  std::unique_ptr<Devices> devices;
  CComPtr<DIScannerModule> module;
  CCoMScannerModuleKeskD* object = nullptr;
  CComPtr<IUnknown> store, imageStore;
  std::unique_ptr<EventRecorder> events;
};

}  // namespace moduletest
