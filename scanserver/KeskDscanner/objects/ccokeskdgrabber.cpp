// The image grabbing of the sensor device object and its controller file operations.
#include "scanserver/KeskDscanner/objects/ccokeskd.h"
#include "scanserver/KeskDscanner/objects/ccokeskdvalues.h"

using namespace keskdvalues;

namespace {

constexpr const IID& kGrabber = IID_DICoKeskDImageGrabber;
// The interface the file operations' errors name.
constexpr IID kFileOperations = {
    0xD9A0E5E3, 0xB359, 0x3B84, {0x81, 0xE9, 0xC1, 0xAF, 0xAE, 0xE7, 0x58, 0xF3}};
// The frame validity bits passed on to callers; GetFrameInfo masks out any others the controller
// sets.
constexpr LONG kFrameInfoValidity =
    M_GFIV_IMAGE_CNT | M_GFIV_IMAGE_MRK | M_GFIV_TIME | M_GFIV_TRIGGER_CNT;

}  // namespace

// Starts with whatever settings the controller holds; the overload with a settings text applies
// the device settings first. Both publish the queue after a successful start.
HRESULT CCoKeskD::StartCapture() {
  const HRESULT hr = SendCommand(_T("StartCapture"), _T("CmdStartCapture"), kGrabber,
                                 [](IKeskDClientCtrl& ctrl) { return ctrl.CmdStartCapture(); });
  if (FAILED(hr)) return hr;
  m_frameQueue.store(m_client->GetImageQueue());
  return S_OK;
}

// Waits for a block, takes the oldest from the queue, decodes it into the caller's image and gives
// the buffer back. Timeout, missing block and decoding failure have separate result codes, so a
// grabbing loop can tell them apart.
HRESULT CCoKeskD::WaitForNewImage(DICoMScannerImage* image, LONG milliseconds) {
  static constexpr const TCHAR* kMethod = _T("WaitForNewImage");
  CComPtr<IScannerImageInternal2> internal;
  if (!image || FAILED(image->QueryInterface(IID_IScannerImageInternal2,
                                             reinterpret_cast<void**>(&internal)))) {
    return SetErrorInfoFromComError(kMethod, _T("QueryInterfaceScannerImageInternal"), kGrabber,
                                    E_NOINTERFACE);
  }
  // Loaded once, so the wait, the take and the return of the buffer all use the same queue even if
  // a new capture stores another one meanwhile.
  cImageBufferQueue* queue = m_frameQueue.load();
  const DWORD waited =
      queue ? WaitForSingleObject(queue->GetReadyEvent(), static_cast<DWORD>(milliseconds))
            : WAIT_FAILED;
  if (waited == WAIT_TIMEOUT) {
    return SetErrorInfoFromErrorName(kMethod, _T("WaitTimeout"), kGrabber, M_IMGG_TIMEOUT);
  }
  if (waited != WAIT_OBJECT_0) {
    return SetErrorInfoFromErrorName(kMethod, _T("WaitForSingleObject"), kGrabber, E_FAIL);
  }
  std::uint8_t* buffer = nullptr;
  std::uint32_t size = 0;
  // A signalled event does not guarantee a block, since another caller may have taken it first;
  // that gives M_IMGG_NOIMAGE and not a timeout.
  if (!queue->TakeOldest(true, &buffer, &size)) {
    return SetErrorInfoFromErrorName(kMethod, _T("WaitTimeout"), kGrabber, M_IMGG_NOIMAGE);
  }
  internal->_SetBlackLevel(0);
  // The result is held back and not returned at once, because the buffer must go back to the queue
  // even when decoding fails.
  const HRESULT hr = ProcessImage(internal, buffer, size);
  // A failed return of the buffer outranks the decoding result, so even a well decoded image is
  // then reported as E_FAIL.
  if (!queue->Insert(buffer, size, false)) {
    return SetErrorInfoFromErrorName(kMethod, _T("Add"), kGrabber, E_FAIL);
  }
  return hr;
}

HRESULT CCoKeskD::ProcessImage(IScannerImageInternal2* image, const BYTE* buffer, ULONG size) {
  static constexpr const TCHAR* kMethod = _T("ProcessImage");
  if (!buffer || size == 0) {
    return SetErrorInfoFromErrorName(kMethod, _T("BufferEmpty"), kGrabber, E_FAIL);
  }
  // A block that cannot be decoded is the caller's to skip, not a frame.
  if (FAILED(image->_SetDataFromImage(buffer, size, 0, 0, 0xFFFF, 0xFFFF))) {
    return SetErrorInfoFromErrorName(kMethod, _T("SetDataFromImage"), kGrabber,
                                     M_IMGG_DECOMPRESS);
  }
  // Starts at a nonzero value, so the trigger count is left alone if the image does not supply its
  // type.
  ULONG type = 0xFFFF;
  image->_GetImageType(&type);
  LONG trigger = 0;
  if (type == 0 && SUCCEEDED(image->_GetTriggerCount(&trigger))) {
    // For type 0 a positive count is raised by two and anything else becomes -1: 5 turns into 7,
    // and 0 into -1.
    image->_SetTriggerCount(trigger > 0 ? trigger + 2 : -1);
  }
  return S_OK;
}

// Derives the size from the controller's current video window, not from the cached settings, so it
// needs a working link.
HRESULT CCoKeskD::GetExpectedImageSize(LONG* width, LONG* height) {
  static constexpr const TCHAR* kMethod = _T("GetExpectedImageSize");
  if (!width || !height) return ArgumentNull(kMethod, kGrabber);
  USHORT x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  const HRESULT hr =
      SendCommand(kMethod, _T("CmdGetVideoWindow"), kGrabber, [&](IKeskDClientCtrl& ctrl) {
        return ctrl.CmdGetVideoWindow(&x1, &y1, &x2, &y2);
      });
  if (FAILED(hr)) return hr;
  // Corners are inclusive, so equal ones are valid and mean one pixel, while 0 to 1279 gives 1280.
  // A reversed pair is refused here, before a zero or negative size could be computed.
  if (x1 > x2 || y1 > y2) {
    return SetErrorInfoFromErrorName(kMethod, _T("InvalidSize"), kGrabber, M_IMGG_HW_SETTINGS);
  }
  *width = LONG{x2} - x1 + 1;
  *height = LONG{y2} - y1 + 1;
  return S_OK;
}

HRESULT CCoKeskD::GetFrameInfo(LONG* validity, LONG* imageCounter, LONG* imageMarker,
                               LONG* imageTime, LONG* triggerCounter,
                               VARIANT_BOOL incrementMarker) {
  static constexpr const TCHAR* kMethod = _T("GetFrameInfo");
  if (!validity || !imageCounter || !imageMarker || !imageTime || !triggerCounter) {
    return ArgumentNull(kMethod, kGrabber);
  }
  // The command fills a local structure, so the five outputs are written together after success
  // and none of them after a failure.
  KFrameInformation info;
  const HRESULT hr =
      SendCommand(kMethod, _T("CmdGetFrameInfo"), kGrabber, [&](IKeskDClientCtrl& ctrl) {
        return ctrl.CmdGetFrameInfo(IsTrue(incrementMarker) ? 1 : 0, &info);
      });
  if (FAILED(hr)) return hr;
  *imageCounter = static_cast<LONG>(info.lImageCounter);
  *imageMarker = static_cast<LONG>(info.lImageMarker);
  *imageTime = static_cast<LONG>(info.lImageTime);
  *triggerCounter = static_cast<LONG>(info.lTriggerCounter);
  *validity = static_cast<LONG>(info.lValidity) & kFrameInfoValidity;
  return S_OK;
}

// Fetches the marker alone, without the other frame values; the flag is passed on as 1 or 0 and
// the output stays untouched on failure.
HRESULT CCoKeskD::QueryImageMarker(LONG* imageMarker, VARIANT_BOOL incrementMarker) {
  static constexpr const TCHAR* kMethod = _T("QueryImageMarker");
  if (!imageMarker) return ArgumentNull(kMethod, kGrabber);
  std::uint32_t marker = 0;
  const HRESULT hr =
      SendCommand(kMethod, _T("CmdQueryImageMarker"), kGrabber, [&](IKeskDClientCtrl& ctrl) {
        return ctrl.CmdQueryImageMarker(&marker, IsTrue(incrementMarker) ? 1 : 0);
      });
  if (FAILED(hr)) return hr;
  *imageMarker = static_cast<LONG>(marker);
  return S_OK;
}

HRESULT CCoKeskD::GetFileSize(BSTR path, ULONG* size) {
  static constexpr const TCHAR* kMethod = _T("GetFileSize");
  if (!size) return ArgumentNull(kMethod, kFileOperations);
  // Kept in a named local because the command receives a pointer into it, which has to stay valid
  // during the call.
  const std::string narrow = NarrowText(path);
  std::uint32_t bytes = 0;
  const HRESULT hr =
      SendCommand(kMethod, _T("CmdGetFileSize"), kFileOperations, [&](IKeskDClientCtrl& ctrl) {
        return ctrl.CmdGetFileSize(narrow.c_str(), &bytes);
      });
  if (FAILED(hr)) return hr;
  *size = bytes;
  return S_OK;
}

// This and the three file transfers below answer E_NOTIMPL with error information. Their arguments
// are unnamed and unused, so the output variant is not written and callers must not read it.
HRESULT CCoKeskD::DownloadFileToMem(BSTR, BSTR, VARIANT*) {
  return SetErrorInfoFromErrorName(_T("DownloadFileToMem"), _T("NotSupported"), kFileOperations,
                                   E_NOTIMPL);
}

HRESULT CCoKeskD::DownloadFile(BSTR, BSTR, LONG) {
  return SetErrorInfoFromErrorName(_T("DownloadFile"), _T("NotSupported"), kFileOperations,
                                   E_NOTIMPL);
}

HRESULT CCoKeskD::UploadFileFromMem(BSTR, VARIANT, LONG) {
  return SetErrorInfoFromErrorName(_T("UploadFileFromMem"), _T("NotSupported"), kFileOperations,
                                   E_NOTIMPL);
}

HRESULT CCoKeskD::UploadFile(BSTR, BSTR, LONG) {
  return SetErrorInfoFromErrorName(_T("UploadFile"), _T("NotSupported"), kFileOperations,
                                   E_NOTIMPL);
}
