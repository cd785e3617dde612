// The component registry as a control library writes it: the device's settings factory and
// the controls of each item type, read back in order and within the reader's limits; the
// settings objects made through the factory and their round trip through a profile.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "api/QuorinCtrls/ccomnullscannersettings.h"
#include "api/QuorinCtrls/ccomsettingsobjectmap.h"
#include "api/QuorinCtrls/cdquorinconfigctrl.h"
#include "api/QuorinCtrls/csettingsobjectentry.h"
#include "api/QuorinCtrls/tests/support/registryvalues.h"
#include "framework/core/exceptionchain.h"
#include "framework/core/merrorcom.h"
#include "framework/core/mlogger.h"
#include "framework/core/mloggersettings.h"
#include "platform/com/classfactory.h"
#include "platform/com/comptr.h"
#include "platform/com/objbase.h"
#include "platform/chars/utf.h"
#include "platform/files/root.h"
#include "platform/guid/guid.h"
#include "platform/oleaut/ccombstr.h"
#include "platform/registry/registry.h"
#include "platform/resources/module.h"

namespace {

using ctrls_test::Text;

// Writes component registry keys as a control library would, then has settings entries read them,
// make settings objects and pass profile documents through them. The fixture links the device's
// class ID to a ProgID, whose components key names the null scanner factory, registered as a class
// object in this process. Tests add control values or damage the key, then call LoadFromRegistry,
// which has to succeed before CreateSettingsObject. The registry is shared, so the components tree
// is cleared before a fixture test starts. Failures arrive as exception chains with the cause
// first.
constexpr CLSID kDevice = {0x5B0E8A11, 0x2C4D, 0x4E6F, {0x80, 0x91, 0xA2, 0xB3, 0xC4, 0xD5, 0xE6, 0xF7}};
// Differs from kDevice in the last digit of the first field. SetUp writes no ProgID for it, so an
// entry has no way from this class ID to a components key.
constexpr CLSID kUnnamedDevice = {0x5B0E8A12, 0x2C4D, 0x4E6F, {0x80, 0x91, 0xA2, 0xB3, 0xC4, 0xD5, 0xE6, 0xF7}};
// The component's name in this path must equal the ProgID that SetUp stores for kDevice, because
// that is how the entry gets from a class ID to this key.
const std::u16string kDeviceKey = u"SOFTWARE\\Quorin\\API\\Components\\Test.Device.1\\SettingsObject";

// Creates the key if it is absent; a null name writes the key's default value. The byte count
// includes the ending null, so "Scanner" is stored as 8 characters, 16 bytes. A failed ASSERT
// leaves only this helper, not the test that called it.
void SetText(HKEY root, const std::u16string& key, const char16_t* name, const std::u16string& text,
             DWORD type = REG_SZ) {
  HKEY handle = nullptr;
  ASSERT_EQ(RegCreateKeyExW(root, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &handle, nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExW(handle, name, 0, type, reinterpret_cast<const BYTE*>(text.c_str()),
                           static_cast<DWORD>((text.size() + 1) * sizeof(char16_t))),
            ERROR_SUCCESS);
  RegCloseKey(handle);
}

// A multi-string value of the given strings (each ended by a null, the list by another).
void SetMulti(const std::u16string& key, const std::u16string& name,
              const std::vector<std::u16string>& strings) {
  // The nulls are part of the data, so its size is taken from the string's length and not up to
  // the first null. {"1"} becomes '1', null, null: 3 characters, 6 bytes. An empty list is the
  // closing null alone, 2 bytes.
  std::u16string data;
  for (const auto& s : strings) data += s + u'\0';
  data += u'\0';
  HKEY handle = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &handle, nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExW(handle, name.c_str(), 0, REG_MULTI_SZ,
                           reinterpret_cast<const BYTE*>(data.data()),
                           static_cast<DWORD>(data.size() * sizeof(char16_t))),
            ERROR_SUCCESS);
  RegCloseKey(handle);
}

// Joins the names from index 0 upwards, so the cause stands left of the error that was put on top
// of it: "cause < entry's error". Tests that care only about the upper error cut the text after "
// < ".
std::u16string ErrorNames(const MException& chain) {
  std::u16string names;
  for (int i = 0; i < chain.GetCount(); ++i) {
    if (i) names += u" < ";
    names += static_cast<const char16_t*>(chain.GetError(i)->GetName());
  }
  return names;
}

// A profile that keeps one document per settings type, and can refuse with the API's chain.
class DocumentProfile : public CComObjectRootEx<CComMultiThreadModel>, public IProfile {
 public:
  BEGIN_COM_MAP(DocumentProfile)
    COM_INTERFACE_ENTRY(IProfile)
  END_COM_MAP()
  HRESULT GetProfileObjectCLSID(ProfileObject, GUID*, IQuorinApiError**) override { return E_NOTIMPL; }
  // Defined further down, because its refusal creates a ChainError, which has to be a complete
  // type by then.
  HRESULT GetXmlInfo(ProfileSettingsType type, BSTR* value, IQuorinApiError** error) override;
  HRESULT SetXmlInfo(ProfileSettingsType type, BSTR value, IQuorinApiError**) override {
    documents[type] = MString::FromBSTR(value);
    return S_OK;
  }
  HRESULT Clone(IProfile**, IQuorinApiError**) override { return E_NOTIMPL; }
  HRESULT IsEqualTo(IProfile*, LONG*) override { return E_NOTIMPL; }
  HRESULT AssignFrom(IProfile*) override { return E_NOTIMPL; }

  // Keyed by settings type. Tests fill and read it directly, going round the interface, to see
  // exactly what was stored.
  std::map<LONG, MString> documents;
  // While true, GetXmlInfo fails with an error object; SetXmlInfo goes on storing documents.
  bool refuse = false;
};

// The API's error object of a refused call: its chain has one error of the API's own.
class ChainError : public CComObjectRootEx<CComMultiThreadModel>, public IQuorinApiError {
 public:
  BEGIN_COM_MAP(ChainError)
    COM_INTERFACE_ENTRY(IQuorinApiError)
  END_COM_MAP()
  HRESULT GetErrorMessage(BSTR*) override { return E_NOTIMPL; }
  HRESULT GetDetails(BSTR*, BSTR*) override { return E_NOTIMPL; }
  // Hands the chain over as XML text, so the receiver has to parse it back into errors. The string
  // is newly allocated and belongs to the caller.
  HRESULT GetException(BSTR* xml) override {
    MString document;
    WriteExceptionChain(MException(MError(_T("MProfile"), _T("GetXmlInfo"), _T("NoSuchSettings"))),
                        document);
    *xml = document.AllocSysString();
    return S_OK;
  }
};

// A refusal returns E_FAIL with an error object and leaves value untouched. Otherwise the caller
// gets a newly allocated copy of the document; a type not stored yet gives an empty one, because
// the map's operator[] inserts it.
HRESULT DocumentProfile::GetXmlInfo(ProfileSettingsType type, BSTR* value, IQuorinApiError** error) {
  if (refuse) {
    CComObject<ChainError>* made = nullptr;
    CComObject<ChainError>::CreateInstance(&made);
    // CreateInstance leaves the reference count at 0; this reference is the one the caller takes
    // over and releases.
    made->AddRef();
    *error = made;
    return E_FAIL;
  }
  *value = documents[type].AllocSysString();
  return S_OK;
}

class SettingsObjectEntryTest : public testing::Test {
 protected:
  // Builds the whole chain a lookup follows: class ID to ProgID, ProgID to the components key,
  // factory ProgID to factory class ID, and that to a live class object.
  void SetUp() override {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    SetText(HKEY_CLASSES_ROOT, u"CLSID\\" + Text(kDevice) + u"\\ProgID", nullptr, u"Test.Device.1");
    SetText(HKEY_CLASSES_ROOT, std::u16string(kNullScannerSettingsFactoryProgId) + u"\\CLSID", nullptr,
            Text(CLSID_CoMNullScannerSettingsFactory));
    ASSERT_EQ(CComClassFactory::Create(&platform::ThisModule(),
                                       &CCoMNullScannerSettingsFactory::_CreatorClass::CreateInstance,
                                       IID_IUnknown, reinterpret_cast<void**>(&m_factory)),
              S_OK);
    // With the class object registered here, creating the factory by its class ID needs no server
    // file. REGCLS_MULTIPLEUSE lets one registration serve repeated creations.
    ASSERT_EQ(CoRegisterClassObject(CLSID_CoMNullScannerSettingsFactory, m_factory,
                                    CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &m_cookie),
              S_OK);
    WriteDeviceKey();
  }
  // Deletes the complete components tree first, so no control value or damage from an earlier test
  // or case is left. The result is a device key with a factory and no controls. It is static and
  // needs no fixture state, so it can also be called again between cases.
  static void WriteDeviceKey() {
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Quorin\\API\\Components");
    SetText(HKEY_LOCAL_MACHINE, kDeviceKey, nullptr, u"Scanner");
    SetText(HKEY_LOCAL_MACHINE, kDeviceKey, u"SettingsFactory", kNullScannerSettingsFactoryProgId);
  }
  void TearDown() override {
    // The registration is revoked before the fixture drops its own reference, and both happen
    // while COM is still initialised.
    CoRevokeClassObject(m_cookie);
    m_factory.Release();
    CoUninitialize();
  }

  // The chain LoadFromRegistry raises, empty when it raised nothing.
  static MException LoadError(CSettingsObjectEntry& entry) {
    // The bool result is dropped: an entry that loaded and one that found no controls both give an
    // empty chain. Callers therefore check the count before they look at an error.
    try {
      entry.LoadFromRegistry();
    } catch (const MException& chain) {
      return chain;
    }
    return MException();
  }

  CComPtr<IUnknown> m_factory;
  // Identifies the class object registration; TearDown needs it to revoke.
  DWORD m_cookie = 0;
};

// The order comes from the number in the value's name, not from the order of writing or of the
// text: Control10 is written second but comes last, after Control7. Upper and lower case in the
// name make no difference.
TEST_F(SettingsObjectEntryTest, ControlsAreReadInTheirOrderWithTheirDefaults) {
  const std::u16string key = kDeviceKey + u"\\MeasurementControls";
  SetMulti(key, u"Control2", {u"2005", u"Vendor.Fov.1", u"1008"});
  // An icon of 0 counts as not given and becomes 1000, as the last expected row shows.
  SetMulti(key, u"Control10", {u"2001", u"Vendor.Advanced.1", u"0"});
  SetMulti(key, u"CONTROL1", {u"2004", u"Vendor.Laser.1", u"1007"});
  // The bare name without anything after "Control" is not taken; caption 2000 is missing from the
  // expected rows.
  SetMulti(key, u"Control", {u"2000", u"Vendor.Skipped.1", u"1001"});
  // A suffix that is no number reads as 0, which puts this control first. Its third string is
  // missing, so the icon is 1000.
  SetMulti(key, u"ControlX", {u"2002", u"Vendor.Diagnostics.1"});
  // With the caption alone, the control is still taken, with an empty ProgID and the default icon.
  SetMulti(key, u"control5", {u"2003"});
  SetMulti(key, u"Control7", {u"1"});  // 6 bytes of data with the list's end: taken
  SetMulti(key, u"Control8", {});      // 2 bytes: skipped
  // Sits under the same key, but its name does not begin with "Control", so it is ignored.
  SetMulti(key, u"Setting1", {u"2000", u"Vendor.Other.1", u"1000"});

  // The item type selects the subkey, here MeasurementControls; the settings type plays its part
  // later, when a settings object is made.
  CSettingsObjectEntry entry(kDevice, ScannerMeasurementSettings, ItemTypeScannerMeasurement);
  ASSERT_TRUE(entry.LoadFromRegistry());
  EXPECT_TRUE(entry.IsLoaded());
  EXPECT_EQ(entry.GetSettingsFactoryProgId(), MString(kNullScannerSettingsFactoryProgId));

  struct Expected {
    LONG order, caption;
    const char16_t* progId;
    LONG icon;
  };
  const Expected expected[] = {
      {0, 2002, u"Vendor.Diagnostics.1", 1000}, {1, 2004, u"Vendor.Laser.1", 1007},
      {2, 2005, u"Vendor.Fov.1", 1008},        {5, 2003, u"", 1000},
      {7, 1, u"", 1000},                        {10, 2001, u"Vendor.Advanced.1", 1000},
  };
  const auto& controls = entry.GetControls();
  // Nine values are written and six are taken: the bare name, the 2-byte value and Setting1 drop
  // out. The assertion also keeps the loop below within the expected array.
  ASSERT_EQ(controls.size(), std::size(expected));
  for (std::size_t i = 0; i < controls.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(controls[i].order, expected[i].order);
    EXPECT_EQ(controls[i].captionId, expected[i].caption);
    EXPECT_EQ(controls[i].progId, MString(expected[i].progId));
    EXPECT_EQ(controls[i].iconId, expected[i].icon);
  }
}

// An oversized value must be passed over without ending the enumeration. If the reader stopped at
// the first one, Control3 would be lost.
TEST_F(SettingsObjectEntryTest, AValueTooLongForTheReaderHidesNoLaterControl) {
  const std::u16string key = kDeviceKey + u"\\DiagnosticsControls";
  SetMulti(key, u"Control1", {u"2002", u"Vendor.First.1", u"1000"});
  // The data is 5 + 601 + 5 characters for the strings and 1 for the list's end: 612 characters,
  // 1224 bytes.
  SetMulti(key, u"Control2", {u"2002", std::u16string(600, u'x'), u"1000"});  // 1.2 kB of data
  // Here the name is what is too long, at 307 characters, while the data is short.
  SetMulti(key, u"Control" + std::u16string(300, u'9'), {u"2002", u"Vendor.LongName.1"});
  SetMulti(key, u"Control3", {u"2002", u"Vendor.Third.1", u"1002"});

  CSettingsObjectEntry entry(kDevice, ScannerConnectionSettings, ItemTypeScannerDiagnostics);
  ASSERT_TRUE(entry.LoadFromRegistry());
  const auto& controls = entry.GetControls();
  ASSERT_EQ(controls.size(), 2u);
  EXPECT_EQ(controls[0].progId, MString(u"Vendor.First.1"));
  EXPECT_EQ(controls[1].progId, MString(u"Vendor.Third.1"));
  EXPECT_EQ(controls[1].iconId, 1002);
}

TEST_F(SettingsObjectEntryTest, WhatTheKeyLacksDecidesTheOutcome) {
  // No controls of the item type: not loaded, no error.
  CSettingsObjectEntry diagnostics(kDevice, ScannerConnectionSettings, ItemTypeScannerDiagnostics);
  // The device key and its factory exist, only the DiagnosticsControls subkey is absent. That is
  // reported by the return value and not by an exception.
  EXPECT_FALSE(diagnostics.LoadFromRegistry());
  EXPECT_FALSE(diagnostics.IsLoaded());
  // Item type 0: the factory alone.
  CSettingsObjectEntry plain(kDevice, ScannerConnectionSettings, static_cast<ProfileConfigControlItemType>(0));
  // The same key that gave false above gives true here, since without an item type no controls are
  // looked for.
  EXPECT_TRUE(plain.LoadFromRegistry());
  EXPECT_TRUE(plain.GetControls().empty());
  // The ready settings read control values from the SettingsObject key itself.
  SetMulti(kDeviceKey, u"Control1", {u"2000", u"Vendor.Ready.1", u"1003"});
  CSettingsObjectEntry ready(kDevice, LocaliserReadySettingsForScanning, ItemTypeLocaliserReadyScanning);
  ASSERT_TRUE(ready.LoadFromRegistry());
  ASSERT_EQ(ready.GetControls().size(), 1u);
  // The value was written beside SettingsFactory in the device key, with no subkey in between.
  EXPECT_EQ(ready.GetControls()[0].iconId, 1003);

  CSettingsObjectEntry unknown(kUnnamedDevice, ScannerConnectionSettings, ItemTypeScannerDiagnostics);
  const MException unknownChain = LoadError(unknown);
  // One error only: an unknown device is the entry's own finding, with no system error beneath it,
  // unlike the broken keys in the next test, whose chains hold two.
  ASSERT_EQ(unknownChain.GetCount(), 1);
  EXPECT_EQ(ErrorNames(unknownChain), u"CSettingsObjectEntry.LoadFromRegistry:UnknownDeviceType");
  EXPECT_EQ(unknownChain.GetError(0)->GetParameters().at(_T("deviceCLSID")),
            MString(u"{5B0E8A12-2C4D-4E6F-8091-A2B3C4D5E6F7}"));
}

// Covers damage at two steps, opening the key and reading the factory's name. Each case must give
// a system error below the entry's error and leave the entry unloaded.
TEST_F(SettingsObjectEntryTest, ABrokenKeyRaisesItsError) {
  struct Case {
    const char* what;
    // The lambdas capture nothing, which is what lets them convert to a plain function pointer;
    // kDeviceKey is reachable because it is at namespace scope.
    void (*prepare)();
    const char16_t* error;
  };
  const Case cases[] = {
      {"no components key",
       [] { RegDeleteTreeW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Quorin\\API\\Components"); },
       u"OpenSettingsObjectRegistryKey"},
      {"no factory",
       [] {
         HKEY key = nullptr;
         RegOpenKeyExW(HKEY_LOCAL_MACHINE, kDeviceKey.c_str(), 0, KEY_ALL_ACCESS, &key);
         RegDeleteValueW(key, u"SettingsFactory");
         RegCloseKey(key);
       },
       u"QuerySettingsFactoryRegistryEntry"},
      {"factory of 300 characters",
       [] { SetText(HKEY_LOCAL_MACHINE, kDeviceKey, u"SettingsFactory", std::u16string(300, u'F')); },
       u"QuerySettingsFactoryRegistryEntry"},
      {"factory as a multi-string",
       [] { SetMulti(kDeviceKey, u"SettingsFactory", {u"Vendor.Factory.1"}); },
       u"QuerySettingsFactoryRegistryEntry"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Restores an intact key before the case damages it, so cases do not build on one another. The
    // first case removes the complete tree.
    WriteDeviceKey();
    c.prepare();
    CSettingsObjectEntry entry(kDevice, ScannerConnectionSettings, ItemTypeScannerDiagnostics);
    const MException chain = LoadError(entry);
    ASSERT_EQ(chain.GetCount(), 2);
    // "MErrorCom" has 9 characters; only the kind of the cause is compared, since the rest of its
    // name is not what this test fixes.
    EXPECT_EQ(ErrorNames(chain).substr(0, 9), u"MErrorCom");
    // Adding 3 steps over " < " to the start of the upper error's name.
    EXPECT_EQ(ErrorNames(chain).substr(ErrorNames(chain).find(u" < ") + 3),
              u"CSettingsObjectEntry.LoadFromRegistry:" + std::u16string(c.error));
    EXPECT_FALSE(entry.IsLoaded());
    // Nothing of a refused value may stay behind, even where a value of that name exists but is
    // too long or of the wrong type.
    EXPECT_EQ(entry.GetSettingsFactoryProgId().GetLength(), 0);
  }
}

// Walks through the three outcomes of CreateSettingsObject: called before loading, a settings type
// the factory knows, and one it turns down.
TEST_F(SettingsObjectEntryTest, TheFactoryMakesTheSettingsObjectOfTheEntrysType) {
  CSettingsObjectEntry entry(kDevice, ScannerMeasurementSettings, static_cast<ProfileConfigControlItemType>(0));
  CComPtr<IXmlBstrSerializable> settings;
  try {
    // The constructor reads nothing from the registry, so without LoadFromRegistry there is no
    // factory name to work with and the call throws NotLoaded.
    entry.CreateSettingsObject(&settings);
    FAIL() << "an entry not loaded made an object";
  } catch (const MException& chain) {
    EXPECT_EQ(ErrorNames(chain), u"CSettingsObjectEntry.CreateSettingsObject:NotLoaded");
  }
  ASSERT_TRUE(entry.LoadFromRegistry());
  entry.CreateSettingsObject(&settings);
  ASSERT_TRUE(settings);
  CComPtr<ITriggerSource> trigger;
  // Answering for ITriggerSource shows that the settings type reached the factory and the object
  // is more than a bare serialiser.
  EXPECT_EQ(settings->QueryInterface(IID_ITriggerSource, reinterpret_cast<void**>(&trigger)), S_OK);

  // The null factory makes nothing for a localiser's settings type.
  CSettingsObjectEntry localiser(kDevice, LocaliserConnectionSettings, static_cast<ProfileConfigControlItemType>(0));
  ASSERT_TRUE(localiser.LoadFromRegistry());
  CComPtr<IXmlBstrSerializable> none;
  try {
    localiser.CreateSettingsObject(&none);
    FAIL() << "the factory made a localiser's settings";
  } catch (const MException& chain) {
    ASSERT_EQ(chain.GetCount(), 2);
    // The factory's own HRESULT is kept as the cause at index 0, and the entry's error above it
    // names the step. The count is asserted first so that both indexes exist.
    EXPECT_EQ(static_cast<const MErrorCom*>(chain.GetError(0))->GetHResult(), E_INVALIDARG);
    EXPECT_EQ(MString(chain.GetError(1)->GetName()),
              MString(_T("CSettingsObjectEntry.CreateSettingsObject:CreateSettingsObject")));
  }
  EXPECT_FALSE(none);
}

TEST_F(SettingsObjectEntryTest, AFactoryWhoseServerOthersMayWriteIsRefused) {
  // A factory class served from a file in a folder every user may write.
  const std::string folder = platform::RootFolder() + "/open";
  ASSERT_EQ(mkdir(folder.c_str(), 0777), 0);
  // mkdir's mode is reduced by the process's umask, so chmod is needed to get exactly 0777.
  ASSERT_EQ(chmod(folder.c_str(), 0777), 0);
  const std::string file = folder + "/factory.so";
  std::FILE* made = std::fopen(file.c_str(), "w");
  ASSERT_NE(made, nullptr);
  std::fclose(made);
  // The file itself is writable by its owner alone, which leaves the folder as the only ground for
  // the refusal.
  chmod(file.c_str(), 0644);
  constexpr CLSID kOpenFactory = {0x5B0E8A13, 0x2C4D, 0x4E6F, {0x80, 0x91, 0xA2, 0xB3, 0xC4, 0xD5, 0xE6, 0xF7}};
  // The factory's name leads to the class ID, and the class ID's InprocServer32 to the file whose
  // permissions are examined.
  SetText(HKEY_CLASSES_ROOT, u"Vendor.OpenFactory.1\\CLSID", nullptr, Text(kOpenFactory));
  SetText(HKEY_CLASSES_ROOT, u"CLSID\\" + Text(kOpenFactory) + u"\\InprocServer32", nullptr,
          platform::Utf8ToUtf16(file));
  SetText(HKEY_LOCAL_MACHINE, kDeviceKey, u"SettingsFactory", u"Vendor.OpenFactory.1");

  CSettingsObjectEntry entry(kDevice, ScannerMeasurementSettings, static_cast<ProfileConfigControlItemType>(0));
  // Loading only reads the factory's name; the server is looked at when the factory is created, so
  // this succeeds.
  ASSERT_TRUE(entry.LoadFromRegistry());
  CComPtr<IXmlBstrSerializable> settings;
  try {
    entry.CreateSettingsObject(&settings);
    FAIL() << "a factory others may replace was created";
  } catch (const MException& chain) {
    ASSERT_EQ(chain.GetCount(), 2);
    EXPECT_EQ(static_cast<const MErrorCom*>(chain.GetError(0))->GetHResult(), E_ACCESSDENIED);
    // The step named is CreateSettingsFactory: the call ended before a factory existed, unlike the
    // localiser case, where the factory ran and CreateSettingsObject is named.
    EXPECT_EQ(MString(chain.GetError(1)->GetName()),
              MString(_T("CSettingsObjectEntry.CreateSettingsObject:CreateSettingsFactory")));
  }
  // The same file in a folder only its owner may write passes the check (and then fails to load).
  ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
  try {
    entry.CreateSettingsObject(&settings);
  } catch (const MException& chain) {
    // The file is empty and so no loadable library. Which load error results is left open; only
    // E_ACCESSDENIED is ruled out, as it would mean the folder check still refuses.
    EXPECT_NE(static_cast<const MErrorCom*>(chain.GetError(0))->GetHResult(), E_ACCESSDENIED);
  }
}

// Produces three warnings in turn, a skipped value, a refused factory and a refused control, and
// only then reads the log once for all of them.
TEST_F(SettingsObjectEntryTest, SkippedValuesAndRefusedServersAreLoggedWithTheirReason) {
  // The module's log takes warnings, into a folder of the test's own.
  const std::string logFolder = platform::RootFolder() + "/log/";
  ASSERT_EQ(mkdir(logFolder.c_str(), 0700), 0);
  const MLoggerSettings logging{MString(_T("API\\Logging"))};
  // The settings are in place before the first call that should log, with the severity at warning
  // level so that these messages are let through.
  ASSERT_TRUE(logging.WriteLong(_T("Severity"), MLogWarning));
  ASSERT_TRUE(logging.WriteString(_T("LogOutputFolder"), MString(platform::Utf8ToUtf16(logFolder).c_str())));

  // 5 + 601 + 1 characters make 1214 bytes, again more than the reader takes.
  SetMulti(kDeviceKey + u"\\DiagnosticsControls", u"Control1", {u"2002", std::u16string(600, u'x')});
  CSettingsObjectEntry diagnostics(kDevice, ScannerConnectionSettings, ItemTypeScannerDiagnostics);
  // True although no control was taken: the DiagnosticsControls key exists. With the key absent
  // the same entry returns false, so an empty list and a failed load are different outcomes.
  ASSERT_TRUE(diagnostics.LoadFromRegistry());
  EXPECT_TRUE(diagnostics.GetControls().empty());

  // A factory whose file every user may write, in a folder only its owner may write.
  const std::string closed = platform::RootFolder() + "/closed";
  ASSERT_EQ(mkdir(closed.c_str(), 0755), 0);
  const std::string file = closed + "/factory.so";
  std::FILE* made = std::fopen(file.c_str(), "w");
  ASSERT_NE(made, nullptr);
  std::fclose(made);
  // The reverse of the previous test: the folder passes and the file is what others may write. The
  // logged text therefore speaks of the server file, not the server folder.
  ASSERT_EQ(chmod(file.c_str(), 0666), 0);
  constexpr CLSID kWritableFactory = {0x5B0E8A14, 0x2C4D, 0x4E6F, {0x80, 0x91, 0xA2, 0xB3, 0xC4, 0xD5, 0xE6, 0xF7}};
  SetText(HKEY_CLASSES_ROOT, u"Vendor.WritableFactory.1\\CLSID", nullptr, Text(kWritableFactory));
  SetText(HKEY_CLASSES_ROOT, u"CLSID\\" + Text(kWritableFactory) + u"\\InprocServer32", nullptr,
          platform::Utf8ToUtf16(file));
  SetText(HKEY_LOCAL_MACHINE, kDeviceKey, u"SettingsFactory", u"Vendor.WritableFactory.1");
  CSettingsObjectEntry entry(kDevice, ScannerMeasurementSettings, static_cast<ProfileConfigControlItemType>(0));
  ASSERT_TRUE(entry.LoadFromRegistry());
  CComPtr<IXmlBstrSerializable> settings;
  try {
    entry.CreateSettingsObject(&settings);
    FAIL() << "a factory others may replace was created";
  } catch (const MException& chain) {
    EXPECT_EQ(static_cast<const MErrorCom*>(chain.GetError(0))->GetHResult(), E_ACCESSDENIED);
  }

  // A configuration control served from a folder every user may write.
  const std::string open = platform::RootFolder() + "/openpages";
  ASSERT_EQ(mkdir(open.c_str(), 0777), 0);
  ASSERT_EQ(chmod(open.c_str(), 0777), 0);
  constexpr CLSID kOpenControl = {0x5B0E8A15, 0x2C4D, 0x4E6F, {0x80, 0x91, 0xA2, 0xB3, 0xC4, 0xD5, 0xE6, 0xF7}};
  SetText(HKEY_CLASSES_ROOT, u"Vendor.OpenControl.1\\CLSID", nullptr, Text(kOpenControl));
  SetText(HKEY_CLASSES_ROOT, u"CLSID\\" + Text(kOpenControl) + u"\\InprocServer32", nullptr,
          platform::Utf8ToUtf16(open + "/control.so"));
  CDQuorinConfigCtrl page;
  // The control reports the refusal as a return value, where the settings entry throws a chain for
  // the same condition.
  EXPECT_EQ(page.Create(MString(u"Vendor.OpenControl.1"), nullptr, RECT{0, 0, 100, 100}), E_ACCESSDENIED);

  std::ifstream in(logFolder + "QuorinCtrls.log");
  // The extra parentheses round the first iterator keep this from being parsed as a function
  // declaration.
  const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The severity is set back before the checks, since the setting lives in the registry and would
  // outlast this test.
  logging.WriteLong(_T("Severity"), MLogError);
  EXPECT_NE(log.find("A components value whose name or data are too long is skipped"), std::string::npos) << log;
  EXPECT_NE(log.find("The settings factory Vendor.WritableFactory.1 is refused: the server file " + file +
                     " may be written by others than its owner"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("The configuration control Vendor.OpenControl.1 is refused: the server folder " + open +
                     " may be written by others than its owner"),
            std::string::npos)
      << log;
}

// Follows a document through LoadSettingsObjectInProfile: read from the profile, taken in by the
// settings object, then written back in that object's form. The two failures after it show which
// step is named when the reading from the profile or the parsing goes wrong.
TEST_F(SettingsObjectEntryTest, TheProfileKeepsTheDocumentAsTheSettingsObjectWritesIt) {
  CComObject<DocumentProfile>* profile = nullptr;
  ASSERT_EQ(CComObject<DocumentProfile>::CreateInstance(&profile), S_OK);
  // Takes the first reference, as CreateInstance leaves the count at 0. The raw pointer stays in
  // use for the test's own fields and is valid as long as held is.
  CComPtr<IProfile> held(profile);
  // The profile's document with something the null scanner does not keep.
  profile->documents[ScannerMeasurementSettings] =
      _T("<MFilerTaggedXml><NullScannerMeasurementSettings><Rate type=\"long\">5</Rate>")
      _T("</NullScannerMeasurementSettings></MFilerTaggedXml>");

  CSettingsObjectEntry entry(kDevice, ScannerMeasurementSettings, static_cast<ProfileConfigControlItemType>(0));
  ASSERT_TRUE(entry.LoadFromRegistry());
  CComPtr<IXmlBstrSerializable> settings;
  entry.CreateSettingsObject(&settings);
  entry.LoadSettingsObjectInProfile(profile, settings);
  CComBSTR written;
  ASSERT_EQ(settings->WriteXmlBstr(&written), S_OK);
  EXPECT_EQ(profile->documents[ScannerMeasurementSettings], MString::FromBSTR(written));
  // Rate was in the stored document but is unknown to the null scanner's settings, so it is gone
  // after the round trip; Find gives -1 for no match.
  EXPECT_EQ(profile->documents[ScannerMeasurementSettings].Find(_T("Rate")), -1);

  // The profile's refusal carries the API's own chain under the entry's error.
  profile->refuse = true;
  try {
    entry.LoadSettingsObjectInProfile(profile, settings);
    FAIL() << "a refused document was taken";
  } catch (const MException& chain) {
    // The left part was made in ChainError and travelled as XML, so this also shows that the entry
    // rebuilds the API's errors from that text and puts its own on top.
    EXPECT_EQ(ErrorNames(chain), u"MProfile.GetXmlInfo:NoSuchSettings < "
                                 u"CSettingsObjectEntry.LoadSettingsObjectInProfile:GetXmlInfo");
  }
  // A document of the other settings type is refused by the settings object.
  profile->refuse = false;
  // The profile hands this document out without complaint; its element name is that of connection
  // settings, so the failure comes one step later, in ReadXml.
  profile->documents[ScannerMeasurementSettings] =
      _T("<MFilerTaggedXml><NullScannerConnectionSettings/></MFilerTaggedXml>");
  try {
    entry.LoadSettingsObjectInProfile(profile, settings);
    FAIL() << "a connection document was read as measurement settings";
  } catch (const MException& chain) {
    EXPECT_EQ(ErrorNames(chain).substr(ErrorNames(chain).find(u" < ") + 3),
              u"CSettingsObjectEntry.LoadSettingsObjectInProfile:ReadXml");
  }
}

// Needs neither the fixture nor the registry, because the settings objects are made directly
// through their creators and the map only stores pointers by type.
TEST(SettingsObjectMapTest, HoldsOneObjectPerSettingsType) {
  CComObject<CCoMSettingsObjectMap>* map = nullptr;
  ASSERT_EQ(CComObject<CCoMSettingsObjectMap>::CreateInstance(&map), S_OK);
  CComPtr<IProfileSettingsObjectMap> held(map);
  CComPtr<IXmlBstrSerializable> connection, measurement, got;
  CCoMNullScannerConnSettings::_CreatorClass::CreateInstance(nullptr, IID_IXmlBstrSerializable,
                                                              reinterpret_cast<void**>(&connection));
  CCoMNullScannerMeasSettings::_CreatorClass::CreateInstance(nullptr, IID_IXmlBstrSerializable,
                                                              reinterpret_cast<void**>(&measurement));
  // Asking for a type not set yet is a failure and leaves the out pointer empty.
  EXPECT_EQ(map->GetSettingsObject(ScannerMeasurementSettings, &got), E_FAIL);
  EXPECT_FALSE(got);
  EXPECT_EQ(map->GetSettingsObject(ScannerMeasurementSettings, nullptr), E_INVALIDARG);
  EXPECT_EQ(map->SetSettingsObject(ScannerMeasurementSettings, measurement), S_OK);
  // A null object does not clear the slot: the call is refused, and the lookup below still finds
  // measurement.
  EXPECT_EQ(map->SetSettingsObject(ScannerMeasurementSettings, nullptr), E_INVALIDARG);
  EXPECT_EQ(map->SetSettingsObject(ScannerConnectionSettings, connection), S_OK);
  ASSERT_EQ(map->GetSettingsObject(ScannerMeasurementSettings, &got), S_OK);
  EXPECT_EQ(got.p, measurement.p);
  // The pointer must be empty before its address is passed again; otherwise the reference it holds
  // would be overwritten and never released.
  got.Release();
  // Setting a type again replaces its object. The map does not compare the object with the type:
  // connection settings are accepted under the measurement type.
  EXPECT_EQ(map->SetSettingsObject(ScannerMeasurementSettings, connection), S_OK);
  ASSERT_EQ(map->GetSettingsObject(ScannerMeasurementSettings, &got), S_OK);
  EXPECT_EQ(got.p, connection.p);
}

}  // namespace
