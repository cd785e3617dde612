// The document an API error object hands over, as ToException reads it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "framework/controls/mquorinapierrorhelper.h"
#include "platform/com/comobject.h"
#include "platform/com/comptr.h"

namespace {

// An error object that answers only GetException, with a document made from the fuzz input; the
// other two getters fail, so that document is the only content it can supply.
class DocumentError : public CComObjectRootEx<CComMultiThreadModel>, public IQuorinApiError {
 public:
  BEGIN_COM_MAP(DocumentError)
    COM_INTERFACE_ENTRY(IQuorinApiError)
  END_COM_MAP()
  HRESULT GetErrorMessage(BSTR*) override { return E_NOTIMPL; }
  HRESULT GetDetails(BSTR*, BSTR*) override { return E_NOTIMPL; }
  // The length is passed explicitly, so null characters inside the document reach the reader too.
  HRESULT GetException(BSTR* xml) override {
    *xml = SysAllocStringLen(document.data(), static_cast<UINT>(document.size()));
    return S_OK;
  }
  std::u16string document;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CComObject<DocumentError>* error = nullptr;
  CComObject<DocumentError>::CreateInstance(&error);
  // Takes the object's first reference, which frees it on return.
  CComPtr<IQuorinApiError> held(error);
  error->document.assign(size / 2, u'\0');
  for (size_t i = 0; i < size / 2; ++i) {
    // Two bytes make one UTF-16 unit, low byte first: 41 00 becomes U+0041. Of 5 input bytes the
    // last is left out.
    error->document[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
  }
  MQuorinApiErrorHelper::ToException(E_FAIL, error);
  return 0;
}
