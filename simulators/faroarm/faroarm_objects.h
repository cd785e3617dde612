// The stand-in's three COM classes over the process's ArmServer: the arm server (with its
// events' connection point), the extended object and the dialogs object. Each method logs its
// call, answers a scripted failure (a failing HRESULT, or with S_OK a false flag or a zero
// handle), and otherwise does what FARO's server does as far as the driver relies on it.
#pragma once

#include "localisers/QuorinFaroDriver/faroarmserver.h"
#include "platform/com/coclass.h"
#include "platform/com/connectionpoint.h"

namespace faroarm {

class CFaroEventPoint;

// Several objects of this class act on the same arm: a device opened through one is open for the
// others, and its settings survive the object that made them.
class CFaroArm : public CComObjectRootEx<CComMultiThreadModel>,
                 public CComCoClass<CFaroArm, &CLSID_FaroArm>,
                 public IFaroArm,
                 public IConnectionPointContainer {
 public:
  BEGIN_COM_MAP(CFaroArm)
    COM_INTERFACE_ENTRY(IFaroArm)
    COM_INTERFACE_ENTRY(IConnectionPointContainer)
  END_COM_MAP()
  static HRESULT UpdateRegistry(BOOL bRegister);

  // Creates the connection point before a client can ask for it, so FindConnectionPoint can rely
  // on m_point.
  HRESULT FinalConstruct();
  void FinalRelease();

  // Answers through the VARIANT alone. While the scripted driver delay runs it holds no array, so
  // a client has to ask again.
  HRESULT GetSerialNumbers(VARIANT* serialNumbers) override;
  // A handle of 0 means that nothing was opened, even with S_OK. A null serial number is treated
  // as an empty one.
  HRESULT Open(BSTR serialNumber, LONG* device) override;
  HRESULT OpenFirstDetected(LONG* device) override;
  HRESULT CloseDevice(LONG device, VARIANT_BOOL* success) override;
  // The flag can be false for a while after Open; the HRESULT alone does not show that the mode
  // was taken.
  HRESULT SetMachineMode(LONG device, LONG mode, VARIANT_BOOL* success) override;
  HRESULT EnableProbe(LONG device, VARIANT_BOOL enable, VARIANT_BOOL* success) override;
  HRESULT EnableMouseMove(LONG device, VARIANT_BOOL enable, VARIANT_BOOL* success) override;
  HRESULT EnableReferenceDlg(LONG device, VARIANT_BOOL enable, VARIANT_BOOL* success) override;
  HRESULT EnableErrorDlg(LONG device, VARIANT_BOOL enable, VARIANT_BOOL* success) override;
  HRESULT SetMouseParameters(LONG device, LONG sensitivity, LONG flipAxis, LONG backButtonMode,
                             VARIANT_BOOL* success) override;
  // The scale is the number of client units per inch (25.4 for mm). It affects positions, probe
  // sizes and offsets read afterwards, not values already read.
  HRESULT SetUnitScale(LONG device, DOUBLE scale, VARIANT_BOOL* success) override;
  HRESULT SetStressStopsEnable(LONG device, VARIANT_BOOL enable, VARIANT_BOOL* success) override;
  HRESULT SetStressStopsMultiplier(LONG device, DOUBLE multiplier, LONG reserved,
                                   VARIANT_BOOL* success) override;
  // The rate in force comes back in actual, which can be relied on only when success is true.
  HRESULT SetMaxEventUpdatesPerSecond(LONG device, LONG count, LONG* actual,
                                      VARIANT_BOOL* success) override;
  HRESULT SetAuxiliaryProbe(LONG device, VARIANT_BOOL enable, LONG debounce,
                            DOUBLE minimumAssertTime, VARIANT_BOOL* success) override;
  HRESULT GetNumberOfJoints(LONG device, LONG* count) override;
  HRESULT GetSerialNumber(LONG device, BSTR* serialNumber, VARIANT_BOOL* success) override;
  HRESULT GetCalibrationDate(LONG device, LONG* date, VARIANT_BOOL* success) override;
  HRESULT GetCertificationDate(LONG device, LONG* date, VARIANT_BOOL* success) override;
  // Both strings are handed to the caller, who frees them. If the call fails after the pointer
  // check they are null, while the numeric outputs are left unwritten.
  HRESULT GetProbeDetails(LONG device, BSTR* name, DOUBLE* diameter, LONG* type,
                          LONG* calibrationDate, DOUBLE* twoSigma, DOUBLE* maximumError,
                          DOUBLE* offsetX, DOUBLE* offsetY, DOUBLE* offsetZ, LONG* probeNumber,
                          LONG* serialNumber, DOUBLE* length, BSTR* description, LONG* calibrations,
                          VARIANT_BOOL* success) override;
  // Takes one sample at the time of the call. Every pointer is required; the outputs count only
  // when success is true. The position and the offsets follow the unit scale, the angles are in
  // degrees.
  HRESULT ReadDevice(LONG device, DOUBLE* x, DOUBLE* y, DOUBLE* z, DOUBLE* a, DOUBLE* b, DOUBLE* c,
                     DOUBLE* joint1, DOUBLE* joint2, DOUBLE* joint3, DOUBLE* joint4,
                     DOUBLE* joint5, DOUBLE* joint6, DOUBLE* joint7, DOUBLE* offsetX,
                     DOUBLE* offsetY, DOUBLE* offsetZ, LONG* timeStamp, LONG* status,
                     LONG* buttons, LONG* error, VARIANT_BOOL* success) override;
  // Has no effect on which events a sink gets; it is there for the client's call sequence.
  HRESULT SetHandleOfDeviceAboutToBeAdvised(LONG device, VARIANT_BOOL* success) override;

  HRESULT EnumConnectionPoints(IEnumConnectionPoints** ppEnum) override;
  // The way to the events: ask for DIID__IFaroArmEvents, then call Advise on the point.
  // EnumConnectionPoints is not implemented.
  HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) override;

 private:
  // Owned from FinalConstruct to FinalRelease. A client that still holds the point can go on using
  // it after that, because the point itself has no state.
  CComPtr<IConnectionPoint> m_point;
};

// Has no device of its own: the handle must come from Open or OpenFirstDetected of the arm object.
class CFaroArmExtended : public CComObjectRootEx<CComMultiThreadModel>,
                         public CComCoClass<CFaroArmExtended, &CLSID_FaroArmExtended>,
                         public IFaroArmExtended {
 public:
  BEGIN_COM_MAP(CFaroArmExtended)
    COM_INTERFACE_ENTRY(IFaroArmExtended)
  END_COM_MAP()
  static HRESULT UpdateRegistry(BOOL bRegister);

  // Gives the factor that turns ReadDevice's time stamps into seconds: at the default 1e-6, 2500
  // ticks are 2.5 ms.
  HRESULT GetTimeStampResolution(LONG device, DOUBLE* secondsPerTick,
                                 VARIANT_BOOL* success) override;
};

// Shows no real windows. A held dialog is imitated by a message loop on the calling thread, so
// that thread's windows keep working while the call is blocked.
class CFaroArmDialogs : public CComObjectRootEx<CComMultiThreadModel>,
                        public CComCoClass<CFaroArmDialogs, &CLSID_FaroArmDialogs>,
                        public IFaroArmDialogs {
 public:
  BEGIN_COM_MAP(CFaroArmDialogs)
    COM_INTERFACE_ENTRY(IFaroArmDialogs)
  END_COM_MAP()
  static HRESULT UpdateRegistry(BOOL bRegister);

  HRESULT ShowFaroDiagnosticsDialog(LONG device, LONG reserved, LONG parent, DOUBLE scale) override;
  HRESULT ShowExtraDialog(LONG device, LONG reserved, LONG parent, LONG* value) override;
  // The result is in code; value is 0 after a showing. Code 1 also makes the selectable probe
  // current if a test has set one, so probe details read earlier may be out of date.
  HRESULT ShowProbeSelectionDialog(LONG device, LONG parent, LONG reserved1, LONG reserved2,
                                   LONG reserved3, DOUBLE scale, LONG* value, BSTR probeName,
                                   LONG* code) override;
  // This and the two methods below return without waiting, even while dialogs are held.
  HRESULT ShowFollowUpDialog11(LONG device, VARIANT_BOOL scanMode, LONG parent, LONG reserved1,
                               LONG reserved2, LONG* value) override;
  HRESULT ShowFollowUpDialog12(LONG device, VARIANT_BOOL scanMode, LONG parent, LONG reserved1,
                               LONG reserved2, LONG* value) override;
  HRESULT ShowFollowUpDialog1011(LONG device, VARIANT_BOOL scanMode, LONG parent, LONG reserved1,
                                 LONG reserved2, LONG* value) override;
};

}  // namespace faroarm
