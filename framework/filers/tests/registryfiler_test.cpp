// The registry filers over the emulated registry: the key layout, the value types and their
// data, the build's view of HKEY_LOCAL_MACHINE, and the failing reads.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "framework/core/mstring.h"
#include "framework/filers/mfilertagged.h"
#include "framework/filers/mregistryfiler.h"
#include "platform/chars/utf.h"
#include "platform/registry/registry.h"
#include "framework/core/tests/support/testtext.h"

namespace {

using testtext::T;

// Reads a raw value through the registry API, in the given view.
struct RawValue {
  LONG status = -1;
  DWORD type = 0;
  std::u16string text;
  DWORD dword = 0;
  DWORD size = 0;
};

// Opens the key, reads one value and fills only the field that fits its type; the others keep
// their defaults. On failure, status holds the code of the call that failed, and callers check it
// where absence matters. A view of 0 leaves the choice to the platform's default.
RawValue QueryRaw(HKEY hive, const char16_t* path, const char16_t* name, REGSAM view) {
  RawValue v;
  HKEY key = nullptr;
  v.status = RegOpenKeyExW(hive, path, 0, KEY_READ | view, &key);
  if (v.status != ERROR_SUCCESS) return v;
  // The zeros end the text even if the stored string has no terminator, as long as it is shorter
  // than the buffer.
  BYTE data[256] = {0};
  // Goes in as the capacity of the buffer and comes back as the size of the data.
  v.size = sizeof data;
  v.status = RegQueryValueExW(key, name, nullptr, &v.type, data, &v.size);
  RegCloseKey(key);
  if (v.type == REG_DWORD) v.dword = *reinterpret_cast<DWORD*>(data);
  if (v.type == REG_SZ) v.text = reinterpret_cast<const char16_t*>(data);
  return v;
}

// Plants a string without going through the filers, so a test can put text where a reader expects
// a number. It returns void because the ASSERT macros need that; a failed one leaves only this
// helper.
void SetRawString(const char16_t* path, const char16_t* name, const char16_t* text) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                            nullptr),
            ERROR_SUCCESS);
  // The registry counts bytes and includes the terminator: "A" takes (1 + 1) * 2 = 4 bytes, the
  // size of a DWORD.
  const auto size = static_cast<DWORD>((std::char_traits<char16_t>::length(text) + 1) * 2);
  ASSERT_EQ(RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), size),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

// The filers put Software\Quorin in front of the name they are given, so this is where
// "API\Logging" ends up.
constexpr const char16_t* kMain = u"Software\\Quorin\\API\\Logging";

void CreateKey(HKEY hive, const char16_t* path, REGSAM view) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(hive, path, 0, nullptr, 0, KEY_ALL_ACCESS | view, nullptr, &key,
                            nullptr),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

// A fresh registry holds the base keys that every installed system has; the filers open them
// and create only the keys below.
class RegistryFiler : public testing::Test {
 protected:
  void SetUp() override {
    CreateKey(HKEY_CURRENT_USER, u"Software", KEY_WOW64_64KEY);
    // In the 64-bit view the path is taken literally, so this creates the key behind which the
    // 32-bit view's Software keys are found.
    CreateKey(HKEY_LOCAL_MACHINE, u"Software\\Wow6432Node", KEY_WOW64_64KEY);
  }
};

TEST_F(RegistryFiler, ValuesAndTheirRegistryForms) {
  IOutFilerTaggedRegistry w(T("API\\Logging"));
  ASSERT_TRUE(w.WriteChar(T("Char"), static_cast<char>(-1)));
  ASSERT_TRUE(w.WriteString(T("String"), T("C:\\Logs \xE2\x82\xAC")));
  ASSERT_TRUE(w.WriteDouble(T("Double"), 1.2345678901234567));
  ASSERT_TRUE(w.WriteFloat(T("Float"), 0.25f));
  ASSERT_TRUE(w.WriteBool(T("Bool"), true));
  ASSERT_TRUE(w.WriteByte(T("Byte"), 200));
  ASSERT_TRUE(w.WriteUShort(T("UShort"), 65535));
  ASSERT_TRUE(w.WriteShort(T("Short"), -2));
  ASSERT_TRUE(w.WriteULong(T("ULong"), 4000000000u));
  ASSERT_TRUE(w.WriteLong(T("Long"), -5));
  // The registry form has no place for a nested document: the write is refused, and so is the
  // matching read at the end.
  EXPECT_FALSE(w.WriteSubDocument(T("Sub"), T("<a/>")));

  struct Dword {
    const char16_t* name;
    DWORD value;
  };
  // Whole numbers, characters and booleans share one 32-bit form. Signed values are sign-extended,
  // so the char -1 becomes 0xFFFFFFFF and the short -2 becomes 0xFFFFFFFE, while the byte 200
  // stays 200.
  for (const Dword& d : {Dword{u"Char", 0xFFFFFFFFu}, Dword{u"Bool", 1}, Dword{u"Byte", 200},
                         Dword{u"UShort", 65535}, Dword{u"Short", 0xFFFFFFFEu},
                         Dword{u"ULong", 4000000000u}, Dword{u"Long", 0xFFFFFFFBu}}) {
    const RawValue v = QueryRaw(HKEY_CURRENT_USER, kMain, d.name, 0);
    ASSERT_EQ(v.status, ERROR_SUCCESS) << platform::Utf16ToUtf8(d.name);
    EXPECT_EQ(v.type, REG_DWORD);
    EXPECT_EQ(v.dword, d.value) << platform::Utf16ToUtf8(d.name);
  }
  RawValue s = QueryRaw(HKEY_CURRENT_USER, kMain, u"String", 0);
  EXPECT_EQ(s.type, REG_SZ);
  EXPECT_EQ(s.text, u"C:\\Logs \u20AC");
  // Reals are stored as text, a double with 15 significant digits and a float with 7, and with a
  // three-digit exponent.
  EXPECT_EQ(QueryRaw(HKEY_CURRENT_USER, kMain, u"Double", 0).text, u"1.23456789012346e+000");
  EXPECT_EQ(QueryRaw(HKEY_CURRENT_USER, kMain, u"Float", 0).text, u"2.500000e-001");

  IInFilerTaggedRegistry r(T("API\\Logging"));
  char c = 0;
  MString text;
  double d = 0;
  float f = 0;
  bool b = false;
  BYTE by = 0;
  USHORT us = 0;
  SHORT sh = 0;
  ULONG ul = 0;
  LONG l = 0;
  ASSERT_TRUE(r.ReadChar(T("Char"), &c, 0));
  EXPECT_EQ(c, -1);
  ASSERT_TRUE(r.ReadString(T("String"), &text, MString()));
  EXPECT_TRUE(text == T("C:\\Logs \xE2\x82\xAC"));
  ASSERT_TRUE(r.ReadDouble(T("Double"), &d, 0));
  // The stored text has rounded the value, so the comparison needs a tolerance; 0.25 survives its
  // text exactly.
  EXPECT_NEAR(d, 1.2345678901234567, 1e-14);
  ASSERT_TRUE(r.ReadFloat(T("Float"), &f, 0));
  EXPECT_EQ(f, 0.25f);
  ASSERT_TRUE(r.ReadBool(T("Bool"), &b, false));
  EXPECT_TRUE(b);
  ASSERT_TRUE(r.ReadByte(T("Byte"), &by, 0));
  EXPECT_EQ(by, 200);
  ASSERT_TRUE(r.ReadUShort(T("UShort"), &us, 0));
  EXPECT_EQ(us, 65535);
  ASSERT_TRUE(r.ReadShort(T("Short"), &sh, 0));
  EXPECT_EQ(sh, -2);
  // Reads the -2 stored as Short through the unsigned type: the same 32 bits then mean 4294967294.
  ASSERT_TRUE(r.ReadULong(T("Short"), &ul, 0));
  EXPECT_EQ(ul, 4294967294u);
  ASSERT_TRUE(r.ReadLong(T("Long"), &l, 0));
  EXPECT_EQ(l, -5);
  EXPECT_FALSE(r.ReadSubDocument(T("Sub"), &text));
}

TEST_F(RegistryFiler, GroupsAreSubkeys) {
  IOutFilerTaggedRegistry w(T("Scanner"));
  // The first argument is the filer to read from and the second the one to write to; each wrapper
  // here has only one of them.
  MFilerTagged out(nullptr, &w);
  ASSERT_TRUE(out.WriteLong(T("Top"), 1));
  ASSERT_TRUE(out.BeginGroup(T("A")));
  ASSERT_TRUE(out.BeginGroup(T("B")));
  ASSERT_TRUE(out.WriteLong(T("Deep"), 2));
  ASSERT_TRUE(out.EndGroup());
  ASSERT_TRUE(out.EndGroup());
  EXPECT_TRUE(out.EndGroup()) << "with no open group nothing changes";
  ASSERT_TRUE(out.WriteLong(T("Top2"), 3));

  EXPECT_EQ(QueryRaw(HKEY_CURRENT_USER, u"Software\\Quorin\\Scanner\\A\\B", u"Deep", 0).dword, 2u);
  // Top2 lies beside Top and not under A, which shows that the two EndGroup calls went back up and
  // the extra one did not climb above the base key.
  EXPECT_EQ(QueryRaw(HKEY_CURRENT_USER, u"Software\\Quorin\\Scanner", u"Top2", 0).dword, 3u);

  IInFilerTaggedRegistry r(T("scanner"));  // key names compare case-insensitively
  MFilerTagged in(&r, nullptr);
  LONG v = 0;
  ASSERT_TRUE(in.BeginGroup(T("a")));
  ASSERT_TRUE(in.BeginGroup(T("B")));
  ASSERT_TRUE(in.ReadLong(T("Deep"), &v, 0));
  EXPECT_EQ(v, 2);
  in.EndGroup();
  in.EndGroup();
  ASSERT_TRUE(in.ReadLong(T("Top"), &v, 0));
  EXPECT_EQ(v, 1);
}

TEST_F(RegistryFiler, FailingReadsKeepTheDefault) {
  // ReadLong rejects this value for its size, ReadChar rejects A for its type, and ReadDouble
  // rejects Blank because it contains no number.
  SetRawString(kMain, u"Long", u"more than four bytes");
  SetRawString(kMain, u"A", u"A");
  SetRawString(kMain, u"Blank", u"   ");
  IInFilerTaggedRegistry r(T("API\\Logging"));
  LONG l = 0;
  EXPECT_FALSE(r.ReadLong(T("Missing"), &l, 42));
  EXPECT_EQ(l, 42);
  EXPECT_FALSE(r.ReadLong(T("Long"), &l, 43));
  EXPECT_EQ(l, 43);
  char c = 0;
  EXPECT_FALSE(r.ReadChar(T("A"), &c, 'x')) << "not a REG_DWORD";
  EXPECT_EQ(c, 'x') << "a failed read keeps the default";
  double d = 0;
  EXPECT_FALSE(r.ReadDouble(T("Blank"), &d, 2.5));
  EXPECT_EQ(d, 2.5);
  MString s;
  EXPECT_FALSE(r.ReadString(T("Missing"), &s, T("def")));
  EXPECT_TRUE(s == T("def"));
  EXPECT_FALSE(r.SetRootKey(2));
  // Succeeds although A is a string, because its data is exactly 4 bytes long. The refused root
  // key 2 must not have moved the reader to another hive, where A does not exist.
  ASSERT_TRUE(r.ReadLong(T("A"), &l, 0)) << "the hive is still HKEY_CURRENT_USER";
}

TEST_F(RegistryFiler, ReaderNeverCreatesKeys) {
  IInFilerTaggedRegistry r(T("Fresh"));
  // The group does not exist either. Neither entering it nor reading below it may create a key on
  // the way, not even Software\Quorin.
  r.BeginGroup(T("Inner"));
  LONG l = 0;
  EXPECT_FALSE(r.ReadLong(T("A"), &l, 7));
  EXPECT_EQ(l, 7);
  EXPECT_NE(QueryRaw(HKEY_CURRENT_USER, u"Software\\Quorin", u"", KEY_WOW64_64KEY).status,
            ERROR_SUCCESS);
  HKEY key = nullptr;
  // Asks for the exact code, so that a failure for another reason, such as missing rights, does
  // not pass as absence.
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Quorin", 0, KEY_READ, &key),
            ERROR_FILE_NOT_FOUND);
}

// 64-bit modules reach the 32-bit view's keys of HKEY_LOCAL_MACHINE through
// Software\Wow6432Node; both views name the same keys.
TEST_F(RegistryFiler, MachineHiveUsesTheThirtyTwoBitView) {
  IOutFilerTaggedRegistry w(T("API\\Logging"));
  // Root key 1 selects HKEY_LOCAL_MACHINE; without this call a filer works in HKEY_CURRENT_USER.
  ASSERT_TRUE(w.SetRootKey(1));
  ASSERT_TRUE(w.WriteLong(T("DumpFlowOnExit"), 1));
  const RawValue v64 = QueryRaw(HKEY_LOCAL_MACHINE, u"Software\\Wow6432Node\\Quorin\\API\\Logging",
                                u"DumpFlowOnExit", KEY_WOW64_64KEY);
  ASSERT_EQ(v64.status, ERROR_SUCCESS);
  EXPECT_EQ(v64.dword, 1u);
  const RawValue v32 = QueryRaw(HKEY_LOCAL_MACHINE, u"Software\\Quorin\\API\\Logging",
                                u"DumpFlowOnExit", KEY_WOW64_32KEY);
  ASSERT_EQ(v32.status, ERROR_SUCCESS);
  EXPECT_EQ(v32.dword, 1u);
  // The same path in the 64-bit view is a different key, and the write must not have reached it.
  EXPECT_NE(QueryRaw(HKEY_LOCAL_MACHINE, u"Software\\Quorin\\API\\Logging", u"DumpFlowOnExit",
                     KEY_WOW64_64KEY)
                .status,
            ERROR_SUCCESS);

  IInFilerTaggedRegistry r(T("API\\Logging"));
  LONG l = 0;
  EXPECT_FALSE(r.ReadLong(T("DumpFlowOnExit"), &l, 0)) << "HKEY_CURRENT_USER has none";
  ASSERT_TRUE(r.SetRootKey(1));
  ASSERT_TRUE(r.ReadLong(T("DumpFlowOnExit"), &l, 0));
  EXPECT_EQ(l, 1);
}

TEST_F(RegistryFiler, NonAdministratorFailsAtTheMainKey) {
  // The key has to be made while creating is still allowed, as the rest of the test needs one that
  // exists.
  IOutFilerTaggedRegistry admin(T("Existing"));
  ASSERT_TRUE(admin.SetRootKey(1));
  ASSERT_TRUE(admin.WriteLong(T("V"), 1));
  setenv("QUORIN_REGISTRY_NONADMIN", "1", 1);
  IOutFilerTaggedRegistry user(T("Other"));
  user.SetRootKey(1);
  EXPECT_FALSE(user.WriteLong(T("V"), 2));
  IOutFilerTaggedRegistry existing(T("Existing"));
  existing.SetRootKey(1);
  // An existing key does not help the writer: it fails here just as it does for Other, which would
  // have to be created.
  EXPECT_FALSE(existing.WriteLong(T("V"), 3));
  IInFilerTaggedRegistry reader(T("Existing"));
  reader.SetRootKey(1);
  LONG v = 0;
  ASSERT_TRUE(reader.ReadLong(T("V"), &v, 0)) << "reading needs no rights to create";
  // Still the first value, so the refused write of 3 changed nothing.
  EXPECT_EQ(v, 1);
  // The variable applies to the whole process, so tests that run later would otherwise lose the
  // right to create machine keys.
  unsetenv("QUORIN_REGISTRY_NONADMIN");
}

}  // namespace
