// The two COM objects that the localiser connection hands to a driver's Initialise:
// CCoMLocaliserTriggerParameters (ILocaliserTriggerParameters: where the driver pushes its
// cycles and the trigger frequency the API expects) and CCoMLocaliserTriggerProperties
// (ILocaliserTriggerProperties: the driver's trigger limits, read back after Initialise).
// Free-threaded: every get and put holds the object's lock; a get with a null out pointer is
// E_POINTER. Creatable by CLSID through the API module's object map, aggregation refused.
#pragma once

#include "api/interfaces/localiserdriver.h"
#include "platform/com/coclass.h"
#include "platform/com/comptr.h"
#include "platform/com/provideclassinfo.h"
#include "platform/com/registrar.h"

// The registration of each class (ProgIDs, friendly name, ThreadingModel "free", the module's
// AppID and type library).
extern const platform::ClassRegistration kLocaliserTriggerParametersRegistration;
extern const platform::ClassRegistration kLocaliserTriggerPropertiesRegistration;

class CCoMLocaliserTriggerParameters
    : public CComObjectRootEx<CComMultiThreadModel>,
      public CComCoClass<CCoMLocaliserTriggerParameters, &CLSID_CCoMLocaliserTriggerParameters>,
      public ILocaliserTriggerParameters,
      public IProvideClassInfoImpl<&CLSID_CCoMLocaliserTriggerParameters,
                                   &IID_ILocaliserTriggerParameters> {
 public:
  BEGIN_COM_MAP(CCoMLocaliserTriggerParameters)
    COM_INTERFACE_ENTRY(ILocaliserTriggerParameters)
    COM_INTERFACE_ENTRY(IProvideClassInfo)
  END_COM_MAP()
  DECLARE_REGISTRY_CLASS(kLocaliserTriggerParametersRegistration)

  // An added reference, or null.
  HRESULT get_LocaliserCycleConsumer(ILocaliserCycleConsumer** consumer) override;
  // Holds one reference on consumer; the same pointer again changes nothing.
  HRESULT put_LocaliserCycleConsumer(ILocaliserCycleConsumer* consumer) override;
  HRESULT get_ExpectedTriggerFrequency(DOUBLE* frequency) override;
  HRESULT put_ExpectedTriggerFrequency(DOUBLE frequency) override;

 private:
  CComPtr<ILocaliserCycleConsumer> m_consumer;
  DOUBLE m_expectedTriggerFrequency = 0.0;
};

class CCoMLocaliserTriggerProperties
    : public CComObjectRootEx<CComMultiThreadModel>,
      public CComCoClass<CCoMLocaliserTriggerProperties, &CLSID_CCoMLocaliserTriggerProperties>,
      public ILocaliserTriggerProperties,
      public IProvideClassInfoImpl<&CLSID_CCoMLocaliserTriggerProperties,
                                   &IID_ILocaliserTriggerProperties> {
 public:
  BEGIN_COM_MAP(CCoMLocaliserTriggerProperties)
    COM_INTERFACE_ENTRY(ILocaliserTriggerProperties)
    COM_INTERFACE_ENTRY(IProvideClassInfo)
  END_COM_MAP()
  DECLARE_REGISTRY_CLASS(kLocaliserTriggerPropertiesRegistration)

  HRESULT get_MinimumTriggerFrequency(DOUBLE* frequency) override;
  HRESULT put_MinimumTriggerFrequency(DOUBLE frequency) override;
  HRESULT get_MaximumTriggerFrequency(DOUBLE* frequency) override;
  HRESULT put_MaximumTriggerFrequency(DOUBLE frequency) override;
  HRESULT get_MaximumReconstructedPositions(ULONG* positions) override;
  HRESULT put_MaximumReconstructedPositions(ULONG positions) override;

 private:
  DOUBLE m_minimumTriggerFrequency = 0.0;
  DOUBLE m_maximumTriggerFrequency = 0.0;
  ULONG m_maximumReconstructedPositions = 0;
};
