/*
 * Turns an HRESULT, and the callee's COM error object where there is one, into an error with
 * parameters. Both HRESULT constructors end in AddHResultParameters, which records the code and
 * the text from HResultText; the one with a callee first lets TakeErrorInfo fetch the error
 * object. That object is held by a counted reference, which copies share and the destructor
 * releases, and GetChainText reads its description.
 */
#include "framework/core/merrorcom.h"

#include <new>

#include "framework/core/exceptionchain.h"
#include "framework/core/tracing.h"
#include "platform/chars/utf.h"
#include "platform/com/atlerror.h"
#include "platform/oleaut/bstr.h"

FLOW_CLASS(MErrorCom);

namespace {

// An error carrying a callee chain unpacks it when added to a chain.
const bool g_chainDecoderInstalled = (InstallExceptionChainDecoder(), true);

}  // namespace

namespace {

constexpr TCHAR kName[] = _T("MErrorCom.MErrorCom:");

}  // namespace

MErrorCom::MErrorCom() : MError(MString(kName)) {}

MErrorCom::MErrorCom(HRESULT hr) : MError(MString(kName)), m_hresult(hr) {
  FLOW_METHOD(MErrorCom, "MErrorCom");
  FLOW_TIMING_POINT(hr, 0);
  AddHResultParameters();
}

MErrorCom::MErrorCom(HRESULT hr, IUnknown* callee) : MError(MString(kName)), m_hresult(hr) {
  FLOW_METHOD(MErrorCom, "MErrorCom");
  FLOW_TIMING_POINT(hr, 0);
  if (FAILED(hr) && callee) TakeErrorInfo(callee);
  AddHResultParameters();
}

MErrorCom::MErrorCom(const MErrorCom& other)
    : MError(other), m_hresult(other.m_hresult), m_errorInfo(other.m_errorInfo) {
  // Each copy owns a reference of its own, to match the Release in its destructor.
  if (m_errorInfo) m_errorInfo->AddRef();
}

MErrorCom& MErrorCom::operator=(const MErrorCom& other) {
  if (this == &other) return *this;
  MError::operator=(other);
  if (other.m_errorInfo) other.m_errorInfo->AddRef();
  if (m_errorInfo) m_errorInfo->Release();
  m_hresult = other.m_hresult;
  m_errorInfo = other.m_errorInfo;
  m_messageText = MString();
  return *this;
}

MErrorCom::~MErrorCom() {
  if (m_errorInfo) m_errorInfo->Release();
}

MErrorCom* MErrorCom::Clone() const {
  try {
    return new (std::nothrow) MErrorCom(*this);
  } catch (...) {  // copying the name or the parameters ran out of storage
    return nullptr;
  }
}

MErrorCom* MErrorCom::CreateNew() const { return new (std::nothrow) MErrorCom(); }

MString MErrorCom::GetChainText() const {
  if (!m_errorInfo) return MString();
  BSTR description = nullptr;
  if (FAILED(m_errorInfo->GetDescription(&description))) return MString();
  MString text = MString::FromBSTR(description);
  // The caller of GetDescription owns the returned string and has to free it.
  SysFreeString(description);
  return text;
}

MString MErrorCom::HResultText(HRESULT hr) {
  std::u16string text = platform::HResultMessage(hr);
  if (!text.empty()) {
    // One trailing line break is cut, "\r\n" or "\n"; a text that is only "\n" stays as it is.
    if (text.size() > 1 && text.back() == u'\n') {
      text.pop_back();
      if (!text.empty() && text.back() == u'\r') text.pop_back();
    }
    return MString(platform::ToTString<TCHAR>(std::u16string_view(text)).c_str());
  }
  const ULONG value = static_cast<ULONG>(hr);
  const UINT code = value & 0xFFFFu;
  MString fallback;
  // 0x80040201 has the low word 513 and gives "IDispatch error #1"; 0x80040200, with 512, falls
  // through to "Unknown error 0x80040200".
  if ((value >> 16) == 0x8004u && code >= 513) {
    fallback.Format(_T("IDispatch error #%d"), static_cast<int>(code) - 512);
  } else {
    fallback.Format(_T("Unknown error 0x%X"), static_cast<UINT>(value));
  }
  return fallback;
}

void MErrorCom::TakeErrorInfo(IUnknown* callee) {
  ISupportErrorInfo* support = nullptr;
  if (FAILED(callee->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(&support))) ||
      !support) {
    return;
  }
  IErrorInfo* info = nullptr;
  // This call also clears the thread's error object, so it can be fetched only once. S_FALSE means
  // there was none, hence the test for S_OK instead of SUCCEEDED.
  if (::GetErrorInfo(0, &info) == S_OK && info) {
    GUID iid{};
    if (SUCCEEDED(info->GetGUID(&iid)) && support->InterfaceSupportsErrorInfo(iid) == S_OK) {
      // The reference from GetErrorInfo passes to the member without an AddRef; a refused object
      // is released instead.
      m_errorInfo = info;
    } else {
      info->Release();
    }
  }
  support->Release();
}

void MErrorCom::AddHResultParameters() {
  AddParameter(_T("hresult"), static_cast<ULONG>(m_hresult), true);
  m_messageText = HResultText(m_hresult);
  AddParameter(_T("message"), m_messageText);
}
