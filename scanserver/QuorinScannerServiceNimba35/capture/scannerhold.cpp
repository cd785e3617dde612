/*
 * Creates the scanner control from its registered ProgID and gives back an acquisition hold
 * through the control's newer interface.
 */
#include "scanserver/QuorinScannerServiceNimba35/capture/scannerhold.h"

#include "platform/com/objbase.h"

HRESULT CreateScannerControl(DICoMScannerControl** control) {
  CLSID clsid;
  const HRESULT hr = CLSIDFromProgID(kScannerControlProgId, &clsid);
  return FAILED(hr) ? hr
                    : CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_DICoMScannerControl,
                                       reinterpret_cast<void**>(control));
}

HRESULT ReleaseScannerHold(DICoMScannerControl* control, LONG start) {
  if (!control) return E_POINTER;
  CComPtr<DICoMScannerControl2> control2;
  const HRESULT hr = control->QueryInterface(IID_DICoMScannerControl2, reinterpret_cast<void**>(&control2));
  // A control without DICoMScannerControl2 returns the query's error, and the hold is not given
  // back.
  return FAILED(hr) ? hr : control2->ReleaseReady2(start);
}
