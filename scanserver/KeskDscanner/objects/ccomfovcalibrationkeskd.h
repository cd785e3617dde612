// CCoMFOVCalibrationKeskD: the calibration and configuration object of one line scanner. It
// loads the scanner profile from the scanner service's configuration file and the scanner
// description (properties and per-channel calibration maps) from the calibration file the
// profile names, serves them to clients and, through copying accessors, to the driver's other
// objects, announces reloads with its events and produces the sensor's startup configuration.
// One re-entrant lock guards the profile and the description; a load reads into new objects and
// replaces the loaded ones only when everything was read, so a refused file changes nothing.
#pragma once

#include "framework/core/mexception.h"
#include "framework/scandata/mquorinscanner.h"
#include "framework/scandata/mscannerprofile.h"
#include "platform/com/aggobject.h"
#include "platform/com/coclass.h"
#include "platform/com/cpimpl.h"
#include "platform/com/dispatchimpl.h"
#include "platform/com/registrar.h"
#include "scanserver/interfaces/keskdscanner.h"
#include "scanserver/interfaces/keskdscannerinprocess.h"

extern const platform::ClassRegistration kFOVCalibrationRegistration;

class CCoMFOVCalibrationKeskD
    : public CComObjectRootEx<CComMultiThreadModel>,
      public CComCoClass<CCoMFOVCalibrationKeskD, &CLSID_CoMFOVCalibrationKeskD>,
      public IDispatchImpl<CCoMFOVCalibrationKeskD, DIFOVCalibration2>,
      public ISupportErrorInfo,
      public IConnectionPointContainerImpl<CCoMFOVCalibrationKeskD>,
      public IConnectionPointImpl<CCoMFOVCalibrationKeskD, &DIID__DICoMFOVCalibrationEvents>,
      public IConnectionPointImpl<CCoMFOVCalibrationKeskD, &DIID__DImageConversionEvents>,
      public IConnectionPointImpl<CCoMFOVCalibrationKeskD, &DIID__DSelectFOVEvents>,
      public IStartupConfigKeskD,
      public IFOVCalibrationAccess {
 public:
  BEGIN_COM_MAP(CCoMFOVCalibrationKeskD)
    COM_INTERFACE_ENTRY2(IDispatch, DIFOVCalibration2)
    COM_INTERFACE_ENTRY_IID(IID_DICoMFOVCalibration, DIFOVCalibration2)
    COM_INTERFACE_ENTRY(DIFOVCalibration2)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    COM_INTERFACE_ENTRY(IConnectionPointContainer)
    COM_INTERFACE_ENTRY(IStartupConfigKeskD)
    COM_INTERFACE_ENTRY(IFOVCalibrationAccess)
  END_COM_MAP()
  DECLARE_REGISTRY_CLASS(kFOVCalibrationRegistration)
  DECLARE_AGGREGATABLE(CCoMFOVCalibrationKeskD)

  BEGIN_CONNECTION_POINT_MAP(CCoMFOVCalibrationKeskD)
    CONNECTION_POINT_ENTRY(DIID__DICoMFOVCalibrationEvents)
    CONNECTION_POINT_ENTRY(DIID__DImageConversionEvents)
    CONNECTION_POINT_ENTRY(DIID__DSelectFOVEvents)
  END_CONNECTION_POINT_MAP()

  BEGIN_DISPATCH_MAP(CCoMFOVCalibrationKeskD, DIFOVCalibration2)
    DISP_METHOD(2, u"GetCalibrationMapID", GetCalibrationMapID)
    DISP_METHOD(3, u"GetPerspectiveID", GetPerspectiveID)
    DISP_METHOD(4, u"ReloadCalibration", ReloadCalibration)
    DISP_METHOD(5, u"NotifyCalibrationChanged", NotifyCalibrationChanged)
    DISP_METHOD(6, u"GetDescription", GetDescription)
    DISP_METHOD(7, u"GetUpdateInformation", GetUpdateInformation)
    DISP_METHOD(8, u"GetUpdateSigma", GetUpdateSigma)
    DISP_METHOD(9, u"IsCalibrationLoaded", IsCalibrationLoaded)
    DISP_METHOD(10, u"GetFileName", GetFileName)
  END_DISPATCH_MAP()

  HRESULT FinalConstruct();

  // The configuration file's name from the registry, or the built-in default; with mustExist,
  // raises "FileNotFound" (parameter "fileName") when it does not open.
  static void GetConfigurationFileName(MString& fileName, bool mustExist);
  // Reads the group "Scanner Profile" of the configuration file over profile; false, logged,
  // when the file or the group cannot be read (profile may then be partly overwritten).
  static bool LoadScannerProfile(MScannerProfile& profile);
  // Reads the profile and then the calibration file it names (tagged ASCII for a name ending in
  // ".asc" in any case, else binary), and only then replaces the loaded ones under the lock and
  // sets the loaded flag. Raises "FileNotFound", "ReadScannerProfile", "OpenCalibrationMap"
  // (parameter "fileName"), "ReadAscii" or "ReadBinary", leaving everything as it was.
  void LoadConfiguration();
  // The startup configuration document (element "MDeviceInfoKeskD" of the device profile) and,
  // when className is given, "MDeviceInfoKeskD". Raises "ArgumentNull", "WrongProfileType",
  // "Write" or "GetDocument".
  void InternalGetStartupConfig(BSTR* document, BSTR* className);

  // IFOVCalibrationAccess and the other copies, each under the lock.
  void GetScannerDescription(MQuorinScanner& scanner) override;
  void GetHardwareSettings(MScannerProperties& settings) override;
  void GetCalibrationVersionedGuid(MGuidVersioned& guid) override;
  void GetCalibrationGuid(MGuid& guid) override;
  void GetDeviceProfile(MFGProfile& profile);
  void GetDeviceInfo(MDeviceInfoKeskD& info);

  // DICoMFOVCalibration
  HRESULT GetCalibrationMapID(VARIANT* id) override;
  HRESULT GetPerspectiveID(VARIANT* id) override;
  HRESULT ReloadCalibration() override;
  HRESULT NotifyCalibrationChanged() override;
  HRESULT GetDescription(BSTR* description) override;
  HRESULT GetUpdateInformation(BSTR* information) override;
  HRESULT GetUpdateSigma(double* sigma) override;
  HRESULT IsCalibrationLoaded(VARIANT_BOOL* loaded) override;
  HRESULT GetFileName(BSTR* fileName) override;
  // IStartupConfigKeskD
  HRESULT ConfigKeskD(IUnknown* sensor) override;
  HRESULT GetStartupConfig(BSTR* configuration, BSTR* configurationClass) override;

  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;

 private:
  void InternalReloadCalibration();
  void InternalConfigKeskD(IUnknown* sensor);
  // Each sink of _DICoMFOVCalibrationEvents is fetched under the lock and called outside it;
  // results are ignored.
  void FireCalibrationEvent(DISPID dispid);
  // The chain with an entry naming the method alone, as error information of iid; E_FAIL.
  static HRESULT ReportError(MException& chain, const TCHAR* method, REFIID iid);

  MQuorinScanner m_scanner;
  MScannerProfile m_profile;
  bool m_loaded = false;
};
