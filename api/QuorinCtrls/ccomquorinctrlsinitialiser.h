// CCoMQuorinCtrlsInitialiser: the one object per process that holds the API for every
// configuration control and loads this module's satellite resources for the client's locale.
// Its class factory is a singleton: every creation in the process gives the same object. One
// lock guards the count, the API and the satellite, as every thread may call it.
#pragma once

#include <mutex>

#include "api/interfaces/quorinctrls.h"
#include "framework/core/mlocalisation.h"
#include "platform/com/coclass.h"
#include "platform/com/comobject.h"
#include "platform/com/comptr.h"
#include "platform/com/registrar.h"

extern const platform::ClassRegistration kQuorinCtrlsInitialiserRegistration;

class CCoMQuorinCtrlsInitialiser
    : public CComObjectRootEx<CComMultiThreadModel>,
      public CComCoClass<CCoMQuorinCtrlsInitialiser, &CLSID_QuorinCtrlsInitialiser>,
      public IQuorinCtrlsInitialiser {
 public:
  BEGIN_COM_MAP(CCoMQuorinCtrlsInitialiser)
    COM_INTERFACE_ENTRY(IQuorinCtrlsInitialiser)
  END_COM_MAP()

  DECLARE_CLASSFACTORY_SINGLETON(CCoMQuorinCtrlsInitialiser)
  DECLARE_REGISTRY_CLASS(kQuorinCtrlsInitialiserRegistration)

  HRESULT Initialise(IQuorinApi* api, BSTR localeName, BSTR* errorMessage) override;
  HRESULT Deinitialise() override;
  HRESULT GetQuorinApi(IQuorinApi** api) override;

 private:
  std::mutex m_lock;
  MLocalisationHelper m_localisation;
  LONG m_count = 0;
  CComPtr<IQuorinApi> m_api;
};
