// The settings objects of the line scanners: the connection settings (where the scanner
// controller is) and the measurement settings (how the sensor is driven, with the trigger limits
// a localiser's configuration control hands over). Both load from and write to the profile's
// settings documents.
#pragma once

#include "api/interfaces/igetpointer.h"
#include "api/interfaces/keskdscannerctrls.h"
#include "framework/core/mexception.h"
#include "framework/scandata/mdevicemeasurementsettings.h"
#include "framework/scandata/mkeskdconnectionsettings.h"
#include "platform/com/coclass.h"
#include "platform/com/comobject.h"
#include "platform/com/dispatchimpl.h"
#include "platform/com/errorinfo.h"
#include "platform/com/registrar.h"

extern const platform::ClassRegistration kCoMKeskDConnSettingsRegistration;
extern const platform::ClassRegistration kCoMKeskDMeasSettingsRegistration;

class CCoMKeskDConnSettings
    : public CComObjectRootEx<CComSingleThreadModel>,
      public CComCoClass<CCoMKeskDConnSettings, &CLSID_CoMKeskDConnSettings>,
      public ICoMKeskDConnSettings,
      public IXmlBstrSerializable {
 public:
  BEGIN_COM_MAP(CCoMKeskDConnSettings)
    COM_INTERFACE_ENTRY(ICoMKeskDConnSettings)
    COM_INTERFACE_ENTRY(IXmlBstrSerializable)
  END_COM_MAP()

  static HRESULT UpdateRegistry(BOOL bRegister);

  // A null text resets the settings to their defaults. A document that does not read leaves
  // the settings as they were (E_FAIL).
  HRESULT ReadXmlBstr(BSTR xml) override;
  HRESULT WriteXmlBstr(BSTR* xml) override;

  const MKeskDConnectionSettings& GetSettings() const { return m_settings; }

 private:
  MKeskDConnectionSettings m_settings;
};

class CCoMKeskDMeasSettings
    : public CComObjectRootEx<CComSingleThreadModel>,
      public CComCoClass<CCoMKeskDMeasSettings, &CLSID_CoMKeskDMeasSettings>,
      public IDispatchImpl<CCoMKeskDMeasSettings, ICoMKeskDMeasSettings>,
      public IXmlBstrSerializable,
      public ISupportErrorInfo,
      public IGetPointer {
 public:
  static constexpr double kDefaultMaximumTriggerFrequency = 77.0;
  static constexpr double kDefaultMinimumTriggerFrequency = 25.0;

  BEGIN_COM_MAP(CCoMKeskDMeasSettings)
    COM_INTERFACE_ENTRY(ICoMKeskDMeasSettings)
    COM_INTERFACE_ENTRY(ITriggerSource)
    COM_INTERFACE_ENTRY2(IDispatch, ICoMKeskDMeasSettings)
    COM_INTERFACE_ENTRY(IXmlBstrSerializable)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    COM_INTERFACE_ENTRY(IGetPointer)
  END_COM_MAP()

  BEGIN_DISPATCH_MAP(CCoMKeskDMeasSettings, ICoMKeskDMeasSettings)
    DISP_METHOD(DISPID_TriggerSource_SetActiveEdge, u"SetActiveEdge", SetActiveEdge)
    DISP_METHOD(DISPID_TriggerSource_SetMaximumTriggerFrequency, u"SetMaximumTriggerFrequency",
                SetMaximumTriggerFrequency)
    DISP_METHOD(DISPID_TriggerSource_SetMinimumTriggerFrequency, u"SetMinimumTriggerFrequency",
                SetMinimumTriggerFrequency)
    DISP_METHOD(DISPID_TriggerSource_SetMinimumAssertTime_us, u"SetMinimumAssertTime_us",
                SetMinimumAssertTime_us)
  END_DISPATCH_MAP()

  static HRESULT UpdateRegistry(BOOL bRegister);

  // The built-in defaults with the values the scanner service's "Scanner Control" key holds
  // under "DLPC" merged in.
  HRESULT FinalConstruct();

  // A document that does not read (a null text included) leaves the settings as they were.
  HRESULT ReadXmlBstr(BSTR xml) override;
  HRESULT WriteXmlBstr(BSTR* xml) override;

  // Any non-zero value is a rising edge.
  HRESULT SetActiveEdge(VARIANT_BOOL risingEdge) override;
  HRESULT SetMaximumTriggerFrequency(double frequency) override;
  HRESULT SetMinimumTriggerFrequency(double frequency) override;
  HRESULT SetMinimumAssertTime_us(ULONG time) override;

  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;

  // In-process callers reach the object itself (a CCoMKeskDMeasSettings*).
  HRESULT GetPointer(void** object) override;

  MScanningMeasurementFacetSettings& GetScanningSettings() { return m_scanningSettings; }
  double GetMaximumTriggerFrequency() const { return m_maximumTriggerFrequency; }
  double GetMinimumTriggerFrequency() const { return m_minimumTriggerFrequency; }

 private:
  HRESULT ReportError(const MException& chain, const TCHAR* method);

  MScanningMeasurementFacetSettings m_scanningSettings;
  double m_maximumTriggerFrequency = kDefaultMaximumTriggerFrequency;
  double m_minimumTriggerFrequency = kDefaultMinimumTriggerFrequency;
};
