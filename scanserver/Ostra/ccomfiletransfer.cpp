/*
 * Moves scanner configuration between COM byte arrays and the files on disk. Outgoing data is read
 * from a file into an object, measured, written to a buffer and handed over as a SAFEARRAY;
 * incoming data is copied out of the VARIANT, decoded into an object and only then written to disk
 * in the file's own form. File names come either straight from the registry or from the scanner
 * profile, which is itself found through the registry, so the registry lookup precedes the file
 * access for typed configuration. SetFile and GetFile skip the objects and leave name checks and
 * file access to MConfigurationRoot.
 */
#include "scanserver/Ostra/ccomfiletransfer.h"

#include <string>
#include <vector>

#include "framework/filers/mbinaryfiler.h"
#include "framework/filers/mcountingfiler.h"
#include "framework/filers/mfiler.h"
#include "framework/filers/mfilertagged.h"
#include "framework/filers/mmemoryfiler.h"
#include "framework/filers/mregistryfiler.h"
#include "framework/filers/mtaggedasciifiler.h"
#include "framework/filers/mtaggedasciifilerseq.h"
#include "framework/scandata/mdeviceinforoze.h"
#include "platform/chars/utf.h"
#include "platform/files/fileapi.h"
#include "platform/oleaut/bstr.h"
#include "platform/oleaut/safearray.h"
#include "platform/oleaut/variant.h"
#include "platform/process/spawn.h"
#include "platform/time/clock.h"
#include "scanserver/Ostra/iinfilerbinarycompressed.h"
#include "scanserver/Ostra/mcalleraccess.h"
#include "scanserver/Ostra/mconfigurationrtpapci1710.h"
#include "scanserver/Ostra/mconfigurationroot.h"
#include "scanserver/Ostra/mpositionserviceconfiguration.h"
#include "scanserver/Ostra/mscanhardwareconfig.h"
#include "scanserver/interfaces/scannerservice.h"

namespace {

const TCHAR kProfileGroup[] = _T("Scanner Profile");
// Used for both reading and writing the device info, so a stored file can be read back under the
// same group.
const TCHAR kDeviceInfoGroup[] = _T("ROZE Device Info");

// A received stream's bytes: only a one-dimensional byte array counts.
class ReceivedBytes {
 public:
  // Copies the bytes out, so the object no longer depends on the caller's VARIANT once it is
  // built. The type must match exactly: an array passed by reference carries VT_BYREF as well and
  // stays invalid.
  explicit ReceivedBytes(const VARIANT& stream) {
    if (stream.vt != (VT_ARRAY | VT_UI1) || stream.parray == nullptr ||
        SafeArrayGetDim(stream.parray) != 1) {
      return;
    }
    // The bounds are inclusive and need not start at 0: lower 0 and upper 9 give 10 bytes. An
    // empty array has upper one below lower, so nothing is copied, yet it still counts as valid.
    LONG lower = 0, upper = -1;
    void* data = nullptr;
    if (FAILED(SafeArrayGetLBound(stream.parray, 1, &lower)) ||
        FAILED(SafeArrayGetUBound(stream.parray, 1, &upper)) ||
        FAILED(SafeArrayAccessData(stream.parray, &data))) {
      return;
    }
    const auto* first = static_cast<const unsigned char*>(data);
    if (upper >= lower) m_bytes.assign(first, first + (static_cast<size_t>(upper - lower) + 1));
    // Pairs with the successful SafeArrayAccessData; without it the array would stay locked and
    // its owner could not destroy it.
    SafeArrayUnaccessData(stream.parray);
    m_valid = true;
  }
  bool IsValid() const { return m_valid; }
  const std::vector<unsigned char>& Bytes() const { return m_bytes; }

 private:
  bool m_valid = false;
  std::vector<unsigned char> m_bytes;
};

// The bytes in a new byte array in stream, its VARIANT cleared first.
HRESULT ReturnBytes(const unsigned char* bytes, size_t size, VARIANT* stream) {
  // The array is built and filled before the caller's VARIANT is touched, so a failure leaves the
  // old contents in place. A size of 0 yields an empty array, not an error.
  SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(size));
  if (array == nullptr) return E_OUTOFMEMORY;
  void* data = nullptr;
  if (FAILED(SafeArrayAccessData(array, &data))) {
    // Until it is stored in stream the array belongs to this function, which must free it on
    // failure.
    SafeArrayDestroy(array);
    return E_FAIL;
  }
  std::copy(bytes, bytes + size, static_cast<unsigned char*>(data));
  SafeArrayUnaccessData(array);
  // Releases what the VARIANT held before it is overwritten, so stream must be an initialised
  // VARIANT. From here on the array belongs to whoever clears stream.
  VariantClear(stream);
  stream->vt = VT_ARRAY | VT_UI1;
  stream->parray = array;
  return S_OK;
}

// The object's binary form, measured first and written into a buffer of that size.
template <class Object>
HRESULT ReturnBinaryForm(const Object& object, VARIANT* stream) {
  // The first pass only counts. If the object writes 120 bytes here, the buffer gets exactly 120
  // bytes for the second pass, so WriteBinary must produce the same length both times for an
  // unchanged object.
  IOutFilerCounterBinary counter;
  MFiler counting(nullptr, &counter);
  if (!object.WriteBinary(counting)) return E_FAIL;
  std::vector<unsigned char> bytes(counter.GetCount());
  IOutFilerStreamBinary writer(bytes.data(), bytes.size());
  MFiler filer(nullptr, &writer);
  if (!object.WriteBinary(filer)) return E_FAIL;
  return ReturnBytes(bytes.data(), bytes.size(), stream);
}

// Decodes received bytes into object. An invalid stream fails here before a reader is built, which
// is how the typed setters turn a wrong VARIANT into E_FAIL. On failure object may be partly
// filled, so callers discard it.
template <class Object>
bool ReadBinaryForm(const ReceivedBytes& received, Object& object) {
  if (!received.IsValid()) return false;
  IInFilerStreamBinary reader(received.Bytes().data(), received.Bytes().size());
  MFiler filer(&reader, nullptr);
  return object.ReadBinary(filer);
}

// A null BSTR is a legal empty string and gives an empty result. The length comes from the BSTR's
// own prefix, not from a terminating null, and the result is UTF-8.
std::string Narrow(BSTR text) {
  if (text == nullptr) return {};
  return platform::Utf16ToUtf8(std::u16string_view(text, SysStringLen(text)));
}

// The configuration file named by a value of the service key's Configuration sub-key.
bool ReadConfigurationFileName(const TCHAR* value, MString* fileName) {
  // No default name is supplied beyond an empty string, and the result of the read is passed on,
  // so callers stop when it reports failure. ReadScannerProfile differs by falling back to a
  // default file.
  IInFilerTaggedRegistry registry(MString(kScannerServiceKey) + _T("\\") + kConfigurationSubKey);
  registry.SetRootKey(1);
  return registry.ReadString(value, fileName, MString());
}

// Writes the file under a temporary name beside it, then renames it over the file.
template <class Write>
bool ReplaceConfigurationFile(const MString& fileName, Write write) {
  // For example, scan.cfg is first written as scan.cfg.new. Being in the same folder keeps both
  // names on one volume, so the move is a plain rename and needs no copying.
  const MString temporary = fileName + _T(".new");
  // The callback must have closed the file when it returns, because an open file can block the
  // rename. The lambdas below ensure this by keeping their writer as a local variable.
  if (!write(temporary)) {
    DeleteFileA(temporary);
    return false;
  }
  return MoveFileExA(temporary, fileName, MOVEFILE_REPLACE_EXISTING) != FALSE;
}

// A record of the group in a tagged ASCII file and back.
struct TaggedFile {
  const TCHAR* value;  // the registry value naming the file
  const TCHAR* group;
};
const TaggedFile kPositionServiceFile{_T("Position Service Configuration File Name"),
                                      _T("RTPServiceConfiguration")};
const TaggedFile kApciFile{_T("RTP Apci710 Configuration File Name"),
                           _T("RTPApci1710Configuration")};
const TaggedFile kScanHardwareFile{_T("Scan Hardware Configuration File Name"),
                                   _T("ScanHWConfig")};

// Follows the chain from registry value to file name to tagged record to binary form. Record must
// offer Read and Write for the tagged form and ReadBinary and WriteBinary for the transferred
// form.
template <class Record>
HRESULT GetTaggedRecord(const TaggedFile& file, VARIANT* stream) {
  MString fileName;
  if (!ReadConfigurationFileName(file.value, &fileName)) return E_FAIL;
  IInFilerTaggedAsciiSeq reader(fileName);
  MFilerTagged filer(&reader, nullptr);
  Record record;
  if (!record.Read(filer, file.group)) return E_FAIL;
  return ReturnBinaryForm(record, stream);
}

// The reverse of GetTaggedRecord. The stream is decoded completely before the temporary file is
// created, so malformed input never reaches the configuration file.
template <class Record>
HRESULT SetTaggedRecord(const TaggedFile& file, const ReceivedBytes& received) {
  MString fileName;
  if (!ReadConfigurationFileName(file.value, &fileName)) return E_FAIL;
  Record record;
  if (!ReadBinaryForm(received, record)) return E_FAIL;
  return ReplaceConfigurationFile(fileName,
                                  [&](const MString& name) {
                                    IOutFilerTaggedAscii writer(name);
                                    MFilerTagged filer(nullptr, &writer);
                                    return record.Write(filer, file.group);
                                  })
             ? S_OK
             : E_FAIL;
}

// Takes two steps to find the file: the registry leads to the scanner profile, and the profile
// names the device info file. A profile that cannot be read therefore ends the call before that
// file is opened.
HRESULT GetDeviceInfo(VARIANT* stream) {
  MScannerProfile profile;
  if (!CCoMFileTransfer::ReadScannerProfile(profile)) return E_FAIL;
  IInFilerTaggedAsciiSeq reader(profile.GetROZEDeviceInfoFileName());
  MFilerTagged filer(&reader, nullptr);
  MDeviceInfoROZE info;
  if (!info.ReadTagged(filer, kDeviceInfoGroup, MDeviceInfoROZE())) return E_FAIL;
  return ReturnBinaryForm(info, stream);
}

// Uses the same profile lookup as GetDeviceInfo, so both work on the same file as long as the
// profile is unchanged.
HRESULT SetDeviceInfo(const ReceivedBytes& received) {
  MScannerProfile profile;
  if (!CCoMFileTransfer::ReadScannerProfile(profile)) return E_FAIL;
  MDeviceInfoROZE info;
  if (!ReadBinaryForm(received, info)) return E_FAIL;
  return ReplaceConfigurationFile(profile.GetROZEDeviceInfoFileName(),
                                  [&](const MString& name) {
                                    IOutFilerTaggedAscii writer(name);
                                    MFilerTagged filer(nullptr, &writer);
                                    return info.WriteTagged(filer, kDeviceInfoGroup);
                                  })
             ? S_OK
             : E_FAIL;
}

// ReadCalibration accepts the compressed or the plain file form; the client receives the same
// binary form from either.
HRESULT GetCalibration(VARIANT* stream) {
  MScannerProfile profile;
  if (!CCoMFileTransfer::ReadScannerProfile(profile)) return E_FAIL;
  MQuorinScanner calibration(1);
  if (!CCoMFileTransfer::ReadCalibration(profile.GetCalibrationMapFileName(), calibration)) {
    return E_FAIL;
  }
  return ReturnBinaryForm(calibration, stream);
}

// Stores through the uncompressed writer whatever form the old file had. A compressed calibration
// file thus becomes a plain one, which ReadCalibration picks up on its second try.
HRESULT SetCalibration(const ReceivedBytes& received) {
  MScannerProfile profile;
  if (!CCoMFileTransfer::ReadScannerProfile(profile)) return E_FAIL;
  MQuorinScanner calibration(1);
  if (!ReadBinaryForm(received, calibration)) return E_FAIL;
  return ReplaceConfigurationFile(profile.GetCalibrationMapFileName(),
                                  [&](const MString& name) {
                                    IOutFilerBinary writer(name, false);
                                    MFiler filer(nullptr, &writer);
                                    return calibration.WriteBinary(filer);
                                  })
             ? S_OK
             : E_FAIL;
}

// The result says only whether the program was started, not whether it finished its work. With
// wait set, the calling thread sleeps for 5000 ms, whether or not the start succeeded.
bool StartRestarter(const std::vector<std::string>& arguments, bool wait) {
  const bool started =
      platform::StartProgram(platform::ExecutableFolder() + "/" + kRestarterProgram, arguments);
  if (wait) Sleep(5000);
  return started;
}

// Type 0 is not covered here, because both callers answer it with E_FAIL beforehand. With 0 gone,
// the types let through are 1, 2, 3, 4 and 6.
bool IsUnusedType(LONG type) { return type < 0 || type == 5 || type >= 7; }

}  // namespace

HRESULT CCoMFileTransfer::SetFile(BSTR fileName, VARIANT stream) {
  // The stream is checked before the caller, so a malformed stream gives E_INVALIDARG whoever
  // calls. The name is made part of the text handed to MCallerAccess.
  const ReceivedBytes received(stream);
  if (!received.IsValid()) return E_INVALIDARG;
  const std::string name = Narrow(fileName);
  if (!MCallerAccess::Admit("SetFile(" + name + ")")) return E_ACCESSDENIED;
  switch (MConfigurationRoot::Replace(name, received.Bytes().data(), received.Bytes().size())) {
    case MConfigurationRoot::Result::Done:
      return S_OK;
    case MConfigurationRoot::Result::Refused:
      return E_ACCESSDENIED;
    case MConfigurationRoot::Result::Failed:
      break;
  }
  return S_FALSE;
}

HRESULT CCoMFileTransfer::GetFile(BSTR fileName, VARIANT* stream) {
  if (stream == nullptr) return E_POINTER;
  std::vector<unsigned char> bytes;
  // The bytes go into a local vector first; stream is touched only after a complete read.
  switch (MConfigurationRoot::Read(Narrow(fileName), &bytes)) {
    case MConfigurationRoot::Result::Done:
      return ReturnBytes(bytes.data(), bytes.size(), stream);
    case MConfigurationRoot::Result::Refused:
      return E_ACCESSDENIED;
    case MConfigurationRoot::Result::Failed:
      break;
  }
  return E_FAIL;
}

HRESULT CCoMFileTransfer::UpdateConfiguration(LONG, BSTR) { return E_NOTIMPL; }

HRESULT CCoMFileTransfer::ExportConfiguration(LONG, BSTR) { return E_NOTIMPL; }

HRESULT CCoMFileTransfer::RestartServices() {
  if (!MCallerAccess::Admit("RestartServices")) return E_ACCESSDENIED;
  // The outcome of this start is not reported; the second start alone decides the return value.
  // The two argument lists differ only in -ForceKill. The call blocks for at least 5 seconds in
  // between.
  StartRestarter({"-ForceKill", "-R", "-S", "-B"}, true);
  return StartRestarter({"-R", "-S", "-B"}, false) ? S_OK : S_FALSE;
}

HRESULT CCoMFileTransfer::StopServices() {
  if (!MCallerAccess::Admit("StopServices")) return E_ACCESSDENIED;
  return StartRestarter({"-ForceKill", "-R", "-S", "-B"}, false) ? S_OK : S_FALSE;
}

HRESULT CCoMFileTransfer::SetConfigurationFile(LONG type, VARIANT stream) {
  // Type 0 and the unused types are answered before the caller check, so they return the same
  // result to everyone and write nothing.
  if (type == 0) return E_FAIL;
  if (IsUnusedType(type)) return S_OK;
  if (!MCallerAccess::Admit("SetConfigurationFile(" + std::to_string(type) + ")")) {
    return E_ACCESSDENIED;
  }
  // Validity is not tested here; the setters below find an invalid stream in ReadBinaryForm and
  // return E_FAIL.
  const ReceivedBytes received(stream);
  switch (type) {
    case kConfigurationPositionService:
      return SetTaggedRecord<MPositionServiceConfiguration>(kPositionServiceFile, received);
    case kConfigurationDeviceInfoROZE:
      return SetDeviceInfo(received);
    case kConfigurationScannerCalibration:
      return SetCalibration(received);
    case kConfigurationRTPApci1710:
      return SetTaggedRecord<MConfigurationRTPApci1710>(kApciFile, received);
    // Reached only by a type that passed IsUnusedType and has no case above. A newly added type
    // must get its own case, or it would be stored as a scan hardware record.
    default:
      return SetTaggedRecord<MScanHardwareConfig>(kScanHardwareFile, received);
  }
}

HRESULT CCoMFileTransfer::GetConfigurationFile(LONG type, VARIANT* stream) {
  if (stream == nullptr) return E_POINTER;
  if (type == 0) return E_FAIL;
  if (IsUnusedType(type)) return S_OK;
  switch (type) {
    case kConfigurationPositionService:
      return GetTaggedRecord<MPositionServiceConfiguration>(kPositionServiceFile, stream);
    case kConfigurationDeviceInfoROZE:
      return GetDeviceInfo(stream);
    case kConfigurationScannerCalibration:
      return GetCalibration(stream);
    case kConfigurationRTPApci1710:
      return GetTaggedRecord<MConfigurationRTPApci1710>(kApciFile, stream);
    // Must stay in step with the switch in SetConfigurationFile, so that a type is read from the
    // file it is written to.
    default:
      return GetTaggedRecord<MScanHardwareConfig>(kScanHardwareFile, stream);
  }
}

HRESULT CCoMFileTransfer::InterfaceSupportsErrorInfo(REFIID riid) {
  return IsEqualGUID(riid, IID_DIFileTransfer) ? S_OK : S_FALSE;
}

bool CCoMFileTransfer::ReadScannerProfile(MScannerProfile& profile) {
  IInFilerTaggedRegistry registry(MString(kScannerServiceKey) + _T("\\") + kConfigurationSubKey);
  registry.SetRootKey(1);
  MString fileName;
  // The result is deliberately not tested, since the default file name stands in when the value is
  // missing. Whether the profile is usable is decided by the read below.
  registry.ReadString(kConfigurationFileValue, &fileName, MString(kDefaultConfigurationFile));
  IInFilerTaggedAsciiSeq reader(fileName);
  MFilerTagged filer(&reader, nullptr);
  return profile.Read(filer, kProfileGroup, MScannerProfile());
}

bool CCoMFileTransfer::ReadCalibration(const MString& fileName, MQuorinScanner& calibration) {
  {
    // The compressed form is tried first. The inner block destroys this reader before the same
    // file is opened again for the plain form.
    IInFilerBinaryCompressed reader(fileName);
    MFiler filer(&reader, nullptr);
    if (calibration.ReadBinary(filer)) return true;
  }
  // The second try reads into a fresh object, so nothing left over from the failed first try mixes
  // into the result; calibration is replaced only once the plain read succeeds.
  MQuorinScanner plain(1);
  IInFilerBinary reader(fileName);
  MFiler filer(&reader, nullptr);
  if (!plain.ReadBinary(filer)) return false;
  calibration = plain;
  return true;
}
