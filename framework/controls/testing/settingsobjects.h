// The settings-object tests of the driver control libraries: a fixture holding the library's
// settings factory, and the document an object writes.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "api/interfaces/quorinctrls.h"
#include "platform/com/coclass.h"
#include "platform/oleaut/ccombstr.h"

namespace controls_test {

// The document a settings object writes.
inline std::u16string Written(IXmlBstrSerializable* object) {
  CComBSTR written;
  EXPECT_EQ(object->WriteXmlBstr(&written), S_OK);
  return std::u16string(written, SysStringLen(written));
}

// Factory: the library's settings factory coclass.
template <class Factory>
class SettingsObjectsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CComObject<Factory>* made = nullptr;
    ASSERT_EQ(CComObject<Factory>::CreateInstance(&made), S_OK);
    factory = made;
  }
  CComPtr<IXmlBstrSerializable> Create(ProfileSettingsType type) {
    CComPtr<IXmlBstrSerializable> object;
    EXPECT_EQ(factory->CreateSettingsObject(type, &object), S_OK) << type;
    return object;
  }
  // The factory refuses each of `types` and a null out for `nullOutType`.
  void ExpectRefused(std::initializer_list<LONG> types, ProfileSettingsType nullOutType) {
    for (LONG type : types) {
      CComPtr<IXmlBstrSerializable> object;
      EXPECT_EQ(factory->CreateSettingsObject(static_cast<ProfileSettingsType>(type), &object),
                E_INVALIDARG)
          << type;
      EXPECT_FALSE(object);
    }
    EXPECT_EQ(factory->CreateSettingsObject(nullOutType, nullptr), E_POINTER);
  }

  CComPtr<IProfileSettingsFactory> factory;
};

}  // namespace controls_test
