/*
 * Builds an error object from a description, help data, interface and class, and makes it the
 * calling thread's current error information. The AtlReportError overloads all end in
 * AtlSetErrorInfo; the narrow ones first pass through ReportUtf8, which converts their text. The
 * HRESULT is handed back even when no error object can be made, so callers can return the result
 * directly.
 */
#include "platform/com/atlerror.h"

#include "platform/chars/utf.h"
#include "platform/com/comptr.h"
#include "platform/com/objbase.h"
#include "platform/resources/message.h"
#include "platform/resources/module.h"

namespace {

std::u16string ModuleFile(HINSTANCE hInst) {
  char16_t path[4096];
  DWORD n = GetModuleFileNameW(hInst, path, 4096);
  // A result of 4096 means the path was cut short, so it gives an empty string just as a failure
  // does.
  return n > 0 && n < 4096 ? std::u16string(path, n) : std::u16string();
}

HRESULT ReportUtf8(const CLSID& clsid, LPCSTR desc, DWORD helpID, LPCSTR helpFile,
                   const IID& iid, HRESULT hRes) {
  std::u16string wideDesc = desc ? platform::Utf8ToUtf16(desc) : std::u16string();
  std::u16string wideHelp = helpFile ? platform::Utf8ToUtf16(helpFile) : std::u16string();
  // A null stays null instead of becoming an empty string, because AtlSetErrorInfo substitutes the
  // module's file only for a null help file.
  return AtlSetErrorInfo(clsid, desc ? wideDesc.c_str() : nullptr, helpID,
                         helpFile ? wideHelp.c_str() : nullptr, iid, hRes, nullptr);
}

}  // namespace

HRESULT AtlSetErrorInfo(const CLSID& clsid, LPCOLESTR lpszDesc, DWORD dwHelpID,
                        LPCOLESTR lpszHelpFile, const IID& iid, HRESULT hRes, HINSTANCE hInst) {
  // 0 is S_OK, and returning it would tell the client that the failed call succeeded.
  if (hRes == 0) hRes = DISP_E_EXCEPTION;
  CComPtr<ICreateErrorInfo> create;
  // On failure the thread keeps whatever error information it had before.
  if (FAILED(CreateErrorInfo(&create))) return hRes;
  create->SetDescription(const_cast<LPOLESTR>(lpszDesc));
  create->SetGUID(iid);
  if (clsid != CLSID_NULL) {
    LPOLESTR progId = nullptr;
    if (SUCCEEDED(ProgIDFromCLSID(clsid, &progId))) {
      create->SetSource(progId);
      CoTaskMemFree(progId);
    }
  }
  // Declared outside the block so that the pointer taken from it is still valid at SetHelpFile.
  std::u16string helpFile;
  if (dwHelpID != 0 && !lpszHelpFile) {
    helpFile = ModuleFile(hInst);
    lpszHelpFile = helpFile.c_str();
  }
  create->SetHelpFile(const_cast<LPOLESTR>(lpszHelpFile));
  create->SetHelpContext(dwHelpID);
  CComQIPtr<IErrorInfo> info(create.p);
  SetErrorInfo(0, info);
  return hRes;
}

HRESULT AtlReportError(const CLSID& clsid, LPCOLESTR lpszDesc, const IID& iid, HRESULT hRes) {
  return AtlSetErrorInfo(clsid, lpszDesc, 0, nullptr, iid, hRes, nullptr);
}

HRESULT AtlReportError(const CLSID& clsid, LPCOLESTR lpszDesc, DWORD dwHelpID,
                       LPCOLESTR lpszHelpFile, const IID& iid, HRESULT hRes) {
  return AtlSetErrorInfo(clsid, lpszDesc, dwHelpID, lpszHelpFile, iid, hRes, nullptr);
}

HRESULT AtlReportError(const CLSID& clsid, LPCSTR lpszDesc, const IID& iid, HRESULT hRes) {
  return ReportUtf8(clsid, lpszDesc, 0, nullptr, iid, hRes);
}

HRESULT AtlReportError(const CLSID& clsid, LPCSTR lpszDesc, DWORD dwHelpID, LPCSTR lpszHelpFile,
                       const IID& iid, HRESULT hRes) {
  return ReportUtf8(clsid, lpszDesc, dwHelpID, lpszHelpFile, iid, hRes);
}

namespace platform {

std::u16string HResultMessage(HRESULT hr) {
  char16_t text[2048];
  // No insert arguments are supplied, so placeholders such as %1 must be left as text. A failure
  // returns 0 and yields an empty string.
  DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                           static_cast<DWORD>(hr), 0, text, 2048, nullptr);
  return std::u16string(text, n);
}

}  // namespace platform
