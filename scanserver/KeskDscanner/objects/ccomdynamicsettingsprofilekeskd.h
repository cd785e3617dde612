// CCoMDynamicSettingsProfileKeskD: the laser-profile object, a value holder of one laser profile
// (name, laser power and exposure time in percent, DLPC switch, reflection filter) that the
// sensor device object hands out and applies, with its tagged XML form. Puts are checked by the
// profile and refused with E_INVALIDARG, without error information. No lock: one user at a
// time. May be aggregated.
#pragma once

#include "framework/scandata/mlaserprofilesettings.h"
#include "platform/com/aggobject.h"
#include "platform/com/coclass.h"
#include "platform/com/dispatchimpl.h"
#include "platform/com/registrar.h"
#include "scanserver/interfaces/keskdscanner.h"

extern const platform::ClassRegistration kDynamicSettingsProfileRegistration;

class CCoMDynamicSettingsProfileKeskD
    : public CComObjectRootEx<CComMultiThreadModel>,
      public CComCoClass<CCoMDynamicSettingsProfileKeskD, &CLSID_CoMDynamicSettingsProfileKeskD>,
      public IDispatchImpl<CCoMDynamicSettingsProfileKeskD, DICoMDynamicSettingsProfileKeskD2>,
      public IDispatchImpl<CCoMDynamicSettingsProfileKeskD, DISerializationBSTR> {
 public:
  BEGIN_COM_MAP(CCoMDynamicSettingsProfileKeskD)
    COM_INTERFACE_ENTRY(DICoMDynamicSettingsProfileKeskD)
    COM_INTERFACE_ENTRY(DICoMDynamicSettingsProfileKeskD2)
    COM_INTERFACE_ENTRY2(IDispatch, DICoMDynamicSettingsProfileKeskD2)
    COM_INTERFACE_ENTRY(DISerializationBSTR)
  END_COM_MAP()
  DECLARE_REGISTRY_CLASS(kDynamicSettingsProfileRegistration)
  DECLARE_AGGREGATABLE(CCoMDynamicSettingsProfileKeskD)

  BEGIN_DISPATCH_MAP(CCoMDynamicSettingsProfileKeskD, DICoMDynamicSettingsProfileKeskD2)
    DISP_PROPGET(1, u"ProfileName", get_ProfileName)
    DISP_PROPPUT(1, u"ProfileName", put_ProfileName)
    DISP_PROPGET(2, u"laserPower", get_laserPower)
    DISP_PROPPUT(2, u"laserPower", put_laserPower)
    DISP_PROPGET(3, u"ExposureTime", get_ExposureTime)
    DISP_PROPPUT(3, u"ExposureTime", put_ExposureTime)
    DISP_PROPGET(4, u"DlpcEnabled", get_DlpcEnabled)
    DISP_PROPPUT(4, u"DlpcEnabled", put_DlpcEnabled)
    DISP_METHOD(5, u"CopyFrom", CopyFrom)
    DISP_PROPGET(6, u"RFEnabled", get_RFEnabled)
    DISP_PROPPUT(6, u"RFEnabled", put_RFEnabled)
  END_DISPATCH_MAP()

  // The table of the second dual interface (the map above declared _DispMapClass).
  static const platform::DispatchEntry<CCoMDynamicSettingsProfileKeskD>* _GetDispatchEntries(
      DISerializationBSTR*) {
    static const platform::DispatchEntry<CCoMDynamicSettingsProfileKeskD> entries[] = {
        DISP_METHOD(1, u"Write", Write)
        DISP_METHOD(2, u"Read", Read)
        END_DISPATCH_MAP()

  HRESULT get_ProfileName(BSTR* name) override;
  HRESULT put_ProfileName(BSTR name) override;
  HRESULT get_laserPower(DOUBLE* percent) override;
  HRESULT put_laserPower(DOUBLE percent) override;
  HRESULT get_ExposureTime(DOUBLE* percent) override;
  HRESULT put_ExposureTime(DOUBLE percent) override;
  HRESULT get_DlpcEnabled(VARIANT_BOOL* enabled) override;
  HRESULT put_DlpcEnabled(VARIANT_BOOL enabled) override;
  // Reads the source's five settings first; a value the puts refuse ends it with E_FAIL,
  // keeping the settings stored before it.
  HRESULT CopyFrom(IUnknown* source) override;
  HRESULT get_RFEnabled(VARIANT_BOOL* enabled) override;
  HRESULT put_RFEnabled(VARIANT_BOOL enabled) override;

  // The document of root "MFilerTaggedXml" with the profile under "Profile".
  HRESULT Write(BSTR* text) override;
  // Reads the profile from that document, the new-object values as defaults, without range
  // checks; E_FAIL when the document or its "Version" (at most 2) is refused.
  HRESULT Read(BSTR text) override;

  const MLaserProfileSettings& GetProfile() const { return m_profile; }
  // Stores the profile as it is, without the checks of the puts.
  void SetProfile(const MLaserProfileSettings& profile) { m_profile = profile; }
  // Reads the profile of a document in the form Write gives over the new-object values; false
  // when the document or its "Version" is refused.
  static bool ReadProfile(const MString& document, MLaserProfileSettings& profile);

 private:
  MLaserProfileSettings m_profile;
};
