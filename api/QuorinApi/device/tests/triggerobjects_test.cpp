// The trigger parameter and property objects handed to localiser drivers: their properties,
// reference handling, refused aggregation and registration.
#include <gtest/gtest.h>

#include "api/QuorinApi/device/ccomlocalisertriggerobjects.h"
#include "api/QuorinApi/device/tests/support/classinfo.h"
#include "api/QuorinApi/device/tests/support/comtest.h"
#include "framework/driverfw/tests/support/fakeclient.h"
#include "platform/com/module.h"
#include "platform/com/objbase.h"
#include "platform/registry/registry.h"

namespace {

using devicetest::Apartment;
using devicetest::TriggerObjectClasses;

// A failed creation is recorded as a non-fatal failure and yields an empty pointer, so a test that
// goes on to dereference the result asserts it first.
template <class I>
CComPtr<I> Create(const CLSID& clsid) {
  CComPtr<I> object;
  EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, __uuidof(I),
                             reinterpret_cast<void**>(&object)),
            S_OK);
  return object;
}

// Release returns the count left after the pair, which equals the count before AddRef. The number
// means something only while no other thread holds or drops references to the object.
ULONG References(IUnknown* object) {
  object->AddRef();
  return object->Release();
}

class TriggerObjects : public testing::Test {
 protected:
  // Members are built in declaration order and destroyed in reverse, so the apartment exists
  // before the classes and outlives them. Keep this order.
  Apartment apartment;
  TriggerObjectClasses classes;
};

// Each object's class information names its coclass with its interface as the default one.
TEST_F(TriggerObjects, ClassInformationNamesTheCoclassAndItsDefaultInterface) {
  devicetest::ExpectClassInfo(
      Create<ILocaliserTriggerParameters>(CLSID_CCoMLocaliserTriggerParameters),
      CLSID_CCoMLocaliserTriggerParameters, IID_ILocaliserTriggerParameters);
  devicetest::ExpectClassInfo(
      Create<ILocaliserTriggerProperties>(CLSID_CCoMLocaliserTriggerProperties),
      CLSID_CCoMLocaliserTriggerProperties, IID_ILocaliserTriggerProperties);
}

TEST_F(TriggerObjects, ParametersHoldTheConsumerAndTheFrequency) {
  CComPtr<ILocaliserTriggerParameters> parameters =
      Create<ILocaliserTriggerParameters>(CLSID_CCoMLocaliserTriggerParameters);
  ASSERT_TRUE(parameters);
  CComPtr<ILocaliserCycleConsumer> consumer;
  // The getter succeeds with a null result when nothing is stored. The pointer is therefore still
  // empty when its address is passed again further down, and no reference is overwritten.
  ASSERT_EQ(parameters->get_LocaliserCycleConsumer(&consumer), S_OK);
  EXPECT_EQ(consumer.p, nullptr) << "a fresh object holds no consumer";

  CComPtr<drivertest::FakeConsumer> fake = drivertest::FakeConsumer::Create();
  // The later checks compare with this baseline instead of a fixed number, because the fake's own
  // holder already counts.
  const ULONG before = References(fake);
  ASSERT_EQ(parameters->put_LocaliserCycleConsumer(fake), S_OK);
  EXPECT_EQ(References(fake), before + 1);
  // Storing the held object again has to take and drop one reference in balance. A setter that
  // only added would show before + 2 here, and the null put below could not bring the count back
  // to before.
  ASSERT_EQ(parameters->put_LocaliserCycleConsumer(fake), S_OK);
  EXPECT_EQ(References(fake), before + 1) << "the same consumer again changes no count";
  ASSERT_EQ(parameters->get_LocaliserCycleConsumer(&consumer), S_OK);
  EXPECT_EQ(consumer.p, static_cast<ILocaliserCycleConsumer*>(fake.p));
  // The getter handed out a reference of its own, which has to go before the count is compared
  // with the baseline.
  consumer.Release();
  // Null is a valid argument: it clears the slot and drops the object's reference to the consumer.
  ASSERT_EQ(parameters->put_LocaliserCycleConsumer(nullptr), S_OK);
  EXPECT_EQ(References(fake), before);

  // 66.5 has an exact binary representation, so the comparison below can be exact without a
  // tolerance.
  ASSERT_EQ(parameters->put_ExpectedTriggerFrequency(66.5), S_OK);
  DOUBLE frequency = 0.0;
  ASSERT_EQ(parameters->get_ExpectedTriggerFrequency(&frequency), S_OK);
  EXPECT_EQ(frequency, 66.5);
  EXPECT_EQ(parameters->get_ExpectedTriggerFrequency(nullptr), E_POINTER);
  EXPECT_EQ(parameters->get_LocaliserCycleConsumer(nullptr), E_POINTER);
}

TEST_F(TriggerObjects, PropertiesHoldTheDriversLimits) {
  CComPtr<ILocaliserTriggerProperties> properties =
      Create<ILocaliserTriggerProperties>(CLSID_CCoMLocaliserTriggerProperties);
  ASSERT_TRUE(properties);
  // Three different values, so a getter that read another property's field would return the wrong
  // number and fail.
  ASSERT_EQ(properties->put_MinimumTriggerFrequency(1.5), S_OK);
  ASSERT_EQ(properties->put_MaximumTriggerFrequency(120.0), S_OK);
  ASSERT_EQ(properties->put_MaximumReconstructedPositions(7), S_OK);
  DOUBLE minimum = 0.0;
  DOUBLE maximum = 0.0;
  ULONG positions = 0;
  EXPECT_EQ(properties->get_MinimumTriggerFrequency(&minimum), S_OK);
  EXPECT_EQ(properties->get_MaximumTriggerFrequency(&maximum), S_OK);
  EXPECT_EQ(properties->get_MaximumReconstructedPositions(&positions), S_OK);
  EXPECT_EQ(minimum, 1.5);
  EXPECT_EQ(maximum, 120.0);
  EXPECT_EQ(positions, 7u);
  EXPECT_EQ(properties->get_MinimumTriggerFrequency(nullptr), E_POINTER);
  EXPECT_EQ(properties->get_MaximumTriggerFrequency(nullptr), E_POINTER);
  EXPECT_EQ(properties->get_MaximumReconstructedPositions(nullptr), E_POINTER);
  EXPECT_EQ(properties->get_MinimumTriggerFrequency(&minimum), S_OK) << "nothing changed";
  EXPECT_EQ(minimum, 1.5);
}

// Each factory is made straight from the class's creator function, so the refusal is tested
// without going through the registered classes.
TEST_F(TriggerObjects, ClassObjectsRefuseAggregation) {
  for (platform::CreatorFunction creator :
       {&CCoMLocaliserTriggerParameters::_CreatorClass::CreateInstance,
        &CCoMLocaliserTriggerProperties::_CreatorClass::CreateInstance}) {
    CComPtr<IClassFactory> factory;
    const HRESULT hr = CComClassFactory::Create(&platform::ThisModule(), creator,
                                                IID_IClassFactory,
                                                reinterpret_cast<void**>(&factory));
    ASSERT_EQ(hr, S_OK);
    // Any COM object will do as the outer one. The smart pointer keeps it alive after the
    // temporary that created it is gone.
    CComPtr<IUnknown> outer = drivertest::FakeConsumer::Create()->GetUnknown();
    IUnknown* object = nullptr;
    // IUnknown is the only interface COM allows to be requested when aggregating. Asking for it
    // ensures that the refusal comes from the outer object and not from the interface requested.
    EXPECT_EQ(factory->CreateInstance(outer, IID_IUnknown, reinterpret_cast<void**>(&object)),
              CLASS_E_NOAGGREGATION);
    EXPECT_EQ(object, nullptr);
  }
}

// Reads a string value below HKEY_CLASSES_ROOT; a null name reads the key's default value. The
// size is passed in bytes, 512 for the 256 characters. Any failure, whether an absent key, another
// value type or a text too long for the buffer, comes back as "<missing>".
std::u16string Value(const char16_t* key, const char16_t* name = nullptr) {
  char16_t buffer[256] = {};
  DWORD size = sizeof buffer;
  if (RegGetValueW(HKEY_CLASSES_ROOT, key, name, RRF_RT_REG_SZ, nullptr, buffer, &size) !=
      ERROR_SUCCESS) {
    return u"<missing>";
  }
  return buffer;
}

TEST_F(TriggerObjects, RegistrationWritesProgIdsAndTheFreeThreadedClassKey) {
  ASSERT_EQ(CCoMLocaliserTriggerParameters::UpdateRegistry(TRUE), S_OK);
  ASSERT_EQ(CCoMLocaliserTriggerProperties::UpdateRegistry(TRUE), S_OK);
  const char16_t* parameters = u"CLSID\\{9859A56D-BA12-4930-8787-5EC615F33C63}";
  const char16_t* properties = u"CLSID\\{9F0C43AD-E9D3-4788-B36E-0C85A9AC326E}";
  // These checks are non-fatal, so a mismatch still lets the test run on to the calls that remove
  // the registry entries.
  EXPECT_EQ(Value(u"QuorinApi.LocaliserMsrmntSettings.1\\CLSID"),
            u"{9859A56D-BA12-4930-8787-5EC615F33C63}");
  EXPECT_EQ(Value(u"QuorinApi.LocaliserMsrmntSettings\\CurVer"),
            u"QuorinApi.LocaliserMsrmntSettings.1");
  EXPECT_EQ(Value(u"QuorinApi.LocaliserTriggerProperties\\CurVer"),
            u"QuorinApi.LocaliserTriggerProperties.1");
  EXPECT_EQ(Value(parameters), u"CCoMLocaliserTriggerParameters Object");
  EXPECT_EQ(Value(properties), u"CCoMLocaliserTriggerProperties Object");
  // The concatenated key is a temporary that lives until the end of the full expression, so its
  // c_str() stays valid during the call. The comparison is case-sensitive.
  EXPECT_EQ(Value((std::u16string(parameters) + u"\\InprocServer32").c_str(), u"ThreadingModel"),
            u"free");
  EXPECT_EQ(Value(parameters, u"AppID"), u"{5858D28D-0963-40E2-B637-12797037810E}");
  EXPECT_EQ(Value((std::u16string(properties) + u"\\TypeLib").c_str()),
            u"{5858D28D-0963-40E2-B637-12797037810E}");
  ASSERT_EQ(CCoMLocaliserTriggerParameters::UpdateRegistry(FALSE), S_OK);
  // Reads the same value that was found above, so "<missing>" here shows that unregistering
  // removed it.
  EXPECT_EQ(Value(u"QuorinApi.LocaliserMsrmntSettings.1\\CLSID"), u"<missing>");
  ASSERT_EQ(CCoMLocaliserTriggerProperties::UpdateRegistry(FALSE), S_OK);
}

}  // namespace
