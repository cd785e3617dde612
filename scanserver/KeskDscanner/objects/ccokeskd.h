// CCoKeskD: the sensor device object, one scanner head and its network controller. It owns the
// scanner client, through whose command interface every controller command goes, and the
// sensor information of the last connection. It connects to the controller and applies the
// device settings documents, offers the controller's settings by family (each setter sends one
// command, keeps the cache of what was set and raises the settings event), transfers the
// calibration map file, raises the status events, serves the information provider, the channel
// properties of three-channel heads and the debug entry.
// Its methods run on the callers' threads and take no lock of their own for the controller: the
// client serialises the commands; the object lock is held only to fetch each event sink, and
// the cache has a lock of its own.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "framework/core/mdiagnosticsatl.h"
#include "framework/core/mexception.h"
#include "framework/core/tracing.h"
#include "framework/scandata/mdeviceinfokeskd.h"
#include "platform/com/coclass.h"
#include "platform/com/cpimpl.h"
#include "platform/com/dispatchimpl.h"
#include "platform/com/errorinfo.h"
#include "platform/com/registrar.h"
#include "scanserver/KeskDscanner/link/ckeskdclient.h"
#include "scanserver/KeskDscanner/objects/ckeskdsensorinfo.h"
#include "scanserver/KeskDscanner/objects/comvaluehelpers.h"
#include "scanserver/KeskDscanner/objects/mkeskdlaserprofiles.h"
#include "scanserver/interfaces/keskdscanner.h"
#include "scanserver/KeskDscanner/support/keskdinprocess.h"

extern const platform::ClassRegistration kKeskDRegistration;

// Whether the controller behind object (asked for DICoInfoProvider) understands the scanner
// power commands: its protocol version ("server_buildver", major in the high 16 bits, minor
// in the low ones) is above 3.2999. False, logged, when the version cannot be had.
bool IsPowerCommandSupported(IUnknown* object);

class CCoKeskD : public CComObjectRootEx<CComMultiThreadModel>,
                 public CComCoClass<CCoKeskD, &CLSID_CoKeskD>,
                 public ISupportErrorInfo,
                 public IConnectionPointContainerImpl<CCoKeskD>,
                 public IConnectionPointImpl<CCoKeskD, &DIID__DCoKeskDSettingsEvents>,
                 public IConnectionPointImpl<CCoKeskD, &DIID__DCoKeskDStatusEvents>,
                 public IConnectionPointImpl<CCoKeskD, &DIID__DCoKeskDDiagnosticsEvents>,
                 public IConnectionPointImpl<CCoKeskD, &DIID__DCoKeskDErrorEvents>,
                 public IDispatchImpl<CCoKeskD, DICoKeskD>,
                 public DICoKeskDstsCapture2,
                 public DICoKeskDstsImageIntensity,
                 public DICoKeskDstsTriggering,
                 public DICoKeskDstsSensor,
                 public DICoKeskDstsLaserPower,
                 public DICoKeskDstsHWImageCompression,
                 public DICoKeskDstsDynamicROI,
                 public DICoKeskDstsSpotLaser,
                 public DICoKeskDstsLEDControl,
                 public DICoKeskDstsDLPControl,
                 public DICoKeskDstsAdvanced,
                 public DICoKeskDstsBrioD,
                 public IDispatchImpl<CCoKeskD, DICoKeskDImageGrabber>,
                 public IDispatchImpl<CCoKeskD, DICoInfoProvider>,
                 public IDispatchImpl<CCoKeskD, DICoKeskDControl>,
                 public IDispatchImpl<CCoKeskD, DICoKeskDLaserProfiles>,
                 public DICoKeskDFileAccess,
                 public IKeskDDebug,
                 public IKeskDCommandSequence,
                 public ISpontaneousKeskDErrorHandler,
                 public IKeskDDynamicSettings {
 public:
  BEGIN_COM_MAP(CCoKeskD)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    COM_INTERFACE_ENTRY(DICoKeskD)
    COM_INTERFACE_ENTRY(IConnectionPointContainer)
    COM_INTERFACE_ENTRY2(IDispatch, DICoKeskD)
    COM_INTERFACE_ENTRY2(DICoKeskDstsCapture, DICoKeskDstsCapture2)
    COM_INTERFACE_ENTRY(DICoKeskDstsCapture2)
    COM_INTERFACE_ENTRY(DICoKeskDstsImageIntensity)
    COM_INTERFACE_ENTRY(DICoKeskDstsTriggering)
    COM_INTERFACE_ENTRY(DICoKeskDstsSensor)
    COM_INTERFACE_ENTRY(DICoKeskDstsLaserPower)
    COM_INTERFACE_ENTRY(DICoKeskDstsHWImageCompression)
    COM_INTERFACE_ENTRY(DICoKeskDstsDynamicROI)
    COM_INTERFACE_ENTRY(DICoKeskDstsSpotLaser)
    COM_INTERFACE_ENTRY(DICoKeskDstsLEDControl)
    COM_INTERFACE_ENTRY(DICoKeskDstsDLPControl)
    COM_INTERFACE_ENTRY(DICoKeskDstsAdvanced)
    COM_INTERFACE_ENTRY(DICoKeskDstsBrioD)
    COM_INTERFACE_ENTRY(DICoKeskDImageGrabber)
    COM_INTERFACE_ENTRY(DICoInfoProvider)
    COM_INTERFACE_ENTRY(DICoKeskDControl)
    COM_INTERFACE_ENTRY(DICoKeskDLaserProfiles)
    COM_INTERFACE_ENTRY(DICoKeskDFileAccess)
    COM_INTERFACE_ENTRY(IKeskDDebug)
    COM_INTERFACE_ENTRY(IKeskDCommandSequence)
  END_COM_MAP()
  DECLARE_REGISTRY_CLASS(kKeskDRegistration)

  BEGIN_CONNECTION_POINT_MAP(CCoKeskD)
    CONNECTION_POINT_ENTRY(DIID__DCoKeskDSettingsEvents)
    CONNECTION_POINT_ENTRY(DIID__DCoKeskDStatusEvents)
    CONNECTION_POINT_ENTRY(DIID__DCoKeskDDiagnosticsEvents)
    CONNECTION_POINT_ENTRY(DIID__DCoKeskDErrorEvents)
  END_CONNECTION_POINT_MAP()

  BEGIN_DISPATCH_MAP(CCoKeskD, DICoKeskD)
    DISP_METHOD(1, u"Connect", ConnectWithoutSettings)
    DISP_METHOD(2, u"SetServerIP", SetServerIP)
    DISP_METHOD(3, u"EnableKeepAlive", EnableKeepAlive)
    DISP_METHOD(4, u"Disconnect", Disconnect)
    DISP_METHOD(5, u"IsConnected", IsConnected)
    DISP_METHOD(6, u"SetScannerPowerEnabled", SetScannerPowerEnabled)
    DISP_METHOD(7, u"GetScannerPowerEnabled", GetScannerPowerEnabled)
  END_DISPATCH_MAP()

  // The table of the information provider (the map above declared _DispMapClass).
  static const platform::DispatchEntry<CCoKeskD>* _GetDispatchEntries(DICoInfoProvider*) {
    static const platform::DispatchEntry<CCoKeskD> entries[] = {
        DISP_METHOD(1, u"EnumInfoKeys", EnumInfoKeys)
        DISP_METHOD(2, u"GetInfo", GetInfo)
        END_DISPATCH_MAP()
  static const platform::DispatchEntry<CCoKeskD>* _GetDispatchEntries(DICoKeskDControl*) {
    static const platform::DispatchEntry<CCoKeskD> entries[] = {
        DISP_METHOD(1, u"Connect", ConnectWithSettings)
        DISP_METHOD(2, u"Disconnect", Disconnect)
        DISP_METHOD(3, u"IsConnected", IsConnected)
        DISP_METHOD(4, u"ApplySettings", ApplySettings)
        DISP_METHOD(5, u"StopCapture", StopCapture)
        DISP_METHOD(6, u"StartCapture", StartCaptureWithSettings)
        END_DISPATCH_MAP()
  static const platform::DispatchEntry<CCoKeskD>* _GetDispatchEntries(DICoKeskDImageGrabber*) {
    static const platform::DispatchEntry<CCoKeskD> entries[] = {
        DISP_METHOD(1, u"StartCapture", StartCaptureWithoutSettings)
        DISP_METHOD(2, u"StopCapture", StopCapture)
        DISP_METHOD(3, u"WaitForNewImage", WaitForNewImage)
        DISP_METHOD(4, u"GetExpectedImageSize", GetExpectedImageSize)
        DISP_METHOD(5, u"GetFrameInfo", GetFrameInfo)
        DISP_METHOD(6, u"QueryImageMarker", QueryImageMarker)
        END_DISPATCH_MAP()
  static const platform::DispatchEntry<CCoKeskD>* _GetDispatchEntries(DICoKeskDLaserProfiles*) {
    static const platform::DispatchEntry<CCoKeskD> entries[] = {
        DISP_METHOD_RETVAL(1, u"GetNumProfiles", GetNumProfiles)
        DISP_METHOD(2, u"GetProfile", GetProfile)
        DISP_METHOD(3, u"CreateLaserProfile", CreateLaserProfile)
        DISP_METHOD(4, u"ApplyLaserProfile", ApplyLaserProfile)
        END_DISPATCH_MAP()

  CCoKeskD();
  ~CCoKeskD();

  // Creates the scanner client and starts its transfer thread; a failure fails the creation
  // ("CCoKeskD.FinalConstruct:Init").
  HRESULT FinalConstruct();
  // Stops the transfer thread (disconnecting) and frees the client.
  void FinalRelease();

  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;

  // DICoKeskD. Connect is DICoKeskDControl's Connect without a settings document.
  HRESULT Connect() override;
  HRESULT ConnectWithoutSettings() { return Connect(); }
  // Hands the address to the client and records it as the settings' SensorIP; an address that
  // is neither empty nor a dotted IPv4 address is refused ("InvalidArgument").
  HRESULT SetServerIP(BSTR address) override;
  // Sets the client's keep-alive flag (only VARIANT_TRUE counts as true) and fires
  // OnStatusChanged(M_KeskDSTC_KEEP_ALIVE, flag); always S_OK.
  HRESULT EnableKeepAlive(VARIANT_BOOL enable) override;
  // Disconnect switches the sensor laser off (a failure keeps the connection), then
  // disconnects and fires OnStatusChanged(M_KeskDSTC_DISCONNECT, true); S_OK when not connected.
  HRESULT Disconnect() override;
  // VARIANT_TRUE while the client's control and data connections are up; always S_OK.
  HRESULT IsConnected(VARIANT_BOOL* connected) override;
  // On a controller with the power commands whose "FPGA Firmware version" (the scanner
  // service's registry) is not 0, sends the power state (the controller's 300006 counts as
  // success); then fires OnStatusChanged(M_KeskDSTC_POWER, power). Old controllers: S_OK and
  // nothing else.
  HRESULT SetScannerPowerEnabled(USHORT power) override;
  // 1 on old controllers and when the firmware version is 0; 0 while disconnected; else the
  // controller's state.
  HRESULT GetScannerPowerEnabled(USHORT* powered) override;

  // DICoKeskDControl (Disconnect and IsConnected are DICoKeskD's). Connect: with a connection
  // settings document (element "KeskDConnectionSettings"), takes its server address when not
  // connected and applies the connection settings; when not connected, connects with the
  // firmware check, builds the sensor information, downloads the calibration map, has the
  // scanner module initialise for the sensor, switches the laser off, raises the connect status
  // and primes the capture once; then has the calibration reloaded.
  HRESULT Connect(BSTR connectionSettings) override;
  HRESULT ConnectWithSettings(BSTR connectionSettings) { return Connect(connectionSettings); }
  // Applies an "MDeviceInfoKeskD" document over the cache; the cache takes it when every step
  // succeeded.
  HRESULT ApplySettings(BSTR settings, BSTR settingsClass) override;
  // S_OK when not connected; the image queue stays taken.
  HRESULT StopCapture() override;
  // Applies the document (a refused one fails the call) or, for none, the cached settings, then
  // starts the capture and takes the data connection's image queue.
  HRESULT StartCapture(BSTR measureSettings) override;
  HRESULT StartCaptureWithSettings(BSTR measureSettings) { return StartCapture(measureSettings); }

  // DICoKeskDImageGrabber (StopCapture is DICoKeskDControl's). StartCapture starts the capture
  // as the settings last left it and takes the image queue.
  HRESULT StartCapture() override;
  HRESULT StartCaptureWithoutSettings() { return StartCapture(); }
  // Waits for the next ready image buffer of the queue, decodes its image block into image
  // (an image of type 0 gets the trigger count + 2, or -1 for none) and gives the buffer back:
  // M_IMGG_TIMEOUT when none comes in time, M_IMGG_NOIMAGE when the ready one is gone,
  // M_IMGG_DECOMPRESS when its block cannot be decoded.
  HRESULT WaitForNewImage(DICoMScannerImage* image, LONG milliseconds) override;
  HRESULT GetExpectedImageSize(LONG* width, LONG* height) override;
  HRESULT GetFrameInfo(LONG* validity, LONG* imageCounter, LONG* imageMarker, LONG* imageTime,
                       LONG* triggerCounter, VARIANT_BOOL incrementMarker) override;
  HRESULT QueryImageMarker(LONG* imageMarker, VARIANT_BOOL incrementMarker) override;

  // File operations of the controller: the size of a controller file; the transfers that are
  // not supported (E_NOTIMPL).
  virtual HRESULT GetFileSize(BSTR path, ULONG* size);
  virtual HRESULT DownloadFileToMem(BSTR, BSTR, VARIANT*);
  virtual HRESULT DownloadFile(BSTR, BSTR, LONG);
  virtual HRESULT UploadFileFromMem(BSTR, VARIANT, LONG);
  virtual HRESULT UploadFile(BSTR, BSTR, LONG);

  // DICoKeskDFileAccess: the calibration map file named by the scanner profile of the
  // configuration file, inside the configuration file's folder ("CalibrationMapFileName"
  // otherwise), from and to the controller's "/settings/calmap.scm".
  HRESULT DownloadCalibrationMap() override;
  HRESULT UploadCalibrationMap() override;

  // DICoKeskDstsCapture, DICoKeskDstsCapture2
  HRESULT SetVideoWindow(USHORT x1, USHORT y1, USHORT x2, USHORT y2) override;
  HRESULT GetVideoWindow(USHORT* x1, USHORT* y1, USHORT* x2, USHORT* y2) override;
  HRESULT SetSensorWindow(USHORT x1, USHORT y1, USHORT x2, USHORT y2) override;
  HRESULT GetSensorWindow(USHORT* x1, USHORT* y1, USHORT* x2, USHORT* y2) override;
  HRESULT SetRowDelay(USHORT delay) override;
  HRESULT GetRowDelay(USHORT* delay) override;
  HRESULT SetFrameDelay(USHORT delay) override;
  HRESULT GetFrameDelay(USHORT* delay) override;
  HRESULT SetIntegrationLines(USHORT lines) override;
  HRESULT GetIntegrationLines(USHORT* lines) override;
  HRESULT SetIntegrationTime(ULONG microseconds) override;
  HRESULT GetIntegrationTime(ULONG* microseconds) override;
  HRESULT EnableSubsampling(BYTE mode, BYTE hSub, BYTE vSub, BYTE hAvr, BYTE vAvr) override;
  HRESULT DisableSubsampling() override;
  HRESULT GetPixelRate(DOUBLE* hz) override;
  HRESULT GetFrameRate(DOUBLE* framesPerSecond) override;
  HRESULT CalculateFrameRate(BYTE mode, BYTE hSub, BYTE vSub, BYTE hAvr, BYTE vAvr,
                             USHORT rowDelay, USHORT frameDelay, USHORT xLength, USHORT yLength,
                             DOUBLE* hz) override;
  HRESULT CalculateExposurePercentage(ULONG exposureMicroseconds, double* percentage) override;
  HRESULT GetSubsampling(VARIANT_BOOL* enabled, BYTE* mode, BYTE* hSub, BYTE* vSub, BYTE* hAvr,
                         BYTE* vAvr) override;
  HRESULT GetCaptureTimeParameters(double* capturePeriod, double* captureOffset) override;

  // DICoKeskDstsImageIntensity
  HRESULT SetIntensityLUT(VARIANT table) override;
  HRESULT GetIntensityLUT(VARIANT* table) override;
  HRESULT SetIntensityLUTValue(USHORT index, BYTE value) override;
  HRESULT GetIntensityLUTValue(USHORT index, BYTE* value) override;
  HRESULT SetIntensityOffset(BYTE offset) override;
  HRESULT GetIntensityOffset(BYTE* offset) override;
  HRESULT SetIntensityGain(BYTE gain0, BYTE gain1, BYTE gain2, BYTE gain3,
                           BYTE lowLight) override;
  HRESULT GetIntensityGain(BYTE* gain0, BYTE* gain1, BYTE* gain2, BYTE* gain3,
                           BYTE* lowLight) override;

  // DICoKeskDstsTriggering
  HRESULT SetTriggering(VARIANT_BOOL on) override;
  HRESULT GetTriggering(VARIANT_BOOL* on) override;
  HRESULT SetTriggerMode(ULONG mode) override;
  HRESULT GetTriggerMode(ULONG* mode) override;
  HRESULT SetTriggerActiveState(VARIANT_BOOL state) override;
  HRESULT GetTriggerActiveState(VARIANT_BOOL* state) override;
  HRESULT SetTriggerSinglePulseDelay(USHORT ticks) override;
  HRESULT GetTriggerSinglePulseDelay(USHORT* ticks) override;
  HRESULT SetTriggerSinglePulseDelayS(double seconds) override;
  HRESULT GetTriggerSinglePulseDelayS(double* seconds) override;
  HRESULT SetTriggerRepeatPulseDelay(USHORT ticks) override;
  HRESULT GetTriggerRepeatPulseDelay(USHORT* ticks) override;
  HRESULT SetTriggerRepeatPulseDelayS(double seconds) override;
  HRESULT GetTriggerRepeatPulseDelayS(double* seconds) override;
  HRESULT SetTriggerSinglePulseWidth(USHORT ticks) override;
  HRESULT GetTriggerSinglePulseWidth(USHORT* ticks) override;
  HRESULT SetTriggerRepeatPulseWidth(USHORT ticks) override;
  HRESULT GetTriggerRepeatPulseWidth(USHORT* ticks) override;
  HRESULT SetTriggerRepeatPulseCount(USHORT count) override;
  HRESULT GetTriggerRepeatPulseCount(USHORT* count) override;
  HRESULT SetTriggerPulseWidthS(double seconds) override;
  HRESULT GetTriggerPulseWidthS(double* seconds) override;
  HRESULT SetTriggerSkipPulseCount(USHORT count) override;
  HRESULT GetTriggerSkipPulseCount(USHORT* count) override;

  // DICoKeskDstsSensor. GetScannerType: the sensor information's scanner type (0 to 4); an
  // unknown type text (none while disconnected) fails with "InvalidTypeString" and 5.
  HRESULT GetVisorOpen(VARIANT_BOOL* open) override;
  HRESULT GetTemperature(USHORT target, double* celsius) override;
  HRESULT GetScannerType(LONG* scannerType) override;

  // DICoKeskDstsLaserPower
  HRESULT GetLaserPower(USHORT* power) override;
  HRESULT SetLaserPower(USHORT power) override;
  HRESULT SetPerLineLPTableValue(SHORT index, USHORT value) override;
  HRESULT GetPerLineLPTableValue(SHORT index, USHORT* value) override;
  HRESULT SetPerLineLPTableOffset(USHORT offset) override;
  HRESULT GetPerLineLPTableOffset(USHORT* offset) override;
  HRESULT SetPerLineLPTable(VARIANT table) override;
  HRESULT GetPerLineLPTable(VARIANT* table) override;
  HRESULT SetLinearisationLPLUTValue(SHORT index, USHORT value) override;
  HRESULT GetLinearisationLPLUTValue(SHORT index, USHORT* value) override;
  HRESULT SetLinearisationLPLUT(VARIANT table) override;
  HRESULT GetLinearisationLPLUT(VARIANT* table) override;
  HRESULT SetLaserEnabled(VARIANT_BOOL enabled) override;
  HRESULT GetLaserEnabled(VARIANT_BOOL* enabled) override;
  HRESULT LaserOn(VARIANT_BOOL on) override;
  HRESULT CalculateLaserPowerPercentage(USHORT power, double* percentage) override;

  // DICoKeskDstsHWImageCompression
  HRESULT SetImageHWCompression(VARIANT_BOOL enabled) override;
  HRESULT GetImageHWCompression(VARIANT_BOOL* enabled) override;
  HRESULT SetImageHWCompressionMethod(BYTE method) override;
  HRESULT GetImageHWCompressionMethod(BYTE* method) override;
  HRESULT SetImageHWCompressionFixedThreshold(BYTE threshold) override;
  HRESULT GetImageHWCompressionFixedThreshold(BYTE* threshold) override;
  HRESULT SetImageHWCompressionDynamicThreshold(BYTE threshold) override;
  HRESULT GetImageHWCompressionDynamicThreshold(BYTE* threshold) override;
  HRESULT SetImageHWCompressionMaxCentroidWidth(USHORT width) override;
  HRESULT GetImageHWCompressionMaxCentroidWidth(USHORT* width) override;
  HRESULT SetImageHWCompressionMaxCentroidCntPerLine(BYTE count) override;
  HRESULT GetImageHWCompressionMaxCentroidCntPerLine(BYTE* count) override;
  HRESULT SetImageCompressionParameters(ULONG headTail, ULONG threshold) override;
  HRESULT GetImageCompressionParameters(ULONG* headTail, ULONG* threshold) override;

  // DICoKeskDstsDynamicROI
  HRESULT SetDynamicROI(VARIANT_BOOL enabled) override;
  HRESULT GetDynamicROI(VARIANT_BOOL* enabled) override;
  HRESULT SetDynamicROISkippedFrames(USHORT frames) override;
  HRESULT GetDynamicROISkippedFrames(USHORT* frames) override;

  // DICoKeskDstsSpotLaser
  HRESULT SetSpotLaserFixed(USHORT level) override;
  HRESULT GetSpotLaserFixed(USHORT* level) override;
  HRESULT SetSpotLaserAuto(USHORT minLevel, USHORT maxLevel) override;
  HRESULT GetSpotLaserAuto(USHORT* minLevel, USHORT* maxLevel) override;
  HRESULT SetSpotLaserEnabled(VARIANT_BOOL enabled) override;
  HRESULT GetSpotLaserEnabled(VARIANT_BOOL* enabled) override;
  HRESULT SetSpotLaserMode(BYTE mode) override;
  HRESULT GetSpotLaserMode(BYTE* mode) override;

  // DICoKeskDstsLEDControl
  HRESULT SetLEDState(BYTE index, BYTE state, USHORT blinkMilliseconds) override;
  HRESULT GetLEDState(BYTE index, BYTE* state, USHORT* blinkMilliseconds) override;

  // DICoKeskDstsDLPControl
  HRESULT SetDLPC(USHORT rws, BYTE ueThreshold, USHORT ueTargetLp, BYTE oeThreshold,
                  BYTE oeTargetInt, BYTE targetInt, BYTE spikeTolInterval, VARIANT_BOOL visel,
                  VARIANT_BOOL greedy, VARIANT_BOOL freeze, BYTE peakWidth,
                  USHORT maxLp) override;
  HRESULT GetDLPC(USHORT* rws, BYTE* ueThreshold, USHORT* ueTargetLp, BYTE* oeThreshold,
                  BYTE* oeTargetInt, BYTE* targetInt, BYTE* spikeTolInterval,
                  VARIANT_BOOL* visel, VARIANT_BOOL* greedy, VARIANT_BOOL* freeze,
                  BYTE* peakWidth, USHORT* maxLp) override;
  HRESULT SetDLPCEnabled(VARIANT_BOOL enabled) override;
  HRESULT GetDLPCEnabled(VARIANT_BOOL* enabled) override;

  // DICoKeskDstsAdvanced
  HRESULT GetLaserADC(BYTE adcIndex, USHORT* level) override;
  HRESULT SetLaserADCAveraging(USHORT count) override;
  HRESULT GetLaserADCAveraging(USHORT* count) override;
  HRESULT GetGPIO(BYTE index, VARIANT_BOOL* value) override;
  HRESULT SetFPGACounterPrescaller(USHORT prescaler) override;
  HRESULT GetFPGACounterPrescaller(USHORT* prescaler) override;
  HRESULT GetVoltage(USHORT target, double* voltage) override;
  // The service and debug commands; each setter fires nothing unless named. SrvShutdown fires
  // M_KeskDSC_SRV_SHUTDOWN with the code, ExecShellCmd M_KeskDSC_SHELL_CMD (empty),
  // ControlPCB_RunCommand M_KeskDSC_PCB_RUNCMD with the command and the answer.
  HRESULT SrvShutdown(ULONG code) override;
  HRESULT ExecShellCmd(BSTR command, LONG* shellError, BSTR* reply) override;
  HRESULT ControlPCB_RunCommand(BSTR command, BSTR* reply) override;
  HRESULT GetFPGARegister(ULONG address, ULONG* value) override;
  HRESULT SetFPGARegister(ULONG address, ULONG value) override;
  HRESULT ModifyFPGARegister(ULONG address, ULONG value, ULONG mask) override;
  // The tables are arrays of size VT_UI2 elements, as the FPGA's entries are 16-bit.
  HRESULT GetFPGATable(ULONG tableRegister, USHORT offset, USHORT size, VARIANT* table) override;
  HRESULT SetFPGATable(ULONG tableRegister, USHORT offset, USHORT size, VARIANT table) override;

  // DICoKeskDstsBrioD
  HRESULT SetCaptureChannelSequence(ULONG channelSequence) override;
  HRESULT GetCaptureChannelSequence(ULONG* channelSequence) override;
  HRESULT SetReadChannelIndex(USHORT channelIndex) override;
  HRESULT GetReadChannelIndex(USHORT* channelIndex) override;
  HRESULT SetWriteChannelsMask(ULONG channelMask) override;
  HRESULT GetWriteChannelsMask(ULONG* channelMask) override;
  HRESULT GetChannelVideoWindow(USHORT channelIndex, USHORT* x1, USHORT* y1, USHORT* x2,
                                USHORT* y2) override;

  // DICoInfoProvider: E_POINTER for a null output; E_FAIL without error information while the
  // client is disconnected (EnumInfoKeys) or for an unknown key (GetInfo, which answers from the
  // table of the last connection whatever the connection state).
  HRESULT EnumInfoKeys(BSTR* keys) override;
  HRESULT GetInfo(BSTR key, VARIANT* value) override;

  // DICoKeskDLaserProfiles: the profiles of a measurement settings document as laser-profile
  // objects, new ones, and applying one to the sensor (the held laser profiles do the work).
  HRESULT GetNumProfiles(BSTR measurementSettings, USHORT* count) override;
  HRESULT GetProfile(BSTR measurementSettings, USHORT index, IUnknown** profile) override;
  HRESULT CreateLaserProfile(IUnknown** profile) override;
  HRESULT ApplyLaserProfile(IUnknown* profile) override;

  // IKeskDDebug
  HRESULT ExecDebug(LONG function, VARIANT arguments, VARIANT* result) override;

  // IKeskDCommandSequence: the client's front lock.
  void BeginCommandSequence() override { m_client->GetFrontLock().Enter(); }
  void EndCommandSequence() override { m_client->GetFrontLock().Leave(); }

  // Called by the client's transfer thread on a broken connection: fires OnSpontaneousError
  // with the thread's error tree as an exception chain document.
  void OnSpontaneousError() override;

  // Sensor type codes of this object (not the scanner types of the sensor information record).
  static constexpr int kSensorKesk = 0, kSensorVinta = 1, kSensorBrio = 2, kSensorKeskG2 = 3,
                       kSensorUnknown = -1;
  // The code of a sensor type text, by its prefix: "KeskG2" 3, "Kesk" 0, "Vinta" 1, "Brio" 2,
  // anything else -1.
  static int SensorTypeFromText(const char* sensorType);
  // The code of the connected sensor, read from the controller; raises "GetSensorInfo" over
  // the link's error report when it cannot be read.
  int GetSensorType() override;
  bool IsVintaSensor() { return GetSensorType() == kSensorVinta; }
  // Checks the window (x2, y2 inclusive) for sensor type t: x1 and the width must be non-zero
  // multiples of 4 (first-generation Kesk) or 2 (others), the window inside the sensor. With
  // correct, x1 and the width are rounded up instead of refused; a window of zero size or one
  // that leaves the sensor is refused either way. The values change only when accepted.
  static void CheckVideoWindowSettings(int t, USHORT& x1, USHORT& y1, USHORT& x2, USHORT& y2,
                                       bool correct);
  // Trigger counter ticks of a time: 27 MHz divided by the prescaler, truncated; 0xFFFF for a
  // prescaler of 0. A time of more than 0xFFFF ticks raises "TriggerTimeOutOfRange".
  static USHORT TriggerTicks(ULONG microseconds, USHORT prescaler);

  // The chain of the calling thread's link error report, followed by
  // "<className>.<method>:<name>".
  static MException LinkErrorChain(const TCHAR* method, const TCHAR* name,
                                   const TCHAR* className = _T("CCoKeskD"));

  // The object's own members for its other roads (connection, settings, scanner module).
  cKeskDClient* GetClient() { return m_client.get(); }
  cKeskDSensorInfo& GetSensorInfo() { return m_sensorInfo; }
  // A copy of the controller's settings as last set through this object.
  MDeviceInfoKeskD GetDeviceInfo() const;
  // The cache as the laser profiles read and replace it.
  MDeviceInfoKeskD GetDeviceSettings() override { return GetDeviceInfo(); }
  void SetDeviceSettings(const MDeviceInfoKeskD& settings) override;
  // The settings road of a document: the steps, in order, for the connected sensor's type;
  // raises the chain of the first failing step. The cache is the setters' to update.
  void ApplyDeviceSettings(const MDeviceInfoKeskD& settings);
  void ApplyConnectSettings();
  // The black level given to new images (reset by a read of the fixed compression threshold).
  BYTE GetImageBlackLevel() const { return m_imageBlackLevel.load(); }

  // Raise an event on its connection point; the value stays owned by the caller.
  void FireOnSettingChanged(int settingCode, VARIANT* value);
  void FireOnStatusChanged(int statusCode, VARIANT* value);

  // The error documents of the library (keskderrorinfo.h) for the error
  // "CCoKeskD.<method>:<name>", as COM error information of CoKeskD for iid; each returns hr.
  // The one-error document ...
  static HRESULT SetErrorInfoFromErrorName(const TCHAR* method, const TCHAR* name, const IID& iid,
                                           HRESULT hr);
  // ... the calling thread's error tree of the controller link followed by that error ...
  static HRESULT SetErrorInfoFromErrorTree(const TCHAR* method, const TCHAR* name, const IID& iid,
                                           HRESULT hr);
  // ... or the COM-error document of hr followed by that error.
  static HRESULT SetErrorInfoFromComError(const TCHAR* method, const TCHAR* name, const IID& iid,
                                          HRESULT hr);

 private:
  // Sends one controller command: on a non-zero result sets the error information
  // "CCoKeskD.<method>:<name>" over the error tree for iid and returns the mapped HRESULT.
  template <class Command>
  HRESULT SendCommand(const TCHAR* method, const TCHAR* name, const IID& iid, Command send);
  // The same for the internal operations: a failure raises the error tree followed by
  // "CCoKeskD.<operation>:<name>".
  template <class Command>
  void SendOrThrow(const TCHAR* operation, const TCHAR* name, Command send);
  // Runs body; an MException it raises is reported at the COM boundary of method: the chain
  // gets "CCoKeskD.<method>" and becomes the error information of iid (no source); E_FAIL.
  template <class Body>
  static HRESULT Catching(const TCHAR* method, const IID& iid, Body body);
  // The same for the control and file interfaces, whose error information names CoKeskD.
  template <class Body>
  static HRESULT CatchingControl(const TCHAR* method, const IID& iid, Body body);
  // A setter's change of the cache, under the cache lock.
  template <class Change>
  void UpdateCache(Change change);
  // The cache's trigger counter prescaler.
  ULONG CachedPrescaler() const;
  static void FireEvent(const std::vector<CComPtr<IUnknown>>& sinks, int code, VARIANT* value);
  static HRESULT ArgumentNull(const TCHAR* method, const IID& iid);
  static HRESULT InvalidArgument(const TCHAR* method, const IID& iid);
  // Raises the error of hr (with this object's error information) followed by
  // "CCoKeskD.<operation>:<name>" when hr failed.
  void CheckOwnCall(HRESULT hr, const TCHAR* operation, const TCHAR* name);
  // The table setters and getters: one-dimensional vt arrays of count elements. A setter's
  // accepted table goes into the cache through cache(deviceInfo, data).
  template <class Command, class Cache>
  HRESULT SetTable(const TCHAR* method, const IID& iid, const VARIANT& table, VARTYPE vt,
                   ULONG count, Command send, Cache cache);
  template <class Command>
  HRESULT GetTable(const TCHAR* method, const IID& iid, VARIANT* table, VARTYPE vt, ULONG count,
                   Command read);

  // The internal operations of the setters that other roads call directly; each raises.
  void InternalSetVideoWindow(USHORT x1, USHORT y1, USHORT x2, USHORT y2);
  void InternalSetRowDelay(USHORT delay);
  void InternalSetFrameDelay(USHORT delay);
  void InternalSetIntegrationTime(ULONG microseconds) override;
  USHORT InternalGetIntegrationLines() override;
  void InternalEnableSubsampling(BYTE mode, BYTE hSub, BYTE vSub, BYTE hAvr, BYTE vAvr);
  void InternalDisableSubsampling();
  void InternalSetIntensityGain(BYTE gain0, BYTE gain1, BYTE gain2, BYTE gain3, BYTE lowLight);
  void InternalSetLaserPower(USHORT power) override;
  void InternalLaserOn(bool on);
  void InternalSetDynamicROI(bool enabled);
  void InternalSetSpotLaserEnabled(bool enabled) override;
  void InternalSetDLPC(USHORT rws, BYTE ueThreshold, USHORT ueTargetLp, BYTE oeThreshold,
                       BYTE oeTargetInt, BYTE targetInt, BYTE spikeTolInterval, bool visel,
                       bool greedy, bool freeze, BYTE peakWidth, USHORT maxLp) override;
  void InternalSetDLPCEnabled(bool enabled) override;
  BYTE InternalGetImageHWCompressionFixedThreshold();
  // Decodes the block into the image; the image's trigger count as WaitForNewImage says.
  HRESULT ProcessImage(IScannerImageInternal2* image, const BYTE* buffer, ULONG size);
  void InternalDownloadCalibrationMap();
  // The calibration map file of the configuration's scanner profile, confined to the
  // configuration file's folder; raises "CalibrationMapFileName" otherwise.
  static std::string CalibrationMapFile(const TCHAR* operation);
  void ReloadCalibration();

  std::unique_ptr<cKeskDClient> m_client;
  cKeskDSensorInfo m_sensorInfo;
  mutable std::mutex m_cacheLock;
  MDeviceInfoKeskD m_deviceInfo;
  std::atomic<BYTE> m_imageBlackLevel{0};
  std::atomic<cImageBufferQueue*> m_frameQueue{nullptr};
  MKeskDLaserProfiles m_laserProfiles{*this};
};

// The class text of the flow log, shared by the files that make up the class.
FLOW_CLASS(CCoKeskD);

template <class Command>
void CCoKeskD::SendOrThrow(const TCHAR* operation, const TCHAR* name, Command send) {
  if (send(*m_client->GetClientCtrl()) != 0) throw LinkErrorChain(operation, name);
}

template <class Body>
HRESULT CCoKeskD::Catching(const TCHAR* method, const IID& iid, Body body) {
  try {
    body();
    return S_OK;
  } catch (MException& chain) {
    chain.Add(MError(_T("CCoKeskD"), method, _T("")));
    return MDiagnosticsAtl::MExceptionAsErrorinfo(CLSID_NULL, chain, iid, E_FAIL);
  }
}

template <class Body>
HRESULT CCoKeskD::CatchingControl(const TCHAR* method, const IID& iid, Body body) {
  try {
    body();
    return S_OK;
  } catch (MException& chain) {
    chain.Add(MError(_T("CCoKeskD"), method, _T("")));
    return MDiagnosticsAtl::MExceptionAsErrorinfo(CLSID_CoKeskD, chain, iid, E_FAIL);
  }
}

template <class Change>
void CCoKeskD::UpdateCache(Change change) {
  std::lock_guard lock(m_cacheLock);
  change(m_deviceInfo);
}

template <class Command>
HRESULT CCoKeskD::SendCommand(const TCHAR* method, const TCHAR* name, const IID& iid,
                              Command send) {
  const int status = send(*m_client->GetClientCtrl());
  if (status == 0) return S_OK;
  return SetErrorInfoFromErrorTree(method, name, iid,
                                   ControllerResultToHresult(status));
}

template <class Command, class Cache>
HRESULT CCoKeskD::SetTable(const TCHAR* method, const IID& iid, const VARIANT& table, VARTYPE vt,
                           ULONG count, Command send, Cache cache) {
  if (table.vt != (VT_ARRAY | vt)) {
    const TCHAR* step = _T("InvalidArgumentType");
    return vt == VT_UI1 ? SetErrorInfoFromErrorName(method, step, iid, E_INVALIDARG)
                        : SetErrorInfoFromComError(method, step, iid, E_INVALIDARG);
  }
  cSafeArrayAccessor accessor(table);
  UINT dimensions = 0;
  LONG lower = 0, upper = -1;
  if (FAILED(accessor.GetDim(&dimensions)) || dimensions != 1 ||
      FAILED(accessor.GetBounds(1, &lower, &upper)) ||
      std::int64_t{upper} - lower + 1 != std::int64_t{count}) {
    return SetErrorInfoFromComError(method, _T("InvalidArgumentSize"), iid, E_INVALIDARG);
  }
  void* data = nullptr;
  HRESULT hr = accessor.AccessData(&data);
  if (FAILED(hr)) return SetErrorInfoFromComError(method, _T("SafeArrayAccessData"), iid, hr);
  const int status = send(*m_client->GetClientCtrl(), data);
  if (status == 0) UpdateCache([&](MDeviceInfoKeskD& deviceInfo) { cache(deviceInfo, data); });
  hr = accessor.UnaccessData();
  if (FAILED(hr)) return SetErrorInfoFromComError(method, _T("SafeArrayUnaccessData"), iid, hr);
  if (status != 0) {
    return SetErrorInfoFromErrorTree(method, (MString(_T("Cmd")) + method), iid,
                                     ControllerResultToHresult(status));
  }
  return S_OK;
}

template <class Command>
HRESULT CCoKeskD::GetTable(const TCHAR* method, const IID& iid, VARIANT* table, VARTYPE vt,
                           ULONG count, Command read) {
  if (!table) return ArgumentNull(method, iid);
  HRESULT hr = AllocVariantArray(table, count, vt, nullptr);
  if (FAILED(hr)) return SetErrorInfoFromComError(method, _T("AllocVariantArray"), iid, hr);
  cSafeArrayAccessor accessor(*table);
  void* data = nullptr;
  hr = accessor.AccessData(&data);
  if (FAILED(hr)) return SetErrorInfoFromComError(method, _T("SafeArrayAccessData"), iid, hr);
  const int status = read(*m_client->GetClientCtrl(), data);
  accessor.UnaccessData();
  if (status != 0) {
    return SetErrorInfoFromErrorTree(method, (MString(_T("Cmd")) + method), iid,
                                     ControllerResultToHresult(status));
  }
  return S_OK;
}
