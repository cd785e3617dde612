// The COM test module: one creatable class served through DllGetClassObject.
#include <string>

#include "platform/com/coclass.h"
#include "platform/com/cpimpl.h"
#include "platform/com/dispatchimpl.h"
#include "platform/com/objectmap.h"
#include "platform/com/registrar.h"
#include "platform/com/tests/testmodule/testmodule_typelib.h"

namespace {

// Ties the class to its CLSID, its two ProgIDs and LIBID_QuorinTestLib; DECLARE_REGISTRY_CLASS
// hands this record to the class below.
const platform::ClassRegistration kCalcRegistration{
    &CLSID_QuorinTestCalc, kQuorinTestCalcProgId, kQuorinTestCalcIndependentProgId,
    u"QuorinTestCalc Class", u"free", nullptr, &LIBID_QuorinTestLib, true};

// CComMultiThreadModel gives the object an atomic reference count and a recursive lock, as calls
// may come from several threads. The DISPIDs in the dispatch map must match those listed for
// IQuorinTestCalc in the type library header.
class CQuorinTestCalc : public CComObjectRootEx<CComMultiThreadModel>,
                        public CComCoClass<CQuorinTestCalc, &CLSID_QuorinTestCalc>,
                        public IDispatchImpl<CQuorinTestCalc, IQuorinTestCalc>,
                        public ISupportErrorInfoImpl<&IID_IQuorinTestCalc>,
                        public IConnectionPointContainerImpl<CQuorinTestCalc>,
                        public IConnectionPointImpl<CQuorinTestCalc, &DIID__DQuorinTestEvents> {
 public:
  DECLARE_REGISTRY_CLASS(kCalcRegistration)

  BEGIN_COM_MAP(CQuorinTestCalc)
    COM_INTERFACE_ENTRY(IQuorinTestCalc)
    COM_INTERFACE_ENTRY(IDispatch)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    COM_INTERFACE_ENTRY(IConnectionPointContainer)
  END_COM_MAP()

  BEGIN_CONNECTION_POINT_MAP(CQuorinTestCalc)
    CONNECTION_POINT_ENTRY(DIID__DQuorinTestEvents)
  END_CONNECTION_POINT_MAP()

  BEGIN_DISPATCH_MAP(CQuorinTestCalc, IQuorinTestCalc)
    DISP_METHOD_RETVAL(1, u"Add", Add)
    DISP_PROPGET(2, u"Name", get_Name)
    DISP_PROPPUT(2, u"Name", put_Name)
    DISP_METHOD(3, u"Fail", Fail)
    DISP_METHOD(4, u"Fire", Fire)
    DISP_PROPGET(5, u"Mode", get_Mode)
  END_DISPATCH_MAP()

  HRESULT Add(LONG a, LONG b, LONG* sum) override {
    if (!sum) return E_POINTER;
    *sum = a + b;
    return S_OK;
  }
  HRESULT get_Name(BSTR* name) override {
    if (!name) return E_POINTER;
    ObjectLock lock(this);
    *name = SysAllocStringLen(name_.data(), static_cast<UINT>(name_.size()));
    // An empty name still yields an allocated BSTR of length 0, so null here means only that the
    // allocation failed.
    return *name ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT put_Name(BSTR name) override {
    ObjectLock lock(this);
    // A null BSTR stands for the empty string, and a u16string must not be assigned from a null
    // pointer.
    name_ = name ? name : u"";
    return S_OK;
  }
  HRESULT Fail(BSTR message) override { return Error(message, IID_IQuorinTestCalc, E_FAIL); }
  HRESULT Fire(LONG value) override {
    VARIANT number;
    VariantInit(&number);
    number.vt = VT_I4;
    number.lVal = value;
    VARIANT text;
    VariantInit(&text);
    text.vt = VT_BSTR;
    // Takes the lock only while the name is copied, so Fire itself holds no lock when the sinks
    // are called. The copy belongs to `text` and is freed by VariantClear below; `number` owns
    // nothing and needs no clearing.
    get_Name(&text.bstrVal);
    HRESULT hr = FireDispatch(1, {number, text});
    VariantClear(&text);
    return hr;
  }
  // The answer is a constant, so no lock is taken.
  HRESULT get_Mode(QuorinTestMode* mode) override {
    if (!mode) return E_POINTER;
    *mode = QuorinTestMode_Loud;
    return S_OK;
  }

 private:
  // Read and written only under ObjectLock.
  std::u16string name_;
};

}  // namespace

OBJECT_ENTRY_AUTO(CLSID_QuorinTestCalc, CQuorinTestCalc)
QUORIN_DLL_EXPORTS(InprocServer)
