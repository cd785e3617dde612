// The registrar's scripts: key modes, replacements, the standard class script, ProgID lookups and
// bad arguments.
#include <gtest/gtest.h>

#include <string>

#include "platform/com/objbase.h"
#include "platform/com/registrar.h"
#include "platform/guid/guid.h"

namespace {

using platform::RegistryScript;
using platform::ScriptKey;
using platform::ScriptKeyMode;
using platform::ScriptValue;

// Runs registry scripts against HKEY_CLASSES_ROOT and reads the keys back. A script is a tree of
// ScriptKey nodes, each with a mode that says what happens to existing content;
// ApplyRegistryScript walks it to register or, with FALSE, to unregister. Key builds the nodes,
// while CreateKey, KeyExists and Text prepare and inspect the registry directly. The later tests
// register a whole class through RegisterClassEntries and look it up by ProgID and CLSID. The
// 64-bit view given here must be the one that is written and read, or the checks would look at
// other keys.
constexpr REGSAM kView = KEY_WOW64_64KEY;

// Any failure to open counts as missing, not just an absent key.
bool KeyExists(const std::u16string& path) {
  HKEY key = nullptr;
  if (platform::registry::RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ | kView,
                                        &key) != ERROR_SUCCESS) {
    return false;
  }
  RegCloseKey(key);
  return true;
}

// A null name reads the key's default value. The size is in bytes, so up to 511 characters and the
// terminator fit; a longer or non-string value comes back as "<missing>".
std::u16string Text(const std::u16string& path, const char16_t* name = nullptr) {
  char16_t buffer[512] = {};
  DWORD size = sizeof(buffer);
  if (platform::registry::RegGetValueW(HKEY_CLASSES_ROOT, path.c_str(), name,
                                       RRF_RT_REG_SZ | RRF_SUBKEY_WOW6464KEY, nullptr, buffer,
                                       &size) != ERROR_SUCCESS) {
    return u"<missing>";
  }
  return buffer;
}

// ASSERT_EQ leaves only this helper, so the calling test goes on after a failure here.
void CreateKey(const std::u16string& path) {
  HKEY key = nullptr;
  ASSERT_EQ(platform::registry::RegCreateKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0,
                                                KEY_WRITE | kView, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

// The value is stored under an empty name, which makes it the key's default value. An empty
// defaultText adds no value at all.
ScriptKey Key(std::u16string name, ScriptKeyMode mode, std::u16string defaultText = u"") {
  ScriptKey key{std::move(name), mode, {}, {}};
  if (!defaultText.empty()) key.values.push_back(ScriptValue{u"", REG_SZ, defaultText, 0});
  return key;
}

TEST(RegistrarTest, KeyModesOnRegisterAndUnregister) {
  // Leftovers that registration must treat per mode.
  CreateKey(u"Forced\\Stale");
  CreateKey(u"Kept\\Foreign");
  RegistryScript script;
  // %Name% is replaced from the map and %% stands for one percent sign, so the text becomes "Thing
  // 100%".
  ScriptKey forced = Key(u"Forced", ScriptKeyMode::ForceRemove, u"%Name% 100%%");
  forced.subkeys.push_back(Key(u"Inner", ScriptKeyMode::Normal, u"%Name%"));
  ScriptKey kept = Key(u"Kept", ScriptKeyMode::Normal);
  kept.subkeys.push_back(Key(u"Mine", ScriptKeyMode::Normal, u"v"));
  ScriptKey root = Key(u"Root", ScriptKeyMode::NoRemove);
  root.subkeys.push_back(Key(u"Child", ScriptKeyMode::Normal, u"c"));
  // The keys are copied into the script, so their subkeys have to be added before this line.
  script.keys = {forced, kept, root};
  const platform::Replacements names{{u"Name", u"Thing"}};

  ASSERT_EQ(platform::ApplyRegistryScript(script, names, TRUE, kView), S_OK);
  // ForceRemove deletes the key with everything below it before writing it anew, while a Normal
  // key keeps the subkeys it finds.
  EXPECT_FALSE(KeyExists(u"Forced\\Stale"));
  EXPECT_EQ(Text(u"Forced"), u"Thing 100%");
  EXPECT_EQ(Text(u"Forced\\Inner"), u"Thing");
  EXPECT_TRUE(KeyExists(u"Kept\\Foreign"));
  EXPECT_EQ(Text(u"Kept\\Mine"), u"v");

  ASSERT_EQ(platform::ApplyRegistryScript(script, names, FALSE, kView), S_OK);
  EXPECT_FALSE(KeyExists(u"Forced"));
  EXPECT_FALSE(KeyExists(u"Kept\\Mine"));
  EXPECT_TRUE(KeyExists(u"Kept\\Foreign"));  // someone else's subkey keeps the key
  // NoRemove protects only the key itself; its Normal child is still removed.
  EXPECT_TRUE(KeyExists(u"Root"));
  EXPECT_FALSE(KeyExists(u"Root\\Child"));
  // Removing again finds nothing to remove.
  EXPECT_EQ(platform::ApplyRegistryScript(script, names, FALSE, kView), S_OK);
}

TEST(RegistrarTest, UnknownReplacementFails) {
  RegistryScript script;
  // The replacement map is empty, so the name cannot be resolved and registration fails instead of
  // writing the raw text.
  script.keys = {Key(u"Bad", ScriptKeyMode::Normal, u"%Missing%")};
  EXPECT_EQ(platform::ApplyRegistryScript(script, {}, TRUE, kView), E_INVALIDARG);
}

constexpr CLSID kClsid = {0x7A9C2F10, 0x0003, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x01}};
constexpr GUID kAppId = {0x7A9C2F10, 0x0003, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x02}};
constexpr GUID kLibId = {0x7A9C2F10, 0x0003, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x03}};

TEST(RegistrarTest, StandardClassScriptAndProgIdLookups) {
  const platform::ClassRegistration reg{&kClsid, u"Quorin.Sample.1", u"Quorin.Sample",
                                        u"Sample Class", u"free", &kAppId, &kLibId, true};
  // The LocalServer kind makes the module path go under LocalServer32.
  ASSERT_EQ(platform::RegisterClassEntries(reg, platform::ThisModule(),
                                           platform::ServerKind::LocalServer),
            S_OK);
  const std::u16string classKey = u"CLSID\\" + platform::GuidToString<char16_t>(kClsid);
  EXPECT_EQ(Text(classKey), u"Sample Class");
  EXPECT_EQ(Text(classKey, u"AppID"), platform::GuidToString<char16_t>(kAppId));
  EXPECT_EQ(Text(classKey + u"\\ProgID"), u"Quorin.Sample.1");
  EXPECT_EQ(Text(classKey + u"\\VersionIndependentProgID"), u"Quorin.Sample");
  EXPECT_TRUE(KeyExists(classKey + u"\\Programmable"));
  EXPECT_EQ(Text(classKey + u"\\LocalServer32"), platform::ThisModule().ModulePath());
  EXPECT_EQ(Text(classKey + u"\\LocalServer32", u"ThreadingModel"), u"free");
  EXPECT_EQ(Text(classKey + u"\\TypeLib"), platform::GuidToString<char16_t>(kLibId));
  EXPECT_EQ(Text(u"Quorin.Sample\\CurVer"), u"Quorin.Sample.1");

  CLSID found = CLSID_NULL;
  EXPECT_EQ(CLSIDFromProgID(u"Quorin.Sample.1", &found), S_OK);
  EXPECT_EQ(found, kClsid);
  // Cleared before each lookup, so an earlier result cannot pass for a new one. This one uses the
  // version-independent name in lower case, as lookups ignore case.
  found = CLSID_NULL;
  EXPECT_EQ(CLSIDFromProgID(u"quorin.sample", &found), S_OK);
  EXPECT_EQ(found, kClsid);
  found = CLSID_NULL;
  // CLSIDFromString takes a ProgID as well as a GUID in braces.
  EXPECT_EQ(CLSIDFromString(u"Quorin.Sample.1", &found), S_OK);
  EXPECT_EQ(found, kClsid);
  LPOLESTR progId = nullptr;
  ASSERT_EQ(ProgIDFromCLSID(kClsid, &progId), S_OK);
  EXPECT_EQ(std::u16string(progId), u"Quorin.Sample.1");
  // The string comes from the COM task allocator and belongs to the caller.
  CoTaskMemFree(progId);

  ASSERT_EQ(platform::UnregisterClassEntries(reg, platform::ThisModule(),
                                             platform::ServerKind::LocalServer),
            S_OK);
  EXPECT_FALSE(KeyExists(classKey));
  // CLSID is shared by all classes, so unregistering removes only this class's key below it.
  EXPECT_TRUE(KeyExists(u"CLSID"));
  EXPECT_FALSE(KeyExists(u"Quorin.Sample.1"));
  EXPECT_FALSE(KeyExists(u"Quorin.Sample"));
  EXPECT_EQ(CLSIDFromProgID(u"Quorin.Sample.1", &found), CO_E_CLASSSTRING);
  EXPECT_EQ(ProgIDFromCLSID(kClsid, &progId), REGDB_E_CLASSNOTREG);
}

TEST(RegistrarTest, ClassStringsAndBadArguments) {
  // Starts as a real class id to show that a null string succeeds and overwrites it with
  // CLSID_NULL.
  CLSID found = kClsid;
  EXPECT_EQ(CLSIDFromString(nullptr, &found), S_OK);
  EXPECT_EQ(found, CLSID_NULL);
  const std::u16string text = platform::GuidToString<char16_t>(kClsid);
  EXPECT_EQ(CLSIDFromString(text.c_str(), &found), S_OK);
  EXPECT_EQ(found, kClsid);
  struct Case {
    const char16_t* text;
    HRESULT expected;
  };
  // The first text lacks the last group of digits; the last one holds a valid id, but behind a key
  // path that is not accepted.
  const Case cases[] = {{u"{7A9C2F10-0003-4000-8000}", CO_E_CLASSSTRING},
                        {u"No.Such.ProgId", CO_E_CLASSSTRING},
                        {u"", CO_E_CLASSSTRING},
                        {u"CLSID\\{7A9C2F10-0003-4000-8000-000000000001}", CO_E_CLASSSTRING}};
  for (const auto& c : cases) EXPECT_EQ(CLSIDFromString(c.text, &found), c.expected);
  EXPECT_EQ(CLSIDFromProgID(nullptr, &found), E_INVALIDARG);
  EXPECT_EQ(CLSIDFromProgID(u"x", nullptr), E_INVALIDARG);
  EXPECT_EQ(ProgIDFromCLSID(kClsid, nullptr), E_INVALIDARG);
}

}  // namespace
