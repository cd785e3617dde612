// The service server: what registration writes (and only that), the service it installs (its
// account, start, dependency and quoted program), what the other switches remove, a plain run
// that ends with its last object, and the privileges a service gives up.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <thread>

#include "platform/chars/utf.h"
#include "platform/com/coclass.h"
#include "platform/com/objbase.h"
#include "platform/com/objectmap.h"
#include "platform/com/registrar.h"
#include "platform/guid/guid.h"
#include "platform/registry/registry.h"
#include "platform/service/serviceserver.h"
#include "platform/service/winsvc.h"

// The protected, non-virtual destructor stops callers from deleting an object through the
// interface, which leaves Release as the way to let go of it.
struct IServed : IUnknown {
 protected:
  ~IServed() = default;
};
// Ties the interface to its id, which the tests use as IID_IServed when they ask the factory for
// an object.
QUORIN_DEFINE_IID(IServed, 0x1E0A9C33, 0x52D7, 0x4B6E, 0xA4, 0x18, 0x33, 0xC0, 0x6F, 0x81, 0x2D, 0x07);

namespace {

constexpr CLSID kServedClass = {
    0x6C1B0E42, 0x93A4, 0x4F0B, {0x8E, 0x21, 0x5A, 0x77, 0x0D, 0x19, 0x3B, 0x62}};
constexpr GUID kAppId = {0x0B8E5D17, 0x4A2C, 0x4E61, {0x9F, 0x03, 0x7C, 0x45, 0xE1, 0x2B, 0x90, 0x3D}};
const char16_t kName[] = u"QuorinTestServer";


// Carries the class id, the names and the AppID for the class's registration. The RegServer test
// looks up the second name, the one without a version number, to see that the class stayed
// registered.
const platform::ClassRegistration kRegistration{&kServedClass, u"Quorin.TestServed.1",
                                                u"Quorin.TestServed", u"Served", u"free",
                                                &kAppId, nullptr, false};

// A minimal class with no methods of its own, enough to be created and released. Its reference
// count uses the multithreaded model, as the server runs on another thread than the client.
class CServed : public CComObjectRootEx<CComMultiThreadModel>,
                public CComCoClass<CServed, &kServedClass>,
                public IServed {
 public:
  BEGIN_COM_MAP(CServed)
    COM_INTERFACE_ENTRY(IServed)
  END_COM_MAP()
  DECLARE_REGISTRY_CLASS(kRegistration)
};

}  // namespace

// Enters the class in the module's object map, which is how a server built on ThisModule() finds
// it without any test passing it in.
OBJECT_ENTRY_AUTO(kServedClass, CServed)

namespace {

// Returns "-" when the value is missing or not a string, which keeps it apart from a value that
// exists but is empty. An empty name reads the key's default value. The size passed to the
// registry counts bytes, not characters.
std::u16string ReadText(HKEY root, const std::u16string& key, const char16_t* name) {
  char16_t text[1024] = {};
  DWORD size = sizeof text;
  if (RegGetValueW(root, key.c_str(), name, RRF_RT_REG_SZ, nullptr, text, &size) != 0) return u"-";
  return text;
}

// The value with all bits set means missing and matches none of the numbers the tests expect.
DWORD ReadNumber(const std::u16string& key, const char16_t* name) {
  DWORD value = 0;
  DWORD size = sizeof value;
  if (RegGetValueW(HKEY_LOCAL_MACHINE, key.c_str(), name, RRF_RT_REG_DWORD, nullptr, &value,
                   &size) != 0) {
    return 0xFFFFFFFF;
  }
  return value;
}

// This key is relative to HKEY_CLASSES_ROOT, while the service key below is relative to
// HKEY_LOCAL_MACHINE.
std::u16string AppIdKey() { return u"AppID\\" + platform::GuidToString<char16_t>(kAppId); }
std::u16string ServiceKey() { return std::u16string(u"System\\CurrentControlSet\\Services\\") + kName; }

std::string Executable() {
  char path[4096];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  // readlink writes no terminator, so the string is built from the returned length. On failure it
  // is empty.
  return std::string(path, n > 0 ? static_cast<size_t>(n) : 0);
}

// Leaves the account at its default, so the tests that use this unchanged also check that default.
platform::ServiceServerDefinition Definition() {
  platform::ServiceServerDefinition definition;
  definition.serviceName = kName;
  definition.appId = kAppId;
  return definition;
}

// The AppID key of the test's registration (a class's script names the AppID but makes no key).
void MakeAppIdKey() {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, AppIdKey().c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &key, nullptr),
            0);
  RegCloseKey(key);
}

// Starts from a machine with no installed service and ends with Unregister, so that the next test
// finds the same. The registry is read directly rather than through the server, which checks the
// stored values themselves.
TEST(ServiceServer, TheServiceSwitchInstallsOnlyItsServiceUnderTheLeastPrivilegedAccount) {
  platform::ServiceServer server(platform::ThisModule(), Definition());
  EXPECT_TRUE(platform::InstalledServicePrograms().empty());
  ASSERT_EQ(server.Register(true), S_OK);
  EXPECT_EQ(ReadText(HKEY_CLASSES_ROOT, AppIdKey(), u"LocalService"), kName);
  EXPECT_EQ(ReadText(HKEY_LOCAL_MACHINE, ServiceKey(), u"ObjectName"),
            u"NT AUTHORITY\\LocalService");
  // The path is stored in quotes so that a folder name with a space does not cut the command line
  // short, yet InstalledServicePrograms returns it without them.
  EXPECT_EQ(ReadText(HKEY_LOCAL_MACHINE, ServiceKey(), u"ImagePath"),
            u"\"" + platform::Utf8ToUtf16(Executable()) + u"\"");
  EXPECT_EQ(ReadText(HKEY_LOCAL_MACHINE, ServiceKey(), u"DisplayName"), kName);
  EXPECT_EQ(ReadNumber(ServiceKey(), u"Start"), SERVICE_DEMAND_START);
  EXPECT_EQ(ReadNumber(ServiceKey(), u"Type"), SERVICE_WIN32_OWN_PROCESS);
  EXPECT_EQ(ReadNumber(ServiceKey(), u"ErrorControl"), SERVICE_ERROR_NORMAL);
  EXPECT_EQ(platform::InstalledServicePrograms(), std::vector<std::string>{Executable()});
  EXPECT_TRUE(server.ConfiguredAsService());
  EXPECT_FALSE(server.RunsAsLocalSystem());
  // The class is registered as this program's local server.
  EXPECT_NE(ReadText(HKEY_CLASSES_ROOT,
                     u"CLSID\\" + platform::GuidToString<char16_t>(kServedClass) + u"\\LocalServer32",
                     u""),
            u"-");
  // Installing again replaces the service rather than adding one.
  ASSERT_EQ(server.Register(true), S_OK);
  // One entry after two registrations shows that repeating the switch is harmless to the list.
  EXPECT_EQ(platform::InstalledServicePrograms().size(), 1u);
  EXPECT_EQ(server.Unregister(), S_OK);
}

// Goes from service to plain server. The service and the "LocalService" value must disappear,
// while the class must remain, which the CurVer key at the end shows.
TEST(ServiceServer, RegServerRemovesTheServiceAndItsNamingValue) {
  platform::ServiceServer server(platform::ThisModule(), Definition());
  ASSERT_EQ(server.Register(true), S_OK);
  ASSERT_EQ(server.Register(false), S_OK);
  EXPECT_EQ(ReadText(HKEY_CLASSES_ROOT, AppIdKey(), u"LocalService"), u"-");
  EXPECT_TRUE(platform::InstalledServicePrograms().empty());
  EXPECT_FALSE(server.ConfiguredAsService());
  EXPECT_NE(ReadText(HKEY_CLASSES_ROOT, std::u16string(u"Quorin.TestServed\\CurVer"), u""), u"-");
}

TEST(ServiceServer, UnregServerRemovesServiceAndClass) {
  platform::ServiceServer server(platform::ThisModule(), Definition());
  ASSERT_EQ(server.Register(true), S_OK);
  ASSERT_EQ(server.Unregister(), S_OK);
  EXPECT_TRUE(platform::InstalledServicePrograms().empty());
  EXPECT_EQ(ReadText(HKEY_CLASSES_ROOT, u"CLSID\\" + platform::GuidToString<char16_t>(kServedClass),
                     u""),
            u"-");
  const char* argv[] = {"server", "/unregserver"};
  // Everything is already gone here, so this also requires that removing nothing counts as
  // success. The argument uses a slash and lower case, the other accepted spelling of the switch.
  EXPECT_EQ(server.Main(2, argv), 0);
}

TEST(ServiceServer, ALocalSystemAccountIsKeptAsRecorded) {
  platform::ServiceServerDefinition definition = Definition();
  definition.account = platform::kLocalSystemAccount;
  platform::ServiceServer server(platform::ThisModule(), definition);
  ASSERT_EQ(server.Register(true), S_OK);
  // The answer comes from the account recorded with the installed service, so the registration
  // above has to happen first.
  EXPECT_TRUE(server.RunsAsLocalSystem());
  server.Unregister();
}

TEST(ServiceServer, APlainServerServesItsClassUntilTheLastObjectGoes) {
  // The key exists but has no "LocalService" value, so the server must take the plain path.
  MakeAppIdKey();
  platform::ServiceServer server(platform::ThisModule(), Definition());
  ASSERT_FALSE(server.ConfiguredAsService());
  int exitCode = -1;
  // Run blocks until the server ends, so it gets its own thread. That thread writes exitCode, and
  // the test reads it only after join, which puts the write before the read.
  std::thread run([&] { exitCode = server.Run(); });
  ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
  // The class is not in the registry: only the running server's class object answers.
  CComPtr<IClassFactory> factory;
  // The new thread may not have registered its class object yet, so the lookup is repeated until
  // it answers.
  while (CoGetClassObject(kServedClass, CLSCTX_LOCAL_SERVER, nullptr, IID_IClassFactory,
                          reinterpret_cast<void**>(&factory)) != S_OK) {
    std::this_thread::yield();
  }
  CComPtr<IUnknown> served;
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_IServed, reinterpret_cast<void**>(&served)), S_OK);
  // The factory goes while the served object is still held, so the server has something to live
  // for until the next line.
  factory.Release();
  served.Release();  // the last object: the run ends
  run.join();
  EXPECT_EQ(exitCode, 0);
  // The factory pointer is empty after its release and can take a new result. The lookup must fail
  // now, which shows that the ended run withdrew its class object.
  EXPECT_EQ(CoGetClassObject(kServedClass, CLSCTX_LOCAL_SERVER, nullptr, IID_IClassFactory,
                             reinterpret_cast<void**>(&factory)),
            REGDB_E_CLASSNOTREG);
  // Comes last because both interface pointers have to be released before COM is shut down on this
  // thread.
  CoUninitialize();
}

// Reads the calling thread's entry, since Linux keeps capabilities per thread and DropPrivileges
// acts on its caller. The result is all that follows the colon, including the tab, so the expected
// texts begin with one. A missing field gives "?".
std::string StatusLine(const char* field) {
  std::ifstream in("/proc/thread-self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(field, 0) == 0) return line.substr(line.find(':') + 1);
  }
  return "?";
}

// The drop cannot be undone: whatever runs later on this thread runs without capabilities, so a
// test that needs them must come before this one.
TEST(ServiceServer, ADroppedServiceHasNoCapabilitiesAndCannotGainAny) {
  EXPECT_TRUE(platform::ServiceServer::DropPrivileges());
  // A value of 1 means that starting another program can no longer add privileges, not even
  // through a set-user-id file.
  EXPECT_EQ(StatusLine("NoNewPrivs"), "\t1");
  EXPECT_EQ(StatusLine("CapEff"), "\t0000000000000000");
  EXPECT_EQ(StatusLine("CapPrm"), "\t0000000000000000");
  // The bounding set limits what a later program start could regain, so it has to be empty as well
  // as the effective and permitted sets. Each set is printed as 16 hex digits, one bit per
  // capability.
  EXPECT_EQ(StatusLine("CapBnd"), "\t0000000000000000");
}

}  // namespace
