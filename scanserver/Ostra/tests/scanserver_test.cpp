// The scan server object: its interface version, and the logging settings as the registry
// holds them (booleans stored as 1 only for VARIANT_TRUE, missing values failing the get), the
// log folder confined to existing folders under the allowed roots, and its interfaces reached
// through QueryInterface and Invoke.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/com/comobject.h"
#include "platform/files/path.h"
#include "platform/oleaut/bstr.h"
#include "platform/oleaut/ccomvariant.h"
#include "platform/registry/registry.h"
#include "scanserver/Ostra/ccomscanserver.h"
#include "scanserver/Ostra/tests/support/ostrainstallation.h"

namespace {

// Settings are put and read through the server's C++ methods, and in the last test through
// IDispatch, while StoredDword looks at the registry directly, so that a put and a get with the
// same mistake cannot hide it from each other. The fixture first sets up an installation that
// names this process's group as administrators, which the puts depend on, and then creates a
// server for the test. Failed calls are checked for what they leave behind as well as for their
// result.
const char16_t kLoggingKey[] =
    u"Software\\Wow6432Node\\Quorin\\QuorinScannerServiceNimba35\\Logging\\Modules";

// The DWORD the registry holds under the logging key; -1 when there is none.
long long StoredDword(const char16_t* name) {
  DWORD value = 0;
  DWORD size = sizeof value;
  // The flag admits only DWORD values, so a value stored with another type also gives -1. The
  // wider return type keeps -1 apart from a stored 0xFFFFFFFF, which comes back as 4294967295.
  if (RegGetValueW(HKEY_LOCAL_MACHINE, kLoggingKey, name, RRF_RT_REG_DWORD, nullptr, &value,
                   &size) != ERROR_SUCCESS) {
    return -1;
  }
  return value;
}

class ScanServer : public testing::Test {
 protected:
  ScanServer() {
    CComObject<CCoMScanServer>* made = nullptr;
    EXPECT_EQ(CComObject<CCoMScanServer>::CreateInstance(&made), S_OK);
    // The holder's reference keeps the object alive for the test; server is a plain pointer to the
    // same object and must not outlive it.
    holder = static_cast<DICoMScanServer*>(made);
    server = made;
  }
  HRESULT PutFolder(const std::string& folder) {
    const std::u16string text = platform::Utf8ToUtf16(folder);
    BSTR value = SysAllocString(text.c_str());
    // The string stays the caller's own, so it is freed here whether or not the folder was
    // accepted.
    const HRESULT hr = server->put_LogOutputFolder(value);
    SysFreeString(value);
    return hr;
  }

  // Declared first, so that its folders and registry values are in place before the constructor
  // body makes the server.
  ostratest::Installation installation;  // names this process's group as administrators
  CComPtr<DICoMScanServer> holder;
  CCoMScanServer* server = nullptr;
};

TEST_F(ScanServer, TheVersionIsFiveFourZero) {
  LONG major = -1, minor = -1, build = -1;
  // One null pointer fails the whole call before anything is written: major and build keep their
  // -1.
  EXPECT_EQ(server->GetVersion(&major, nullptr, &build), E_POINTER);
  EXPECT_EQ(major, -1);
  EXPECT_EQ(build, -1);
  ASSERT_EQ(server->GetVersion(&major, &minor, &build), S_OK);
  EXPECT_EQ(major, 5);
  EXPECT_EQ(minor, 4);
  EXPECT_EQ(build, 0);
}

TEST_F(ScanServer, BooleansAreStoredAsOneOnlyForVariantTrue) {
  // 7 is neither boolean value, so it shows that a failed get leaves the caller's variable alone.
  // The severity get differs: it fails too, but sets its result to 0.
  VARIANT_BOOL read = 7;
  EXPECT_EQ(server->get_LogAllModules(&read), E_FAIL);
  EXPECT_EQ(read, 7);
  // VARIANT_TRUE is -1, so a put of 1 is stored as 0 and reads back as VARIANT_FALSE.
  ASSERT_EQ(server->put_LogAllModules(1), S_OK);
  EXPECT_EQ(StoredDword(u"LogAllModules"), 0);
  ASSERT_EQ(server->get_LogAllModules(&read), S_OK);
  EXPECT_EQ(read, VARIANT_FALSE);
  ASSERT_EQ(server->put_LogAllModules(VARIANT_TRUE), S_OK);
  EXPECT_EQ(StoredDword(u"LogAllModules"), 1);
  ASSERT_EQ(server->get_LogAllModules(&read), S_OK);
  EXPECT_EQ(read, VARIANT_TRUE);
  ASSERT_EQ(server->put_ClearLogFileUponStart(VARIANT_TRUE), S_OK);
  EXPECT_EQ(StoredDword(u"ClearLogFileUponStart"), 1);
  EXPECT_EQ(server->get_ClearLogFileUponStart(nullptr), E_POINTER);
}

TEST_F(ScanServer, SeverityAndDeviceAreStoredAsGiven) {
  LONG severity = 9;
  EXPECT_EQ(server->get_Severity(&severity), E_FAIL);
  EXPECT_EQ(severity, 0);
  ASSERT_EQ(server->put_Severity(7), S_OK);
  EXPECT_EQ(StoredDword(u"Severity"), 7);
  ASSERT_EQ(server->get_Severity(&severity), S_OK);
  EXPECT_EQ(severity, 7);

  BSTR device = nullptr;
  EXPECT_EQ(server->get_LoggingDevice(&device), E_FAIL);
  EXPECT_EQ(device, nullptr);
  // The accented letter shows that the text survives storage beyond plain ASCII.
  BSTR written = SysAllocString(u"File d\u00E9vice");
  ASSERT_EQ(server->put_LoggingDevice(written), S_OK);
  SysFreeString(written);
  ASSERT_EQ(server->get_LoggingDevice(&device), S_OK);
  EXPECT_EQ(std::u16string(device), u"File d\u00E9vice");
  SysFreeString(device);
  // A null BSTR counts as an empty string. It is stored as an empty value, so the get after it
  // succeeds, unlike the first one, which found no value.
  ASSERT_EQ(server->put_LoggingDevice(nullptr), S_OK);
  ASSERT_EQ(server->get_LoggingDevice(&device), S_OK);
  EXPECT_EQ(SysStringLen(device), 0u);
  SysFreeString(device);
}

TEST_F(ScanServer, TheLogFolderMustBeAnExistingFolderUnderTheAllowedRoots) {
  const std::string logs = platform::MapPath(std::string_view("C:\\ProgramData\\Quorin\\Logs"));
  ASSERT_EQ(system(("mkdir -p '" + logs + "'").c_str()), 0);
  const std::string temp = platform::MapPath(std::string_view("C:\\Temp"));
  ASSERT_EQ(system(("mkdir -p '" + temp + "'").c_str()), 0);
  // The link lies under an allowed root and its target exists, so comparing the path's text alone
  // would let it through.
  ASSERT_EQ(symlink("/etc", (temp + "/etc").c_str()), 0);
  const char* refused[] = {
      "Quorin\\Logs",                            // relative
      "C:\\ProgramData\\Quorin\\Missing",        // does not exist
      "C:\\ProgramData\\Quorin\\Logs\\..\\..",   // climbs
      "C:\\Windows",                             // outside
      "/etc",
      "C:\\Temp\\etc",                           // a link
      "",
  };
  for (const char* folder : refused) EXPECT_EQ(PutFolder(folder), E_INVALIDARG) << folder;
  BSTR read = nullptr;
  // The get still fails, so none of the refused folders was stored.
  EXPECT_EQ(server->get_LogOutputFolder(&read), E_FAIL);
  ASSERT_EQ(PutFolder("C:\\ProgramData\\Quorin\\Logs"), S_OK);
  ASSERT_EQ(server->get_LogOutputFolder(&read), S_OK);
  EXPECT_EQ(std::u16string(read), u"C:\\ProgramData\\Quorin\\Logs");
  SysFreeString(read);
  // Host paths are taken as well as Windows ones, here with a slash at the end.
  EXPECT_EQ(PutFolder(logs + "/"), S_OK);
  EXPECT_EQ(PutFolder(temp), S_OK);
}

TEST_F(ScanServer, ARefusedCallerChangesNoSetting) {
  // Stored while the caller is still allowed, so there is a value that the refused put could have
  // changed.
  ASSERT_EQ(server->put_Severity(2), S_OK);
  installation.SetValue(kAdministratorGroupValue, "no-such-group-here");
  const bool root = geteuid() == 0;
  // Only the effective user changes, which lets a root process take its identity back below. The
  // results are kept in variables and checked after that.
  if (root) ASSERT_EQ(seteuid(65534), 0);
  const HRESULT severity = server->put_Severity(3);
  const HRESULT all = server->put_LogAllModules(VARIANT_TRUE);
  if (root) ASSERT_EQ(seteuid(0), 0);
  EXPECT_EQ(severity, E_ACCESSDENIED);
  EXPECT_EQ(all, E_ACCESSDENIED);
  EXPECT_EQ(StoredDword(u"Severity"), 2);
  EXPECT_EQ(StoredDword(u"LogAllModules"), -1);
}

TEST_F(ScanServer, ItsInterfacesAnswerThroughInvoke) {
  CComPtr<IDispatch> version;
  ASSERT_EQ(holder->QueryInterface(IID_DIScanVersion, reinterpret_cast<void**>(&version)), S_OK);
  CComVariant major, minor, build;
  VARIANT arguments[3];
  // Invoke expects the last argument first, so build stands at index 0 and major at index 2.
  const VARIANT* outs[3] = {&build, &minor, &major};  // in reverse order
  for (int i = 0; i < 3; ++i) {
    VariantInit(&arguments[i]);
    arguments[i].vt = VT_BYREF | VT_I4;
    // Invoke writes through this pointer straight into the variant's long. It does not touch that
    // variant's type, which is therefore set by hand.
    arguments[i].plVal = &const_cast<VARIANT*>(outs[i])->lVal;
    const_cast<VARIANT*>(outs[i])->vt = VT_I4;
  }
  DISPPARAMS parameters{arguments, nullptr, 3, 0};
  ASSERT_EQ(version->Invoke(DISPID_ScanVersion_GetVersion, IID_NULL, LOCALE_USER_DEFAULT,
                            DISPATCH_METHOD, &parameters, nullptr, nullptr, nullptr),
            S_OK);
  EXPECT_EQ(major.lVal, 5);
  EXPECT_EQ(minor.lVal, 4);
  EXPECT_EQ(build.lVal, 0);

  CComPtr<IDispatch> logging;
  ASSERT_EQ(holder->QueryInterface(IID_DIScanLogging, reinterpret_cast<void**>(&logging)), S_OK);
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_I4;
  value.lVal = SCAN_LOG_FLOW;
  // A property put must pass its new value as an argument named DISPID_PROPERTYPUT, hence the one
  // named argument in put.
  DISPID named = DISPID_PROPERTYPUT;
  DISPPARAMS put{&value, &named, 1, 1};
  ASSERT_EQ(logging->Invoke(DISPID_ScanLogging_Severity, IID_NULL, LOCALE_USER_DEFAULT,
                            DISPATCH_PROPERTYPUT, &put, nullptr, nullptr, nullptr),
            S_OK);
  EXPECT_EQ(StoredDword(u"Severity"), SCAN_LOG_FLOW);
  CComVariant result;
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  ASSERT_EQ(logging->Invoke(DISPID_ScanLogging_Severity, IID_NULL, LOCALE_USER_DEFAULT,
                            DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr),
            S_OK);
  EXPECT_EQ(result.vt, VT_I4);
  EXPECT_EQ(result.lVal, SCAN_LOG_FLOW);
}

}  // namespace
