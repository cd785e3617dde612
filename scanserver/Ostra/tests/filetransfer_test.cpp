// The scan runtime's file transfer object: the scanner calibration that the scanner service's
// profile names, as a client receives it (directly and through Invoke), the types it answers
// without data, the failures of a missing profile or calibration, and the library's
// registration and creation by ProgID.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>

#include "framework/core/tests/support/coretest.h"
#include "framework/filers/mbinaryfiler.h"
#include "framework/filers/mfiler.h"
#include "framework/filers/mfilertagged.h"
#include "framework/filers/mmemoryfiler.h"
#include "framework/filers/mregistryfiler.h"
#include "framework/filers/mtaggedasciifiler.h"
#include "framework/scandata/mscannerprofile.h"
#include "platform/com/comobject.h"
#include "platform/com/objbase.h"
#include "platform/files/path.h"
#include "platform/oleaut/ccomvariant.h"
#include "platform/oleaut/safearray.h"
#include "platform/registry/registry.h"
#include "platform/resources/module.h"
#include "scanserver/Ostra/ccomfiletransfer.h"
#include "scanserver/interfaces/scannerservice.h"

namespace {

// mkdtemp replaces the six X characters in place, so folder holds the real name afterwards. The
// slash at the end lets callers append file names directly.
std::string FreshFolder() {
  std::string folder = std::string(testing::TempDir()) + "ostraXXXXXX";
  EXPECT_NE(mkdtemp(folder.data()), nullptr);
  return folder + "/";
}

// The bytes of a byte-array VARIANT; empty for anything else.
std::string Bytes(const VARIANT& stream) {
  // The type and the dimension are checked first, because the calls below read the bounds of
  // dimension 1 and treat the elements as single bytes.
  if (stream.vt != (VT_ARRAY | VT_UI1) || SafeArrayGetDim(stream.parray) != 1) return {};
  LONG lower = 0, upper = -1;
  SafeArrayGetLBound(stream.parray, 1, &lower);
  SafeArrayGetUBound(stream.parray, 1, &upper);
  void* data = nullptr;
  SafeArrayAccessData(stream.parray, &data);
  // Both bounds are inclusive: 0 to 3 gives 4 bytes, and an empty array with bounds 0 and -1 gives
  // 0. The bytes are copied before the array is unlocked, as the data pointer is valid only until
  // then.
  std::string bytes(static_cast<const char*>(data), static_cast<size_t>(upper - lower + 1));
  SafeArrayUnaccessData(stream.parray);
  return bytes;
}

// A scanner service installation: the registry value naming its configuration file, the
// profile in it and the calibration file the profile names.
class FileTransfer : public testing::Test {
 protected:
  // Fills the calibration with recognisable values and a new GUID, so a description read back can
  // be matched to this object and not to a default one.
  FileTransfer() {
    CComObject<CCoMFileTransfer>* made = nullptr;
    EXPECT_EQ(CComObject<CCoMFileTransfer>::CreateInstance(&made), S_OK);
    transfer = made;
    calibration.SetInfo(_T("Plate rig scanner"));
    calibration.SetSigma(0.0125);
    calibration.RenewGuid();
  }

  // Writes a tagged profile whose calibration name is the given path; the calibration file itself
  // need not exist, which the failure test relies on. A failed ASSERT leaves only this helper, and
  // the calling test goes on.
  void WriteConfiguration(const std::string& configuration, const std::string& calibrationFile) {
    IOutFilerTaggedAscii writer(MString(configuration.c_str()));
    MFilerTagged filer(nullptr, &writer);
    MScannerProfile profile;
    profile.SetCalibrationMapFileName(MString(calibrationFile.c_str()));
    ASSERT_TRUE(profile.Write(filer, _T("Scanner Profile")));
  }
  // Writes the registry value through which the object finds the configuration file. The file is
  // not checked or created here.
  void NameConfiguration(const std::string& configuration) {
    IOutFilerTaggedRegistry registry(MString(kScannerServiceKey) + _T("\\") + kConfigurationSubKey);
    registry.SetRootKey(1);
    ASSERT_TRUE(registry.WriteString(kConfigurationFileValue, MString(configuration.c_str())));
  }
  // Stores the plain binary form, which lets tests compare the returned bytes with the file
  // directly.
  void WriteCalibration(const std::string& name) {
    IOutFilerBinary writer(MString(name.c_str()), false);
    MFiler filer(nullptr, &writer);
    ASSERT_TRUE(calibration.WriteBinary(filer));
  }
  // The installation in a fresh folder, named in the registry.
  void Install() {
    // The order of the steps does not matter, as the object reads the registry and the files only
    // when it is called. The calibration path is kept in the fixture for the comparisons.
    const std::string folder = FreshFolder();
    calibrationFile = folder + "Kesk D100.cal";
    NameConfiguration(folder + "ScannerService.cfg");
    WriteConfiguration(folder + "ScannerService.cfg", calibrationFile);
    WriteCalibration(calibrationFile);
  }
  // The description a client reads from the returned bytes.
  static MQuorinScanner Read(const std::string& bytes) {
    // The reader gets a pointer into bytes, so it is used up within this function while bytes
    // still exists.
    IInFilerStreamBinary reader(bytes.data(), bytes.size());
    MFiler filer(&reader, nullptr);
    MQuorinScanner read(1);
    EXPECT_TRUE(read.ReadBinary(filer));
    return read;
  }

  // Held as IDispatch, the way a scripting client sees it; tests that call the methods directly
  // cast it down.
  CComPtr<IDispatch> transfer;
  MQuorinScanner calibration{1};
  std::string calibrationFile;
};

TEST_F(FileTransfer, TheCalibrationComesAsTheBinaryFormOfItsFile) {
  Install();
  CComVariant stream;
  // static_cast does not check the type: the two steps are valid because the fixture created
  // exactly this class.
  ASSERT_EQ(static_cast<CCoMFileTransfer*>(static_cast<DIFileTransfer*>(transfer.p))
                ->GetConfigurationFile(3, &stream),
            S_OK);
  const std::string bytes = Bytes(stream);
  // The calibration file is plain here, so the stream has to equal it byte for byte.
  EXPECT_EQ(bytes, coretest::ReadBytes(calibrationFile));
  const MQuorinScanner read = Read(bytes);
  EXPECT_EQ(read.GetInfo(), MString(_T("Plate rig scanner")));
  EXPECT_EQ(read.GetSigma(), 0.0125);
  EXPECT_TRUE(read.GetGuid() == calibration.GetGuid());
}

TEST_F(FileTransfer, AClientCallsItThroughInvokeWithAnOutVariant) {
  Install();
  CComVariant stream(LONG{7});  // cleared by the call
  // DISPPARAMS takes arguments in reverse order: element 0 is the last parameter, the stream by
  // reference, and element 1 is the type.
  VARIANT arguments[2];
  VariantInit(&arguments[0]);
  arguments[0].vt = VT_BYREF | VT_VARIANT;
  arguments[0].pvarVal = &stream;
  VariantInit(&arguments[1]);
  arguments[1].vt = VT_I4;
  arguments[1].lVal = kConfigurationScannerCalibration;
  // Two arguments, none of them named.
  DISPPARAMS parameters{arguments, nullptr, 2, 0};
  ASSERT_EQ(transfer->Invoke(DISPID_FileTransfer_GetConfigurationFile, IID_NULL,
                             LOCALE_USER_DEFAULT, DISPATCH_METHOD, &parameters, nullptr, nullptr,
                             nullptr),
            S_OK);
  EXPECT_EQ(Bytes(stream), coretest::ReadBytes(calibrationFile));
}

TEST_F(FileTransfer, TypesWithoutDataAnswerWithoutTouchingTheStream) {
  Install();
  auto* object = static_cast<CCoMFileTransfer*>(static_cast<DIFileTransfer*>(transfer.p));
  const struct {
    LONG type;
    HRESULT result;
  } cases[] = {{0, E_FAIL}, {-1, S_OK}, {5, S_OK}, {7, S_OK}, {100, S_OK}};
  // The stream starts as the long 42, so an unchanged type and value show that the call did not
  // even clear it, whether it failed or succeeded.
  for (const auto& c : cases) {
    CComVariant stream(LONG{42});
    EXPECT_EQ(object->GetConfigurationFile(c.type, &stream), c.result) << c.type;
    EXPECT_EQ(stream.vt, VT_I4) << c.type;
    EXPECT_EQ(stream.lVal, 42) << c.type;
  }
  // Type 3 does return data, so a null place for it is an error.
  EXPECT_EQ(object->GetConfigurationFile(3, nullptr), E_POINTER);
}

// Goes one step further along the path each time: the registry names a file that is absent, then
// the profile names a calibration that is absent, then the calibration exists but holds only the
// long 99.
TEST_F(FileTransfer, AMissingProfileOrCalibrationFails) {
  auto* object = static_cast<CCoMFileTransfer*>(static_cast<DIFileTransfer*>(transfer.p));
  const std::string folder = FreshFolder();
  CComVariant stream;
  NameConfiguration(folder + "ScannerService.cfg");
  EXPECT_EQ(object->GetConfigurationFile(3, &stream), E_FAIL) << "no configuration file";
  WriteConfiguration(folder + "ScannerService.cfg", folder + "missing.cal");
  EXPECT_EQ(object->GetConfigurationFile(3, &stream), E_FAIL) << "no calibration file";
  {
    // The inner block destroys the writer before the object opens the file.
    IOutFilerBinary writer(MString((folder + "missing.cal").c_str()), false);
    MFiler filer(nullptr, &writer);
    ASSERT_TRUE(filer.WriteLong(99));
  }
  EXPECT_EQ(object->GetConfigurationFile(3, &stream), E_FAIL) << "not a calibration";
  // The same variant went through all three failures and still holds nothing.
  EXPECT_EQ(stream.vt, VT_EMPTY);
}

// NameConfiguration is not called, so the object has to fall back on kDefaultConfigurationFile.
// The test maps that name to a path of the host and puts a profile there.
TEST_F(FileTransfer, WithoutTheRegistryValueTheInstallationsFileIsRead) {
  const std::string configuration = platform::MapPath(std::string_view(kDefaultConfigurationFile));
  // Keeps the final slash: "/a/b.cfg" gives "/a/".
  const std::string folder = configuration.substr(0, configuration.rfind('/') + 1);
  // The folder need not exist yet. The quotes keep a path with spaces as one argument for the
  // shell.
  ASSERT_EQ(system(("mkdir -p '" + folder + "'").c_str()), 0);
  calibrationFile = folder + "Kesk D100.cal";
  WriteConfiguration(configuration, calibrationFile);
  WriteCalibration(calibrationFile);
  CComVariant stream;
  auto* object = static_cast<CCoMFileTransfer*>(static_cast<DIFileTransfer*>(transfer.p));
  ASSERT_EQ(object->GetConfigurationFile(3, &stream), S_OK);
  EXPECT_EQ(Bytes(stream), coretest::ReadBytes(calibrationFile));
}

// The deliverable library is not built in the fuzzing tree.
#ifdef QUORIN_OSTRA_LIBRARY
using Export = HRESULT (*)();

// Returns the default value of a key below HKEY_CLASSES_ROOT. A failed read gives "<missing>",
// which cannot be confused with an empty value.
std::u16string ClassValue(const char16_t* key) {
  char16_t text[512] = {};
  // RegGetValueW takes the size in bytes, not in characters, so 1024 for the 512 units.
  DWORD size = sizeof(text);
  if (RegGetValueW(HKEY_CLASSES_ROOT, key, nullptr, RRF_RT_REG_SZ, nullptr, text, &size) !=
      ERROR_SUCCESS) {
    return u"<missing>";
  }
  return text;
}

TEST_F(FileTransfer, TheLibraryRegistersTheClassAndServesItByProgId) {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  HMODULE module = LoadLibraryA(QUORIN_OSTRA_LIBRARY);
  ASSERT_NE(module, nullptr);
  // The export is looked up by name and must be cast back to its real signature before it is
  // called.
  const auto registerServer = reinterpret_cast<Export>(
      reinterpret_cast<void (*)()>(GetProcAddress(module, "DllRegisterServer")));
  ASSERT_EQ(registerServer(), S_OK);
  // CurVer leads from the ProgID without a version to the current one, whose CLSID key then names
  // the class.
  EXPECT_EQ(ClassValue(u"Quorin.Ostra.FileTransfer\\CurVer"), u"Quorin.Ostra.FileTransfer.3");
  EXPECT_EQ(ClassValue(u"Quorin.Ostra.FileTransfer.3\\CLSID"),
            u"{8BBD0C78-9539-3DE4-9E20-72CF9211DAB8}");
  EXPECT_EQ(ClassValue(u"AppID\\{F6B389BF-5C9E-319E-85EE-6D0B70B66410}"), u"QuorinOstraNimba35");

  // The object made through COM uses the same registry value and files as a local one, so the
  // installation is needed here too.
  Install();
  CLSID clsid{};
  // The lookup reads the class entries written above, so it works only after registration.
  ASSERT_EQ(CLSIDFromProgID(kFileTransferProgId, &clsid), S_OK);
  CComPtr<IDispatch> served;
  // The new reference is written straight into the pointer, which must be empty at this point;
  // served then owns it.
  ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_DIFileTransfer,
                             reinterpret_cast<void**>(&served.p)),
            S_OK);
  CComVariant stream;
  VARIANT arguments[2];
  VariantInit(&arguments[0]);
  arguments[0].vt = VT_BYREF | VT_VARIANT;
  arguments[0].pvarVal = &stream;
  VariantInit(&arguments[1]);
  arguments[1].vt = VT_I4;
  arguments[1].lVal = kConfigurationScannerCalibration;
  DISPPARAMS parameters{arguments, nullptr, 2, 0};
  EXPECT_EQ(served->Invoke(DISPID_FileTransfer_GetConfigurationFile, IID_NULL,
                           LOCALE_USER_DEFAULT, DISPATCH_METHOD, &parameters, nullptr, nullptr,
                           nullptr),
            S_OK);
  EXPECT_EQ(Bytes(stream), coretest::ReadBytes(calibrationFile));
  // The object has to be released while COM is still initialised; leaving it to the destructor
  // would run the release after CoUninitialize.
  served.Release();
  CoUninitialize();
}

#endif

}  // namespace
