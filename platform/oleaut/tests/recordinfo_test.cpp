// Record information from registered type libraries: sizes, languages, what is missing, and records
// in arrays and variants.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/oleaut/recordinfo.h"
#include "platform/registry/registry.h"

namespace {

constexpr GUID kLibrary = {0x2A4C6E80, 0x1B3D, 0x4F5A, {0x81, 0x92, 0xA3, 0xB4, 0xC5, 0xD6, 0xE7, 0xF8}};
constexpr GUID kPoint = {0x7C1D2E3F, 0x4A5B, 0x4C6D, {0x8E, 0x9F, 0x10, 0x21, 0x32, 0x43, 0x54, 0x65}};
// Differs from kPoint only in the last byte and is not registered, so a lookup has to compare the
// whole GUID to miss it.
constexpr GUID kOther = {0x7C1D2E3F, 0x4A5B, 0x4C6D, {0x8E, 0x9F, 0x10, 0x21, 0x32, 0x43, 0x54, 0x66}};
const std::u16string kVersionKey = u"TypeLib\\{2A4C6E80-1B3D-4F5A-8192-A3B4C5D6E7F8}\\1.0";
// Records are registered below the version key, so a record is found only through the right
// library and version.
const std::u16string kPointKey = kVersionKey + u"\\Record\\{7C1D2E3F-4A5B-4C6D-8E9F-102132435465}";

// Two doubles take 16 bytes, the value the fixture registers as Size.
struct Point {
  double x;
  double y;
};

// Creates a key with a default value and, when size is given, a Size value. A null size leaves
// Size out, which lets a test register an incomplete record.
void WriteKey(const std::u16string& path, const char16_t* name, const DWORD* size) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const auto* text = reinterpret_cast<const BYTE*>(name);
  // The registry counts bytes and the terminator belongs to the data: "Point" is (5 + 1) * 2 = 12
  // bytes.
  EXPECT_EQ(RegSetValueExW(key, nullptr, 0, REG_SZ, text,
                           static_cast<DWORD>((std::char_traits<char16_t>::length(name) + 1) * 2)),
            ERROR_SUCCESS);
  if (size) {
    EXPECT_EQ(RegSetValueExW(key, u"Size", 0, REG_DWORD, reinterpret_cast<const BYTE*>(size), 4), ERROR_SUCCESS);
  }
  RegCloseKey(key);
}

// A library registered for one language with one record of two doubles.
class RegisteredLibrary : public testing::Test {
 protected:
  void Register(const char16_t* language, const DWORD* size) {
    // Removes what an earlier call or test registered; otherwise an old language key could satisfy
    // a lookup that should fail.
    RegDeleteTreeW(HKEY_CLASSES_ROOT, u"TypeLib");
    WriteKey(kVersionKey, u"PointLib", nullptr);
    // The language is a subkey named by its hexadecimal identifier without leading zeros, "0"
    // meaning any language.
    WriteKey(kVersionKey + u"\\" + language, u"", nullptr);
    WriteKey(kPointKey, u"Point", size);
  }
  // Asks for major version 1 of the test library; the defaults name the registered record and
  // minor version 0.
  HRESULT Find(LCID lcid, IRecordInfo** info, REFGUID record = kPoint, ULONG minor = 0) {
    return GetRecordInfoFromGuids(kLibrary, 1, minor, lcid, record, info);
  }
  const DWORD sixteen = 16;
};

TEST_F(RegisteredLibrary, GivesTheRecordsSizeAndIdentity) {
  Register(u"0", &sixteen);
  IRecordInfo* info = nullptr;
  ASSERT_EQ(Find(0x0409, &info), S_OK);
  ULONG size = 0;
  EXPECT_EQ(info->GetSize(&size), S_OK);
  EXPECT_EQ(size, 16u);
  GUID guid{};
  EXPECT_EQ(info->GetGuid(&guid), S_OK);
  EXPECT_EQ(guid, kPoint);
  IUnknown* unknown = nullptr;
  // QueryInterface adds a reference to the one returned by the lookup, so the two releases report
  // 1 and then 0.
  ASSERT_EQ(info->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
  EXPECT_EQ(unknown->Release(), 1u);
  EXPECT_EQ(info->Release(), 0u);
}

TEST_F(RegisteredLibrary, FindsTheLanguageItsPrimaryLanguageOrAnyLanguage) {
  const struct {
    const char16_t* registered;
    LCID asked;
    HRESULT result;
  } cases[] = {
      {u"409", 0x0409, S_OK},  {u"9", 0x0809, S_OK},   {u"0", 0x0407, S_OK},
      {u"409", 0x0407, TYPE_E_LIBNOTREGISTERED}, {u"409", 0x0809, TYPE_E_LIBNOTREGISTERED},
  };
  for (const auto& c : cases) {
    Register(c.registered, &sixteen);
    IRecordInfo* info = nullptr;
    EXPECT_EQ(Find(c.asked, &info), c.result) << static_cast<const void*>(c.registered) << " " << c.asked;
    EXPECT_EQ(info != nullptr, c.result == S_OK);
    if (info) info->Release();
  }
}

TEST_F(RegisteredLibrary, SaysWhatIsMissing) {
  Register(u"0", &sixteen);
  // Starting from a non-null pointer proves that a failed lookup writes null to it.
  IRecordInfo* info = reinterpret_cast<IRecordInfo*>(1);
  EXPECT_EQ(Find(0x0409, &info, kOther), TYPE_E_ELEMENTNOTFOUND);
  EXPECT_EQ(info, nullptr);
  EXPECT_EQ(Find(0x0409, &info, kPoint, 1), TYPE_E_LIBNOTREGISTERED) << "version 1.1";
  // kPoint names a record, not a library, so the search already fails at the library key.
  EXPECT_EQ(GetRecordInfoFromGuids(kPoint, 1, 0, 0x0409, kPoint, &info), TYPE_E_LIBNOTREGISTERED);
  EXPECT_EQ(Find(0x0409, nullptr), E_INVALIDARG);
  // A record that is present but has a zero or missing Size is reported as unreadable registration
  // data, not as an unknown element.
  const DWORD zero = 0;
  Register(u"0", &zero);
  EXPECT_EQ(Find(0x0409, &info), REGDB_E_READREGDB);
  Register(u"0", nullptr);
  EXPECT_EQ(Find(0x0409, &info), REGDB_E_READREGDB);
  RegDeleteTreeW(HKEY_CLASSES_ROOT, u"TypeLib");
  EXPECT_EQ(Find(0x0409, &info), TYPE_E_LIBNOTREGISTERED);
}

TEST_F(RegisteredLibrary, APlainRecordIsZeroedAndCopiedWhole) {
  Register(u"0", &sixteen);
  IRecordInfo* info = nullptr;
  ASSERT_EQ(Find(0x0409, &info), S_OK);
  Point a{1.5, -2.25};
  Point b{7.0, 8.0};
  // The source comes first, the reverse of memcpy.
  EXPECT_EQ(info->RecordCopy(&a, &b), S_OK);
  EXPECT_EQ(b.x, 1.5);
  EXPECT_EQ(b.y, -2.25);
  EXPECT_EQ(info->RecordClear(&b), S_OK);
  // The zeros are checked only after RecordInit, so the test settles nothing about the bytes
  // RecordClear leaves behind.
  EXPECT_EQ(info->RecordInit(&b), S_OK);
  EXPECT_EQ(b.x, 0.0);
  EXPECT_EQ(b.y, 0.0);
  EXPECT_EQ(info->RecordInit(nullptr), E_INVALIDARG);
  EXPECT_EQ(info->RecordClear(nullptr), E_INVALIDARG);
  EXPECT_EQ(info->RecordCopy(&a, nullptr), E_INVALIDARG);
  EXPECT_EQ(info->GetSize(nullptr), E_INVALIDARG);
  info->Release();
}

// A record description of 12-byte records that counts its references, copies and clears.
class CountingRecordInfo : public IRecordInfo {
 public:
  // Answers no interface at all, so an array can hold this description only by calling AddRef on
  // the pointer it was given.
  HRESULT QueryInterface(REFIID, void** object) override {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs; }
  // The object lives on the test's stack, so reaching zero must not delete it.
  ULONG Release() override { return --refs; }
  HRESULT RecordInit(PVOID p) override {
    // Here 12 bytes is the record size throughout; GetSize has to report the same number because
    // arrays space their records by it.
    std::memset(p, 0, 12);
    return S_OK;
  }
  HRESULT RecordClear(PVOID) override {
    ++clears;
    return S_OK;
  }
  HRESULT RecordCopy(PVOID from, PVOID to) override {
    ++copies;
    std::memcpy(to, from, 12);
    return S_OK;
  }
  HRESULT GetGuid(GUID* guid) override {
    *guid = kOther;
    return S_OK;
  }
  HRESULT GetSize(ULONG* size) override {
    *size = 12;
    return S_OK;
  }
  // The first reference is the test's own. A count back at 1 shows that the arrays have released
  // theirs.
  ULONG refs = 1;
  int copies = 0;
  int clears = 0;
};

TEST(RecordArray, HoldsRecordsOfTheDescriptionsSize) {
  CountingRecordInfo info;
  // Three records numbered from 1. The array keeps its own reference to the description, hence 2.
  SAFEARRAY* psa = SafeArrayCreateVectorEx(VT_RECORD, 1, 3, &info);
  ASSERT_NE(psa, nullptr);
  EXPECT_EQ(info.refs, 2u);
  EXPECT_EQ(SafeArrayGetDim(psa), 1u);
  EXPECT_EQ(SafeArrayGetElemsize(psa), 12u);
  VARTYPE vt = VT_EMPTY;
  EXPECT_EQ(SafeArrayGetVartype(psa, &vt), S_OK);
  EXPECT_EQ(vt, VT_RECORD);
  IRecordInfo* held = nullptr;
  // The returned pointer carries a reference for the caller, which is released right after the
  // check.
  ASSERT_EQ(SafeArrayGetRecordInfo(psa, &held), S_OK);
  EXPECT_EQ(held, &info);
  EXPECT_EQ(info.refs, 3u);
  held->Release();
  char* data = nullptr;
  ASSERT_EQ(SafeArrayAccessData(psa, reinterpret_cast<void**>(&data)), S_OK);
  EXPECT_EQ(std::string(data, 36), std::string(36, '\0')) << "records start zeroed";
  SafeArrayUnaccessData(psa);

  const char record[12] = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l'};
  // With lower bound 1, index 3 is the third record, at byte (3 - 1) * 12 = 24.
  LONG index = 3;
  ASSERT_EQ(SafeArrayPutElement(psa, &index, const_cast<char*>(record)), S_OK);
  EXPECT_EQ(std::string(data + 24, 12), "abcdefghijkl");
  char back[12] = {};
  ASSERT_EQ(SafeArrayGetElement(psa, &index, back), S_OK);
  EXPECT_EQ(std::string(back, 12), "abcdefghijkl");
  // One copy on the way in and one on the way out: both directions go through RecordCopy.
  EXPECT_EQ(info.copies, 2);
  EXPECT_EQ(SafeArrayDestroy(psa), S_OK);
  EXPECT_EQ(info.clears, 1 + 3) << "the replaced record, then each of the three";
  EXPECT_EQ(info.refs, 1u);
}

TEST(RecordArray, AVariantCopiesAndClearsItsRecords) {
  CountingRecordInfo info;
  SAFEARRAYBOUND bound{2, 0};
  VARIANT source;
  VariantInit(&source);
  source.vt = VT_ARRAY | VT_RECORD;
  source.parray = SafeArrayCreateEx(VT_RECORD, 1, &bound, &info);
  ASSERT_NE(source.parray, nullptr);
  // Fills both records directly, 2 * 12 = 24 bytes, without RecordCopy, so the later count covers
  // VariantCopy alone.
  std::memcpy(source.parray->pvData, "0123456789ABCDEFGHIJKLMN", 24);
  VARIANT copy;
  VariantInit(&copy);
  ASSERT_EQ(VariantCopy(&copy, &source), S_OK);
  EXPECT_EQ(copy.vt, VT_ARRAY | VT_RECORD);
  ASSERT_NE(copy.parray, source.parray);
  EXPECT_EQ(std::string(static_cast<char*>(copy.parray->pvData), 24), "0123456789ABCDEFGHIJKLMN");
  EXPECT_EQ(info.copies, 2);
  IRecordInfo* held = nullptr;
  ASSERT_EQ(SafeArrayGetRecordInfo(copy.parray, &held), S_OK);
  EXPECT_EQ(held, &info);
  held->Release();
  // The test, the source array and the copied array hold one reference each.
  EXPECT_EQ(info.refs, 3u);
  EXPECT_EQ(VariantClear(&copy), S_OK);
  EXPECT_EQ(VariantClear(&source), S_OK);
  // Each of the two arrays clears its two records; copying into an empty variant cleared nothing.
  EXPECT_EQ(info.clears, 4);
  EXPECT_EQ(info.refs, 1u);
}

TEST(RecordArray, NeedsARecordDescription) {
  SAFEARRAYBOUND bound{1, 0};
  // Without a description the element size is unknown, so no array can be created.
  EXPECT_EQ(SafeArrayCreateEx(VT_RECORD, 1, &bound, nullptr), nullptr);
  EXPECT_EQ(SafeArrayCreateVectorEx(VT_RECORD, 0, 1, nullptr), nullptr);
  SAFEARRAY* doubles = SafeArrayCreateVector(VT_R8, 0, 2);
  // An array of doubles has no description to return. The non-null start value shows that the
  // output is set to null on this failure too.
  IRecordInfo* info = reinterpret_cast<IRecordInfo*>(1);
  EXPECT_EQ(SafeArrayGetRecordInfo(doubles, &info), E_INVALIDARG);
  EXPECT_EQ(info, nullptr);
  EXPECT_EQ(SafeArrayGetRecordInfo(doubles, nullptr), E_INVALIDARG);
  SafeArrayDestroy(doubles);
  VARIANT single;
  VariantInit(&single);
  single.vt = VT_RECORD;
  EXPECT_EQ(VariantClear(&single), DISP_E_BADVARTYPE) << "a record outside an array is not held";
}

}  // namespace
