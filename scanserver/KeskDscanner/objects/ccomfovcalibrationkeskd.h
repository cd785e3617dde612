// CCoMFOVCalibrationKeskD: the calibration and configuration object of one line scanner. It
// loads the scanner profile from the scanner service's configuration file and the scanner
// description (properties and per-channel calibration maps) from the calibration file the
// profile names, serves them to clients and, through copying accessors, to the driver's other
// objects, announces reloads with its events and produces the sensor's startup configuration.
// One re-entrant lock guards the profile and the description; a load reads into new objects and
// replaces the loaded ones only when everything was read, so a refused file changes nothing.
#pragma once

#include <string>

#include "framework/core/mexception.h"
#include "framework/scandata/mquorinscanner.h"
#include "framework/scandata/mscannerprofile.h"
#include "platform/com/aggobject.h"
#include "platform/com/coclass.h"
#include "platform/com/cpimpl.h"
#include "platform/com/dispatchimpl.h"
#include "platform/com/registrar.h"
#include "scanserver/interfaces/keskdscanner.h"
#include "scanserver/KeskDscanner/support/keskdinprocess.h"

extern const platform::ClassRegistration kFOVCalibrationRegistration;

class CCoMFOVCalibrationKeskD
    : public CComObjectRootEx<CComMultiThreadModel>,
      public CComCoClass<CCoMFOVCalibrationKeskD, &CLSID_CoMFOVCalibrationKeskD>,
      public IDispatchImpl<CCoMFOVCalibrationKeskD, DIQuorinScanner3>,
      public IDispatchImpl<CCoMFOVCalibrationKeskD, DIFOVCoordMap>,
      public IDispatchImpl<CCoMFOVCalibrationKeskD, DIImageConversion>,
      public IDispatchImpl<CCoMFOVCalibrationKeskD, DICoMVideoWindowKeskD>,
      public ISupportErrorInfo,
      public IConnectionPointContainerImpl<CCoMFOVCalibrationKeskD>,
      public IConnectionPointImpl<CCoMFOVCalibrationKeskD, &DIID__DICoMFOVCalibrationEvents>,
      public IConnectionPointImpl<CCoMFOVCalibrationKeskD, &DIID__DImageConversionEvents>,
      public IConnectionPointImpl<CCoMFOVCalibrationKeskD, &DIID__DSelectFOVEvents>,
      public IStartupConfigKeskD,
      public IFOVCalibrationAccess,
      public IFOVCalibrationConfiguration {
 public:
  BEGIN_COM_MAP(CCoMFOVCalibrationKeskD)
    COM_INTERFACE_ENTRY2(IDispatch, DIQuorinScanner3)
    COM_INTERFACE_ENTRY_IID(IID_DICoMFOVCalibration, DIQuorinScanner3)
    COM_INTERFACE_ENTRY_IID(IID_DIFOVCalibration2, DIQuorinScanner3)
    COM_INTERFACE_ENTRY(DIFOVCoordMap)
    COM_INTERFACE_ENTRY_IID(IID_DIQuorinScanner, DIQuorinScanner3)
    COM_INTERFACE_ENTRY_IID(IID_DIQuorinScanner2, DIQuorinScanner3)
    COM_INTERFACE_ENTRY(DIQuorinScanner3)
    COM_INTERFACE_ENTRY(DIImageConversion)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    COM_INTERFACE_ENTRY(IConnectionPointContainer)
    COM_INTERFACE_ENTRY(IStartupConfigKeskD)
    COM_INTERFACE_ENTRY(DICoMVideoWindowKeskD)
    COM_INTERFACE_ENTRY(IFOVCalibrationAccess)
    COM_INTERFACE_ENTRY(IFOVCalibrationConfiguration)
  END_COM_MAP()
  DECLARE_REGISTRY_CLASS(kFOVCalibrationRegistration)
  DECLARE_AGGREGATABLE(CCoMFOVCalibrationKeskD)

  BEGIN_CONNECTION_POINT_MAP(CCoMFOVCalibrationKeskD)
    CONNECTION_POINT_ENTRY(DIID__DICoMFOVCalibrationEvents)
    CONNECTION_POINT_ENTRY(DIID__DImageConversionEvents)
    CONNECTION_POINT_ENTRY(DIID__DSelectFOVEvents)
  END_CONNECTION_POINT_MAP()

  BEGIN_DISPATCH_MAP(CCoMFOVCalibrationKeskD, DIQuorinScanner3)
    DISP_METHOD(1, u"Get2DFOVLimits", Get2DFOVLimits)
    DISP_METHOD(2, u"GetCalibrationMapID", GetCalibrationMapID)
    DISP_METHOD(3, u"GetPerspectiveID", GetPerspectiveID)
    DISP_METHOD(4, u"ReloadCalibration", ReloadCalibration)
    DISP_METHOD(5, u"NotifyCalibrationChanged", NotifyCalibrationChanged)
    DISP_METHOD(6, u"GetDescription", GetDescription)
    DISP_METHOD(7, u"GetUpdateInformation", GetUpdateInformation)
    DISP_METHOD(8, u"GetUpdateSigma", GetUpdateSigma)
    DISP_METHOD(9, u"IsCalibrationLoaded", IsCalibrationLoaded)
    DISP_METHOD(10, u"GetFileName", GetFileName)
    DISP_METHOD(0xB, u"GetPreferredFOV2DCenteredChannel", GetPreferredFOV2DCenteredChannel)
    DISP_METHOD(0xC, u"GetUpdateSigmaChannel", GetUpdateSigmaChannel)
    DISP_METHOD(0xD, u"GetChannelTransformation", GetChannelTransformation)
    DISP_METHOD(0xE, u"GetFOV2DChannel", GetFOV2DChannel)
    DISP_METHOD(0xF, u"GetPreferredFOV2DChannel", GetPreferredFOV2DChannel)
    DISP_METHOD(0x10, u"IsRectangular", IsRectangular)
    DISP_METHOD(0x11, u"GetFOVStreamChannel", GetFOVStreamChannel)
    DISP_METHOD(0x12, u"GetNumberOfChannels", GetNumberOfChannels)
    DISP_METHOD(0x13, u"GetPixelFOVLimitsChannel", GetPixelFOVLimitsChannel)
    DISP_PROPPUT(0x14, u"FirstActiveLine", put_FirstActiveLine)
    DISP_PROPGET(0x14, u"FirstActiveLine", get_FirstActiveLine)
    DISP_PROPPUT(0x15, u"ActiveLineCount", put_ActiveLineCount)
    DISP_PROPGET(0x15, u"ActiveLineCount", get_ActiveLineCount)
    DISP_PROPPUT(0x16, u"LaserType", put_LaserType)
    DISP_PROPGET(0x16, u"LaserType", get_LaserType)
    DISP_PROPPUT(0x17, u"FrameRate", put_FrameRate)
    DISP_PROPGET(0x17, u"FrameRate", get_FrameRate)
    DISP_PROPPUT(0x18, u"LensType", put_LensType)
    DISP_PROPGET(0x18, u"LensType", get_LensType)
    DISP_PROPPUT(0x19, u"ScannerType", put_ScannerType)
    DISP_PROPGET(0x19, u"ScannerType", get_ScannerType)
    DISP_PROPGET(0x1A, u"CCDOrientation", get_CCDOrientation)
  END_DISPATCH_MAP()

  // The tables of the other dual interfaces (the map above declared _DispMapClass).
  static const platform::DispatchEntry<CCoMFOVCalibrationKeskD>* _GetDispatchEntries(
      DIFOVCoordMap*) {
    static const platform::DispatchEntry<CCoMFOVCalibrationKeskD> entries[] = {
        DISP_METHOD(1, u"CoordMapImageTo2D", CoordMapImageTo2D)
        END_DISPATCH_MAP()
  static const platform::DispatchEntry<CCoMFOVCalibrationKeskD>* _GetDispatchEntries(
      DIImageConversion*) {
    static const platform::DispatchEntry<CCoMFOVCalibrationKeskD> entries[] = {
        DISP_PROPGET(1, u"MinIntensityThreshold", get_MinIntensityThreshold)
        DISP_PROPPUT(1, u"MinIntensityThreshold", put_MinIntensityThreshold)
        END_DISPATCH_MAP()
  static const platform::DispatchEntry<CCoMFOVCalibrationKeskD>* _GetDispatchEntries(
      DICoMVideoWindowKeskD*) {
    static const platform::DispatchEntry<CCoMFOVCalibrationKeskD> entries[] = {
        DISP_METHOD(1, u"CalculateVideoWindowFromPercentage", CalculateVideoWindowFromPercentage)
        DISP_METHOD(2, u"CalculatePercentageFromVideoWindow", CalculatePercentageFromVideoWindow)
        DISP_METHOD(3, u"GetCalibrationLimits", GetCalibrationLimits)
        DISP_METHOD(4, u"IsVideoWindowValid", IsVideoWindowValid)
        END_DISPATCH_MAP()

  HRESULT FinalConstruct();

  // The configuration file's name from the registry, or the built-in default; with mustExist,
  // raises "FileNotFound" (parameter "fileName") when it does not open.
  static void GetConfigurationFileName(MString& fileName, bool mustExist);
  // Reads the group "Scanner Profile" of the configuration file over profile; false, logged,
  // when the file or the group cannot be read (profile may then be partly overwritten).
  static bool LoadScannerProfile(MScannerProfile& profile);
  // The file that the configuration file configurationFile names as name, as a path inside the
  // configuration file's folder (a relative name is taken from that folder); empty for an empty
  // name and for one that leads out of the folder, through "..", an absolute path or a
  // symbolic link.
  static std::string ConfinedConfigurationPath(const MString& configurationFile,
                                               const MString& name);
  // Reads the profile and then the calibration file it names (tagged ASCII for a name ending in
  // ".asc" in any case, else binary), and only then replaces the loaded ones under the lock and
  // sets the loaded flag. Raises "FileNotFound", "ReadScannerProfile", "OpenCalibrationMap"
  // (parameter "fileName"), "ReadAscii" or "ReadBinary", leaving everything as it was.
  void LoadConfiguration() override;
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
  HRESULT Get2DFOVLimits(double* minX, double* maxX, double* minZ, double* maxZ) override;
  HRESULT GetCalibrationMapID(VARIANT* id) override;
  HRESULT GetPerspectiveID(VARIANT* id) override;
  HRESULT ReloadCalibration() override;
  HRESULT NotifyCalibrationChanged() override;
  HRESULT GetDescription(BSTR* description) override;
  HRESULT GetUpdateInformation(BSTR* information) override;
  HRESULT GetUpdateSigma(double* sigma) override;
  HRESULT IsCalibrationLoaded(VARIANT_BOOL* loaded) override;
  HRESULT GetFileName(BSTR* fileName) override;
  // DIFOVCalibration2: channels 0 to 2, E_INVALIDARG for another.
  HRESULT GetPreferredFOV2DCenteredChannel(LONG channel, double* minX, double* maxX,
                                           double* minZ, double* maxZ) override;
  HRESULT GetUpdateSigmaChannel(LONG channel, double* sigma) override;
  HRESULT GetChannelTransformation(LONG channel, VARIANT* transformation) override;
  HRESULT GetFOV2DChannel(LONG channel, double* vertex0X, double* vertex0Z, double* vertex1X,
                          double* vertex1Z, double* vertex2X, double* vertex2Z, double* vertex3X,
                          double* vertex3Z) override;
  HRESULT GetPreferredFOV2DChannel(LONG channel, double* minX, double* maxX, double* minZ,
                                   double* maxZ) override;
  HRESULT IsRectangular(LONG channel, VARIANT_BOOL* rectangular) override;
  HRESULT GetFOVStreamChannel(LONG channel, VARIANT* stream) override;
  // DIQuorinScanner, DIQuorinScanner2, DIQuorinScanner3: the scanner properties in memory.
  HRESULT GetNumberOfChannels(LONG* channels) override;
  // The field of view's corners mapped back to image pixels; E_FAIL when one cannot be.
  HRESULT GetPixelFOVLimitsChannel(LONG channel, double* lux, double* rux, double* rbx,
                                   double* lbx, double* luz, double* ruz, double* rbz,
                                   double* lbz) override;
  HRESULT put_FirstActiveLine(LONG line) override;
  HRESULT get_FirstActiveLine(LONG* line) override;
  HRESULT put_ActiveLineCount(LONG count) override;
  HRESULT get_ActiveLineCount(LONG* count) override;
  HRESULT put_LaserType(LONG type) override;
  HRESULT get_LaserType(LONG* type) override;
  HRESULT put_FrameRate(LONG rate) override;
  HRESULT get_FrameRate(LONG* rate) override;
  HRESULT put_LensType(LONG type) override;
  HRESULT get_LensType(LONG* type) override;
  HRESULT put_ScannerType(LONG type) override;
  HRESULT get_ScannerType(LONG* type) override;
  HRESULT get_CCDOrientation(LONG* orientation) override;
  // DIFOVCoordMap: under the lock, with a new evaluator on channel 0's map; a null output is
  // skipped.
  HRESULT CoordMapImageTo2D(double x, double y, double temperature, double* resultX,
                            double* resultZ) override;
  // DIImageConversion
  HRESULT get_MinIntensityThreshold(LONG* threshold) override;
  HRESULT put_MinIntensityThreshold(LONG threshold) override;
  // DICoMVideoWindowKeskD. A window from percentages is kept inside the calibrated window.
  HRESULT CalculateVideoWindowFromPercentage(BYTE percentageX, BYTE percentageY, USHORT* x1,
                                             USHORT* y1, USHORT* x2, USHORT* y2) override;
  HRESULT CalculatePercentageFromVideoWindow(USHORT x1, USHORT y1, USHORT x2, USHORT y2,
                                             BYTE* percentageX, BYTE* percentageY) override;
  HRESULT GetCalibrationLimits(USHORT* x1, USHORT* y1, USHORT* x2, USHORT* y2) override;
  HRESULT IsVideoWindowValid(USHORT x1, USHORT y1, USHORT x2, USHORT y2,
                             VARIANT_BOOL* valid) override;
  // IStartupConfigKeskD
  HRESULT ConfigKeskD(IUnknown* sensor) override;
  HRESULT GetStartupConfig(BSTR* configuration, BSTR* configurationClass) override;

  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;

 private:
  // The four limits of channel's field of view; E_INVALIDARG for a channel outside 0 to 2.
  HRESULT FieldOfViewLimits(LONG channel, double* minX, double* maxX, double* minZ,
                            double* maxZ);
  // The calibrated window (x1, y1, W, H) of the device profile's KeskD settings.
  void CalibratedWindow(USHORT& x1, USHORT& y1, USHORT& width, USHORT& height);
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
