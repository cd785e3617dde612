// CCoKeskD: the sensor device object, one scanner head and its network controller. It owns the
// scanner client, through whose command interface every controller command goes, and the
// sensor information of the last connection; it raises the settings and status events, serves
// the information provider, the channel properties of three-channel heads and the debug entry.
// Its methods run on the callers' threads and take no lock of their own: the client serialises
// the controller commands; the object lock is held only to fetch each event sink.
#pragma once

#include <memory>
#include <vector>

#include "framework/core/mexception.h"
#include "platform/com/coclass.h"
#include "platform/com/cpimpl.h"
#include "platform/com/dispatchimpl.h"
#include "platform/com/errorinfo.h"
#include "platform/com/registrar.h"
#include "scanserver/KeskDscanner/link/ckeskdclient.h"
#include "scanserver/KeskDscanner/objects/ckeskdsensorinfo.h"
#include "scanserver/KeskDscanner/objects/comvaluehelpers.h"
#include "scanserver/interfaces/keskdscanner.h"

extern const platform::ClassRegistration kKeskDRegistration;

class CCoKeskD : public CComObjectRootEx<CComMultiThreadModel>,
                 public CComCoClass<CCoKeskD, &CLSID_CoKeskD>,
                 public ISupportErrorInfo,
                 public IConnectionPointContainerImpl<CCoKeskD>,
                 public IConnectionPointImpl<CCoKeskD, &DIID__DCoKeskDSettingsEvents>,
                 public IConnectionPointImpl<CCoKeskD, &DIID__DCoKeskDStatusEvents>,
                 public IConnectionPointImpl<CCoKeskD, &DIID__DCoKeskDDiagnosticsEvents>,
                 public IConnectionPointImpl<CCoKeskD, &DIID__DCoKeskDErrorEvents>,
                 public IDispatchImpl<CCoKeskD, DICoKeskD>,
                 public DICoKeskDstsBrioD,
                 public IDispatchImpl<CCoKeskD, DICoInfoProvider>,
                 public IKeskDDebug,
                 public ISpontaneousKeskDErrorHandler {
 public:
  BEGIN_COM_MAP(CCoKeskD)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    COM_INTERFACE_ENTRY(DICoKeskD)
    COM_INTERFACE_ENTRY(IConnectionPointContainer)
    COM_INTERFACE_ENTRY2(IDispatch, DICoKeskD)
    COM_INTERFACE_ENTRY(DICoKeskDstsBrioD)
    COM_INTERFACE_ENTRY(DICoInfoProvider)
    COM_INTERFACE_ENTRY(IKeskDDebug)
  END_COM_MAP()
  DECLARE_REGISTRY_CLASS(kKeskDRegistration)

  BEGIN_CONNECTION_POINT_MAP(CCoKeskD)
    CONNECTION_POINT_ENTRY(DIID__DCoKeskDSettingsEvents)
    CONNECTION_POINT_ENTRY(DIID__DCoKeskDStatusEvents)
    CONNECTION_POINT_ENTRY(DIID__DCoKeskDDiagnosticsEvents)
    CONNECTION_POINT_ENTRY(DIID__DCoKeskDErrorEvents)
  END_CONNECTION_POINT_MAP()

  BEGIN_DISPATCH_MAP(CCoKeskD, DICoKeskD)
    DISP_METHOD(4, u"Disconnect", Disconnect)
    DISP_METHOD(5, u"IsConnected", IsConnected)
  END_DISPATCH_MAP()

  // The table of the information provider (the map above declared _DispMapClass).
  static const platform::DispatchEntry<CCoKeskD>* _GetDispatchEntries(DICoInfoProvider*) {
    static const platform::DispatchEntry<CCoKeskD> entries[] = {
        DISP_METHOD(1, u"EnumInfoKeys", EnumInfoKeys)
        DISP_METHOD(2, u"GetInfo", GetInfo)
        END_DISPATCH_MAP()

  CCoKeskD();
  ~CCoKeskD();

  // Creates the scanner client and starts its transfer thread; a failure fails the creation
  // ("CCoKeskD.FinalConstruct:Init").
  HRESULT FinalConstruct();
  // Stops the transfer thread (disconnecting) and frees the client.
  void FinalRelease();

  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;

  // DICoKeskD. Disconnect switches the sensor laser off (a failure keeps the connection), then
  // disconnects and fires OnStatusChanged(M_KeskDSTC_DISCONNECT, true); S_OK when not connected.
  HRESULT Disconnect() override;
  // VARIANT_TRUE while the client's control and data connections are up; always S_OK.
  HRESULT IsConnected(VARIANT_BOOL* connected) override;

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

  // IKeskDDebug
  HRESULT ExecDebug(LONG function, VARIANT arguments, VARIANT* result) override;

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
  int GetSensorType();
  bool IsVintaSensor() { return GetSensorType() == kSensorVinta; }
  // Checks the window (x2, y2 inclusive) for sensor type t: x1 and the width must be non-zero
  // multiples of 4 (first-generation Kesk) or 2 (others), the window inside the sensor. With
  // correct, x1 and the width are rounded up instead of refused; a window of zero size or one
  // that leaves the sensor is refused either way. The values change only when accepted.
  static void CheckVideoWindowSettings(int t, USHORT& x1, USHORT& y1, USHORT& x2, USHORT& y2,
                                       bool correct);
  // Trigger counter ticks of a time: 27 MHz divided by the prescaler, truncated to 16 bits;
  // 0xFFFF for a prescaler of 0.
  static USHORT TriggerTicks(ULONG microseconds, ULONG prescaler);

  // The chain of the calling thread's link error report, followed by
  // "CCoKeskD.<method>:<name>".
  static MException LinkErrorChain(const TCHAR* method, const TCHAR* name);

  // The object's own members for its other roads (connection, settings, scanner module).
  cKeskDClient* GetClient() { return m_client.get(); }
  cKeskDSensorInfo& GetSensorInfo() { return m_sensorInfo; }

  // Raise an event on its connection point; the value stays owned by the caller.
  void FireOnSettingChanged(int settingCode, VARIANT* value);
  void FireOnStatusChanged(int statusCode, VARIANT* value);

  // COM error information for CoKeskD, the interface iid and hr, whose description is the
  // exception chain document of: the single error "CCoKeskD.<method>:<name>" ...
  static HRESULT SetErrorInfoFromErrorName(const TCHAR* method, const TCHAR* name, const IID& iid,
                                           HRESULT hr);
  // ... or the calling thread's error tree of the controller link followed by that error.
  static HRESULT SetErrorInfoFromErrorTree(const TCHAR* method, const TCHAR* name, const IID& iid,
                                           HRESULT hr);

 private:
  // Sends one controller command: on a non-zero result sets the error information
  // "CCoKeskD.<method>:<name>" over the error tree for iid and returns the mapped HRESULT.
  template <class Command>
  HRESULT SendCommand(const TCHAR* method, const TCHAR* name, const IID& iid, Command send);
  static void FireEvent(const std::vector<CComPtr<IUnknown>>& sinks, int code, VARIANT* value);
  static HRESULT ArgumentNull(const TCHAR* method, const IID& iid);
  static HRESULT InvalidArgument(const TCHAR* method, const IID& iid);

  std::unique_ptr<cKeskDClient> m_client;
  cKeskDSensorInfo m_sensorInfo;
};

template <class Command>
HRESULT CCoKeskD::SendCommand(const TCHAR* method, const TCHAR* name, const IID& iid,
                              Command send) {
  const int status = send(*m_client->GetClientCtrl());
  if (status == 0) return S_OK;
  return SetErrorInfoFromErrorTree(method, name, iid,
                                   ControllerResultToHresult(status));
}
