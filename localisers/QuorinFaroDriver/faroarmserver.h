// FARO's arm COM server as the driver calls it: the arm server class with its event interface,
// the extended object that gives the time-stamp resolution, and the dialogs object. Every call
// returns an HRESULT; device calls take the device handle of Open or OpenFirstDetected first,
// and most end with a success flag (VARIANT_TRUE: done) that the caller tests.
#pragma once

#include "platform/com/typelib.h"

// The arm server. Lengths are in the unit SetUnitScale sets (the server's inch times the scale),
// angles in degrees.
struct IFaroArm : IUnknown {
  // The serial numbers of the arms found: VT_ARRAY | VT_BSTR, one dimension.
  virtual HRESULT GetSerialNumbers(VARIANT* serialNumbers) = 0;
  // A handle other than 0 is an open arm.
  virtual HRESULT Open(BSTR serialNumber, LONG* device) = 0;
  virtual HRESULT OpenFirstDetected(LONG* device) = 0;
  virtual HRESULT CloseDevice(LONG device, VARIANT_BOOL* success) = 0;
  // 0 internal capture (the arm's own rate), 6 external capture (a position per trigger).
  virtual HRESULT SetMachineMode(LONG device, LONG mode, VARIANT_BOOL* success) = 0;
  virtual HRESULT EnableProbe(LONG device, VARIANT_BOOL enable, VARIANT_BOOL* success) = 0;
  virtual HRESULT EnableMouseMove(LONG device, VARIANT_BOOL enable, VARIANT_BOOL* success) = 0;
  virtual HRESULT EnableReferenceDlg(LONG device, VARIANT_BOOL enable, VARIANT_BOOL* success) = 0;
  virtual HRESULT EnableErrorDlg(LONG device, VARIANT_BOOL enable, VARIANT_BOOL* success) = 0;
  virtual HRESULT SetMouseParameters(LONG device, LONG sensitivity, LONG flipAxis,
                                     LONG backButtonMode, VARIANT_BOOL* success) = 0;
  virtual HRESULT SetUnitScale(LONG device, DOUBLE scale, VARIANT_BOOL* success) = 0;
  virtual HRESULT SetStressStopsEnable(LONG device, VARIANT_BOOL enable, VARIANT_BOOL* success) = 0;
  virtual HRESULT SetStressStopsMultiplier(LONG device, DOUBLE multiplier, LONG reserved,
                                           VARIANT_BOOL* success) = 0;
  virtual HRESULT SetMaxEventUpdatesPerSecond(LONG device, LONG count, LONG* actual,
                                              VARIANT_BOOL* success) = 0;
  virtual HRESULT SetAuxiliaryProbe(LONG device, VARIANT_BOOL enable, LONG debounce,
                                    DOUBLE minimumAssertTime, VARIANT_BOOL* success) = 0;
  virtual HRESULT GetNumberOfJoints(LONG device, LONG* count) = 0;
  virtual HRESULT GetSerialNumber(LONG device, BSTR* serialNumber, VARIANT_BOOL* success) = 0;
  virtual HRESULT GetCalibrationDate(LONG device, LONG* date, VARIANT_BOOL* success) = 0;
  virtual HRESULT GetCertificationDate(LONG device, LONG* date, VARIANT_BOOL* success) = 0;
  // The probe: its name, diameter, type (0 hard, 1 touch, 2 line scanner, 3 cone), calibration
  // date, two-sigma and largest error, then its tip offset, number, serial number, length and
  // description and the count of its calibrations.
  virtual HRESULT GetProbeDetails(LONG device, BSTR* name, DOUBLE* diameter, LONG* type,
                                  LONG* calibrationDate, DOUBLE* twoSigma, DOUBLE* maximumError,
                                  DOUBLE* offsetX, DOUBLE* offsetY, DOUBLE* offsetZ,
                                  LONG* probeNumber, LONG* serialNumber, DOUBLE* length,
                                  BSTR* description, LONG* calibrations,
                                  VARIANT_BOOL* success) = 0;
  // The current position: x, y, z, the angles a, b, c (the pose is
  // Rx(90°) · T(x, y, z) · Rz(a) · Rx(b) · Rz(c)), the seven joint angles, the tip offset, and
  // the time stamp (ticks), status word (bit 0: homed; bits 1-7: joint problems), button word
  // (bit values 1 and 2) and error word.
  virtual HRESULT ReadDevice(LONG device, DOUBLE* x, DOUBLE* y, DOUBLE* z, DOUBLE* a, DOUBLE* b,
                             DOUBLE* c, DOUBLE* joint1, DOUBLE* joint2, DOUBLE* joint3,
                             DOUBLE* joint4, DOUBLE* joint5, DOUBLE* joint6, DOUBLE* joint7,
                             DOUBLE* offsetX, DOUBLE* offsetY, DOUBLE* offsetZ, LONG* timeStamp,
                             LONG* status, LONG* buttons, LONG* error, VARIANT_BOOL* success) = 0;
  // Names the device whose events the next Advise of the events interface receives.
  virtual HRESULT SetHandleOfDeviceAboutToBeAdvised(LONG device, VARIANT_BOOL* success) = 0;

 protected:
  ~IFaroArm() = default;
};
QUORIN_DEFINE_IID(IFaroArm, 0x7ACC723C, 0x96FA, 0x454B, 0x99, 0x17, 0x5A, 0x62, 0x83, 0xFF, 0x4E,
                  0xC0);

// Events of the arm server (dispatch interface), fired on the server's event thread:
//   DISPID 3 OnConnect(LONG device)
//   DISPID 4 OnDisconnect(LONG device)
//   DISPID 6 OnPositionUpdate: 35 arguments, in order three VARIANTs (the device, two empty),
//            14 doubles (x, y, z, a, b, c as ReadDevice, the seven joints, the probe diameter),
//            4 longs (time stamp, status word, button word, error word) and 14 doubles (the
//            same 14 in the server's inch)
struct _IFaroArmEvents : IDispatch {
 protected:
  ~_IFaroArmEvents() = default;
};
QUORIN_DEFINE_IID(_IFaroArmEvents, 0x52FD2AB4, 0x0C98, 0x4A03, 0x94, 0xE5, 0xB9, 0x23, 0x12, 0xA7,
                  0xCC, 0x81);
inline constexpr const IID& DIID__IFaroArmEvents = IID__IFaroArmEvents;

inline constexpr DISPID DISPID_FaroOnConnect = 3;
inline constexpr DISPID DISPID_FaroOnDisconnect = 4;
inline constexpr DISPID DISPID_FaroOnPositionUpdate = 6;
inline constexpr UINT kFaroPositionArguments = 35;

inline constexpr LONG kFaroInternalCapture = 0;
inline constexpr LONG kFaroExternalCapture = 6;

struct IFaroArmExtended : IUnknown {
  virtual HRESULT GetTimeStampResolution(LONG device, DOUBLE* secondsPerTick,
                                         VARIANT_BOOL* success) = 0;

 protected:
  ~IFaroArmExtended() = default;
};
QUORIN_DEFINE_IID(IFaroArmExtended, 0x536EA0F4, 0x38E9, 0x4C45, 0x95, 0x03, 0x18, 0x32, 0x5A, 0xD2,
                  0xDF, 0xC5);

// FARO's own windows, modal over the parent window (a window handle as a 32-bit value).
struct IFaroArmDialogs : IUnknown {
  virtual HRESULT ShowFaroDiagnosticsDialog(LONG device, LONG reserved, LONG parent,
                                            DOUBLE scale) = 0;
  virtual HRESULT ShowExtraDialog(LONG device, LONG reserved, LONG parent, LONG* value) = 0;
  // code: 1 a probe selected and compensated; 11, 12 and 1011 ask for the follow-up dialog of
  // the same number before the selection shows again; any other value ends the selection.
  virtual HRESULT ShowProbeSelectionDialog(LONG device, LONG parent, LONG reserved1,
                                           LONG reserved2, LONG reserved3, DOUBLE scale,
                                           LONG* value, BSTR probeName, LONG* code) = 0;
  virtual HRESULT ShowFollowUpDialog11(LONG device, VARIANT_BOOL scanMode, LONG parent,
                                       LONG reserved1, LONG reserved2, LONG* value) = 0;
  virtual HRESULT ShowFollowUpDialog12(LONG device, VARIANT_BOOL scanMode, LONG parent,
                                       LONG reserved1, LONG reserved2, LONG* value) = 0;
  virtual HRESULT ShowFollowUpDialog1011(LONG device, VARIANT_BOOL scanMode, LONG parent,
                                         LONG reserved1, LONG reserved2, LONG* value) = 0;

 protected:
  ~IFaroArmDialogs() = default;
};
QUORIN_DEFINE_IID(IFaroArmDialogs, 0x90CE00C2, 0x7A34, 0x4893, 0x90, 0xD6, 0x3A, 0x98, 0x62, 0x80,
                  0x24, 0x0D);

inline constexpr CLSID CLSID_FaroArm = {
    0x4B2E97A4, 0xF16A, 0x4B4C, {0xBC, 0x5C, 0xB2, 0x19, 0x3A, 0x6A, 0xB1, 0xEA}};
inline constexpr CLSID CLSID_FaroArmExtended = {
    0xE9A0CB27, 0x0D5A, 0x4BD8, {0xAA, 0x87, 0xDB, 0xCD, 0xB2, 0xBF, 0x27, 0xC5}};
inline constexpr CLSID CLSID_FaroArmDialogs = {
    0x294656E6, 0x7F8A, 0x4EC3, {0x8D, 0xB5, 0x85, 0xE2, 0xD5, 0x10, 0xD6, 0x9A}};
