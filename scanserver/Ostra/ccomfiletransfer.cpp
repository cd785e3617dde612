#include "scanserver/Ostra/ccomfiletransfer.h"

#include <vector>

#include "framework/filers/mbinaryfiler.h"
#include "framework/filers/mcountingfiler.h"
#include "framework/filers/mfiler.h"
#include "framework/filers/mfilertagged.h"
#include "framework/filers/mmemoryfiler.h"
#include "framework/filers/mregistryfiler.h"
#include "framework/filers/mtaggedasciifilerseq.h"
#include "platform/oleaut/safearray.h"
#include "platform/oleaut/variant.h"
#include "scanserver/interfaces/scannerservice.h"

namespace {

const TCHAR kProfileGroup[] = _T("Scanner Profile");

// The description's binary form in a new byte array in stream.
HRESULT ReturnBinaryForm(const MQuorinScanner& calibration, VARIANT* stream) {
  IOutFilerCounterBinary counter;
  MFiler counting(nullptr, &counter);
  if (!calibration.WriteBinary(counting)) return E_FAIL;
  std::vector<BYTE> bytes(counter.GetCount());
  IOutFilerStreamBinary writer(bytes.data(), bytes.size());
  MFiler filer(nullptr, &writer);
  if (!calibration.WriteBinary(filer)) return E_FAIL;
  SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(bytes.size()));
  if (array == nullptr) return E_OUTOFMEMORY;
  void* data = nullptr;
  if (FAILED(SafeArrayAccessData(array, &data))) {
    SafeArrayDestroy(array);
    return E_FAIL;
  }
  std::copy(bytes.begin(), bytes.end(), static_cast<BYTE*>(data));
  SafeArrayUnaccessData(array);
  VariantClear(stream);
  stream->vt = VT_ARRAY | VT_UI1;
  stream->parray = array;
  return S_OK;
}

}  // namespace

HRESULT CCoMFileTransfer::GetConfigurationFile(LONG type, VARIANT* stream) {
  if (stream == nullptr) return E_POINTER;
  if (type == 0) return E_FAIL;
  if (type < 0 || type == 5 || type >= 7) return S_OK;
  if (type != kConfigurationScannerCalibration) return E_NOTIMPL;
  MScannerProfile profile;
  if (!ReadScannerProfile(profile)) return E_FAIL;
  MQuorinScanner calibration(1);
  if (!ReadCalibration(profile.GetCalibrationMapFileName(), calibration)) return E_FAIL;
  return ReturnBinaryForm(calibration, stream);
}

HRESULT CCoMFileTransfer::InterfaceSupportsErrorInfo(REFIID riid) {
  return IsEqualGUID(riid, IID_DIFileTransfer) ? S_OK : S_FALSE;
}

bool CCoMFileTransfer::ReadScannerProfile(MScannerProfile& profile) {
  IInFilerTaggedRegistry registry(MString(kScannerServiceKey) + _T("\\") + kConfigurationSubKey);
  registry.SetRootKey(1);
  MString fileName;
  registry.ReadString(kConfigurationFileValue, &fileName, MString(kDefaultConfigurationFile));
  IInFilerTaggedAsciiSeq reader(fileName);
  MFilerTagged filer(&reader, nullptr);
  return profile.Read(filer, kProfileGroup, MScannerProfile());
}

bool CCoMFileTransfer::ReadCalibration(const MString& fileName, MQuorinScanner& calibration) {
  IInFilerBinary reader(fileName);
  MFiler filer(&reader, nullptr);
  return calibration.ReadBinary(filer);
}
