/*
 * Builds exception chain documents and leaves them as the description of COM error information
 * through AtlReportError. There are two routes. A known error name, with or without a failed
 * HRESULT, is put together as text by the small element helpers, while the calling thread's
 * controller error tree is turned into an MException and written by WriteExceptionChain. Both meet
 * in Report, which sets CoKeskD as the source. In each chain the caller's own error name comes
 * last, above its causes.
 */
#include "scanserver/KeskDscanner/objects/keskderrorinfo.h"

#include <cstdio>
#include <string>

#include "framework/core/exceptionchain.h"
#include "framework/core/merror.h"
#include "framework/core/merrorcom.h"
#include "framework/filers/mxmldocument.h"
#include "framework/k/kexceptionchain.h"
#include "platform/com/atlerror.h"
#include "scanserver/KeskDscanner/link/kerrors.h"
#include "scanserver/interfaces/keskdscanner.h"

namespace {

constexpr char kDeclaration[] = "<?xml version=\"1.0\"?>\n";

// Null text gives an empty string, so an element is still written for it.
std::string Escaped(const TCHAR* text) {
  return MXmlDocument::EscapeText(text != nullptr ? text : "", MXmlDocument::FlagEscapeQuotes);
}

// Inserts text as it stands, so callers escape it first; escaping here too would turn &amp; into
// &amp;amp;.
std::string StringElement(const char* element, const std::string& text) {
  return std::string("<") + element + " type=\"string\">" + text + "</" + element + ">";
}

std::string ErrorElement(const TCHAR* name, const std::string& parameters = {}) {
  return "<Error>" + StringElement("Code", Escaped(name)) + parameters + "</Error>";
}

std::string ParameterElement(const char* name, const std::string& value) {
  return "<Parameter>" + StringElement("Name", name) + StringElement("Value", value) +
         "</Parameter>";
}

MString Document(const std::string& errors) {
  const std::string text =
      kDeclaration + ("<ExceptionChain><Exception>" + errors + "</Exception></ExceptionChain>");
  return MString(text.c_str());
}

void Report(const MString& document, const IID& iid, HRESULT hr) {
  AtlReportError(CLSID_CoKeskD, static_cast<const TCHAR*>(document), iid, hr);
}

}  // namespace

MString OneErrorDocument(const TCHAR* name) { return Document(ErrorElement(name)); }

MString ComErrorDocument(HRESULT hr, const TCHAR* name) {
  char hex[16];
  // E_FAIL becomes "80004005h". The step through ULONG keeps a negative HRESULT at eight digits
  // where long has 64 bits, so digits, h and terminator need 10 of the 16 characters.
  std::snprintf(hex, sizeof hex, "%lxh", static_cast<unsigned long>(static_cast<ULONG>(hr)));
  const MString message = MErrorCom::HResultText(hr);
  const std::string parameters = ParameterElement("hresult", hex) +
                                 ParameterElement("message", Escaped(static_cast<const TCHAR*>(message)));
  return Document(ErrorElement(_T("MErrorCom.MErrorCom:"), parameters) + ErrorElement(name));
}

void SetErrorInfoFromErrorName(HRESULT hr, const TCHAR* name, const IID& iid) {
  Report(OneErrorDocument(name), iid, hr);
}

void SetErrorInfoFromComError(HRESULT hr, const TCHAR* name, const IID& iid) {
  Report(ComErrorDocument(hr, name), iid, E_FAIL);
}

MException ErrorTreeChain(const TCHAR* name) {
  MException chain =
      ExceptionFromErrorTreeText(ErrorTreeText(*KErrorHandler::GetForCurrentThread()).c_str());
  // Added after the tree's errors, which makes name the newest error of the chain.
  chain.Add(MError(MString(name)));
  return chain;
}

void SetErrorInfoFromErrorTree(const TCHAR* name, const IID& iid) {
  MString document;
  if (!WriteExceptionChain(ErrorTreeChain(name), document)) document.Empty();
  Report(document, iid, E_FAIL);
}

void ThrowErrorTree(const TCHAR* name) { throw ErrorTreeChain(name); }
