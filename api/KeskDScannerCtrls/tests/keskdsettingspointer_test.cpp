// In-process callers reach the measurement settings object itself through IGetPointer; the
// connection settings object offers no such access.
#include <gtest/gtest.h>

#include "api/KeskDScannerCtrls/ccomkeskdsettings.h"
#include "platform/com/comptr.h"
#include "platform/com/objbase.h"

namespace {

// Each test has its own single-threaded apartment, entered before any object is made.
class SettingsPointer : public testing::Test {
 protected:
  void SetUp() override { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
  void TearDown() override { CoUninitialize(); }
};

// A caller gets an untyped address, so both sides must agree on the type behind it: a pointer to
// CCoMKeskDMeasSettings.
TEST_F(SettingsPointer, TheMeasurementObjectHandsOutItsOwnAddress) {
  CComObject<CCoMKeskDMeasSettings>* made = nullptr;
  ASSERT_EQ(CComObject<CCoMKeskDMeasSettings>::CreateInstance(&made), S_OK);
  CComPtr<IXmlBstrSerializable> held(made);
  CComPtr<IGetPointer> access;
  ASSERT_EQ(held->QueryInterface(IID_IGetPointer, reinterpret_cast<void**>(&access.p)), S_OK);
  void* object = nullptr;
  ASSERT_EQ(access->GetPointer(&object), S_OK);
  // The inner cast matters: an interface pointer into an object with several bases can have a
  // different address, and comparing made directly would not name the agreed type.
  EXPECT_EQ(object, static_cast<void*>(static_cast<CCoMKeskDMeasSettings*>(made)));
  EXPECT_EQ(access->GetPointer(nullptr), E_POINTER);
}

// The refusal must be E_NOINTERFACE with the output pointer left null, as COM requires of a failed
// query.
TEST_F(SettingsPointer, TheConnectionObjectHasNone) {
  CComObject<CCoMKeskDConnSettings>* made = nullptr;
  ASSERT_EQ(CComObject<CCoMKeskDConnSettings>::CreateInstance(&made), S_OK);
  CComPtr<IXmlBstrSerializable> held(made);
  CComPtr<IGetPointer> access;
  EXPECT_EQ(held->QueryInterface(IID_IGetPointer, reinterpret_cast<void**>(&access.p)), E_NOINTERFACE);
  EXPECT_EQ(access, nullptr);
}

}  // namespace
