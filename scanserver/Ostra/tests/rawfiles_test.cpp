// Raw files of the installation folder through SetFile and GetFile: every byte in order,
// empty files, replacement through a temporary file, a stream that is not a byte array
// refused before anything is touched, and names that would leave the folder refused.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/com/comobject.h"
#include "platform/oleaut/bstr.h"
#include "platform/oleaut/ccomvariant.h"
#include "scanserver/Ostra/ccomfiletransfer.h"
#include "scanserver/Ostra/tests/support/ostrainstallation.h"

namespace {

using ostratest::ByteArray;
using ostratest::Bytes;
using ostratest::FileBytes;
using ostratest::WriteFileBytes;

// Pairs a test installation with a file transfer object and wraps its raw file calls, so tests
// work with names and strings.
class RawFiles : public testing::Test {
 protected:
  RawFiles() {
    CComObject<CCoMFileTransfer>* made = nullptr;
    EXPECT_EQ(CComObject<CCoMFileTransfer>::CreateInstance(&made), S_OK);
    // holder keeps the object alive; transfer is a borrowed pointer to it for direct calls.
    holder = static_cast<DIFileTransfer*>(made);
    transfer = made;
  }
  HRESULT SetFile(const char16_t* name, const std::string& bytes) {
    VARIANT stream = ByteArray(bytes);
    BSTR text = SysAllocString(name);
    // The name and the array belong to the caller and are freed after the call, also when it
    // fails.
    const HRESULT hr = transfer->SetFile(text, stream);
    SysFreeString(text);
    VariantClear(&stream);
    return hr;
  }
  HRESULT GetFile(const char16_t* name, std::string* bytes) {
    // Starts as a long, so a call that leaves the stream alone is reported as "<untouched>" and
    // can be told from one that returned an empty array.
    CComVariant stream(LONG{9});
    BSTR text = SysAllocString(name);
    const HRESULT hr = transfer->GetFile(text, &stream);
    SysFreeString(text);
    *bytes = stream.vt == VT_I4 ? "<untouched>" : Bytes(stream);
    return hr;
  }

  ostratest::Installation installation;
  CComPtr<DIFileTransfer> holder;
  CCoMFileTransfer* transfer = nullptr;
};

TEST_F(RawFiles, EveryByteArrivesInOrderAndComesBack) {
  std::string large(20000, '\0');
  // The second term shifts the pattern by one every 256 bytes: byte 0 is 0 and byte 256 is 1. A
  // swapped or repeated 256-byte piece would therefore differ, not only a lost byte.
  for (size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>(i * 31 + i / 256);
  ASSERT_EQ(SetFile(u"Configuration\\large.bin", large), S_OK);
  EXPECT_EQ(FileBytes(installation.File("large.bin")), large);
  std::string read;
  ASSERT_EQ(GetFile(u"Configuration/large.bin", &read), S_OK);
  EXPECT_EQ(read, large);
  // At once again: the read left the file closed.
  ASSERT_EQ(SetFile(u"Configuration\\large.bin", ""), S_OK);
  EXPECT_EQ(FileBytes(installation.File("large.bin")), "");
  // A full Windows path is accepted when it lies in the installation folder.
  ASSERT_EQ(GetFile(u"C:\\Program Files\\Quorin\\QuorinScannerServiceNimba35\\Configuration\\large.bin",
                    &read),
            S_OK);
  EXPECT_EQ(read, "");
  // Nothing is left beside the file.
  struct stat info {};
  EXPECT_EQ(stat((installation.Folder() + "/Configuration").c_str(), &info), 0);
  EXPECT_EQ(info.st_nlink, 2u);
}

TEST_F(RawFiles, AStreamThatIsNotAByteArrayIsRefusedAndTruncatesNothing) {
  const std::string file = installation.File("kept.cfg");
  WriteFileBytes(file, "kept");
  CComVariant number(LONG{4});
  BSTR name = SysAllocString(u"Configuration\\kept.cfg");
  EXPECT_EQ(transfer->SetFile(name, number), E_INVALIDARG);
  // Two dimensions of two bytes each: the element type is right, so only the number of dimensions
  // can cause the refusal.
  SAFEARRAYBOUND bounds[2] = {{2, 0}, {2, 0}};
  VARIANT square;
  VariantInit(&square);
  square.vt = VT_ARRAY | VT_UI1;
  square.parray = SafeArrayCreate(VT_UI1, 2, bounds);
  EXPECT_EQ(transfer->SetFile(name, square), E_INVALIDARG);
  VariantClear(&square);
  SysFreeString(name);
  EXPECT_EQ(FileBytes(file), "kept");
  // A missing folder gives S_FALSE, which SUCCEEDED counts as success, so a caller has to compare
  // with S_OK to know that the file was written.
  EXPECT_EQ(SetFile(u"Missing\\folder.cfg", "x"), S_FALSE);
  std::string read;
  EXPECT_EQ(GetFile(u"Configuration\\missing.cfg", &read), E_FAIL);
  EXPECT_EQ(read, "<untouched>");
  CComVariant* none = nullptr;
  EXPECT_EQ(transfer->GetFile(nullptr, none), E_POINTER);
}

TEST_F(RawFiles, NamesThatWouldLeaveTheInstallationFolderAreRefused) {
  const std::string outside = installation.Folder() + "/../outside.cfg";
  WriteFileBytes(outside, "outside");
  WriteFileBytes(installation.File("inside.cfg"), "inside");
  // Both links lie inside the folder and lead out of it, one to a file and one to the parent
  // folder.
  ASSERT_EQ(symlink(outside.c_str(), installation.File("link.cfg").c_str()), 0);
  ASSERT_EQ(symlink((installation.Folder() + "/..").c_str(),
                    (installation.Folder() + "/up").c_str()),
            0);
  // One name begins with the installation folder and then climbs out, so comparing the beginning
  // is not enough. The two names that use the links contain no ".." at all and are refused for
  // where they lead.
  const char16_t* refused[] = {
      u"..\\outside.cfg",
      u"Configuration\\..\\..\\outside.cfg",
      u"C:\\Program Files\\Quorin\\QuorinScannerServiceNimba35\\..\\outside.cfg",
      u"C:\\Windows\\win.ini",
      u"/etc/passwd",
      u"\\\\server\\share\\file",
      u"Configuration\\link.cfg",
      u"up\\outside.cfg",
      u"",
  };
  for (const char16_t* name : refused) {
    std::string read;
    EXPECT_EQ(GetFile(name, &read), E_ACCESSDENIED) << platform::Utf16ToUtf8(name);
    EXPECT_EQ(read, "<untouched>");
    EXPECT_EQ(SetFile(name, "written"), E_ACCESSDENIED) << platform::Utf16ToUtf8(name);
  }
  // Each refused name was also written to, so the unchanged text shows that none of those writes
  // arrived.
  EXPECT_EQ(FileBytes(outside), "outside");
  std::string read;
  // A leading ".\" stays in the folder and is accepted.
  ASSERT_EQ(GetFile(u".\\Configuration\\inside.cfg", &read), S_OK);
  EXPECT_EQ(read, "inside");
}

}  // namespace
