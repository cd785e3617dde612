// The operations of the control client for capture, windows, intensity, timing, rates,
// subsampling, capture time, the spot laser, LEDs, temperatures, voltages, the laser and the
// trigger.
#include <cstring>

#include "scanserver/KeskDscanner/link/kerrors.h"
#include "scanserver/KeskDscanner/link/kkeskdcontrolanswers.h"
#include "scanserver/KeskDscanner/link/kkeskdcontrolconnectionclient.h"

using namespace kanswers;
using Client = KKeskDControlConnectionClient;

// Carries out controller commands as blocking request and answer pairs. Each operation takes
// m_commandLock, builds its request message and passes it to Command with the set of reply classes
// it accepts; a nonzero result goes back to the caller unchanged. Setters accept only the
// acknowledgment, while getters then unpack the reply. The reply is held in the client, not
// returned by Command, so the lock must stay held until the outputs are copied, or another command
// could replace it. Outputs are written only after Command has returned 0, so a failed getter
// leaves the caller's variables as they were.
int Client::CmdStartCapture() {
  MMutexLock lock(m_commandLock);
  KMessageKeskDControl_StartCapture request;
  return Command(request, None());
}

int Client::CmdStopCapture() {
  MMutexLock lock(m_commandLock);
  KMessageKeskDControl_StopCapture request;
  return Command(request, None());
}

// The corners go into the request as given; no order or range is checked here.
int Client::CmdSetVideoWindow(u16 x1, u16 y1, u16 x2, u16 y2) {
  MMutexLock lock(m_commandLock);
  KMessageKeskDControl_SetVideoWindow request(x1, y1, x2, y2);
  return Command(request, None());
}

// Four coordinates do not fit a generic reply, so only the dedicated class is accepted. That also
// makes the fixed payload offsets valid: with another class in the record they would pick up
// unrelated bytes.
int Client::CmdGetVideoWindow(u16* x1, u16* y1, u16* x2, u16* y2) {
  MMutexLock lock(m_commandLock);
  KMessageKeskDControl_GetVideoWindow request;
  if (int result = Command(request, Only<KMessageKeskDReply_GetVideoWindow>())) return result;
  *x1 = m_replyRecord->Get<u16>(kreply::kWindowX1);
  *y1 = m_replyRecord->Get<u16>(kreply::kWindowY1);
  *x2 = m_replyRecord->Get<u16>(kreply::kWindowX2);
  *y2 = m_replyRecord->Get<u16>(kreply::kWindowY2);
  return 0;
}

int Client::CmdSetSensorWindow(u16 x1, u16 y1, u16 x2, u16 y2) {
  MMutexLock lock(m_commandLock);
  KMessageKeskDControl_SetSensorWindow request(x1, y1, x2, y2);
  return Command(request, None());
}

// Reads the same kWindow offsets as CmdGetVideoWindow, so both window replies must keep one
// payload layout. A change to the offsets affects both getters.
int Client::CmdGetSensorWindow(u16* x1, u16* y1, u16* x2, u16* y2) {
  MMutexLock lock(m_commandLock);
  KMessageKeskDControl_GetSensorWindow request;
  if (int result = Command(request, Only<KMessageKeskDReply_GetSensorWindow>())) return result;
  *x1 = m_replyRecord->Get<u16>(kreply::kWindowX1);
  *y1 = m_replyRecord->Get<u16>(kreply::kWindowY1);
  *x2 = m_replyRecord->Get<u16>(kreply::kWindowX2);
  *y2 = m_replyRecord->Get<u16>(kreply::kWindowY2);
  return 0;
}

// The table comes without a length, so its size is an agreement between the caller and the message
// class and cannot be checked here.
int Client::CmdSetIntensityLUT(const u8* vDataTable) {
  MMutexLock lock(m_commandLock);
  KMessageKeskDControl_SetIntensityLUT request(vDataTable);
  return Command(request, None());
}

// The caller's table must have room for kIntensityLutSize bytes, because no capacity is passed in.
int Client::CmdGetIntensityLUT(u8* vDataTable) {
  MMutexLock lock(m_commandLock);
  KMessageKeskDControl_GetIntensityLUT request;
  if (int result = Command(request, Only<KMessageKeskDReply_GetIntensityLUT>())) return result;
  // The table is single bytes, so it can be copied straight from the payload; the wider fields go
  // through Get instead, which takes the value type.
  std::memcpy(vDataTable, m_replyRecord->payload + kreply::kTable, kreply::kIntensityLutSize);
  return 0;
}

int Client::CmdSetIntensityLUTValue(u16 usIndex, u8 ubValue) {
  MMutexLock lock(m_commandLock);
  KMessageKeskDControl_SetIntensityLUTValue request(usIndex, ubValue);
  return Command(request, None());
}

// Reads one entry of the table without fetching all of it. The answer may be the dedicated class
// or a generic 8-bit or 16-bit reply, and SmallValue gives the result as a byte in each case.
int Client::CmdGetIntensityLUTValue(u16 usIndex, u8* ubValue) {
  MMutexLock lock(m_commandLock);
  KMessageKeskDControl_GetIntensityLUTValue request(usIndex);
  if (int result = Command(request, SmallOr<KMessageKeskDReply_GetIntensityLUTValue>())) {
    return result;
  }
  *ubValue = SmallValue();
  return 0;
}

int Client::CmdSetIntensityOffset(u8 ubOffset) {
  MMutexLock lock(m_commandLock);
  KMessageKeskDControl_SetIntensityOffset request(ubOffset);
  return Command(request, None());
}

// Accepts the same three kinds of answer as CmdGetIntensityLUTValue, with the value again taken
// through SmallValue and not from a fixed offset.
int Client::CmdGetIntensityOffset(u8* ubOffset) {
  MMutexLock lock(m_commandLock);
  KMessageKeskDControl_GetIntensityOffset request;
  if (int result = Command(request, SmallOr<KMessageKeskDReply_GetIntensityOffset>())) {
    return result;
  }
  *ubOffset = SmallValue();
  return 0;
}

// The four gains and the low light value travel in one message, so they cannot be set one at a
// time; to change one, read the others first with CmdGetIntensityGain and send them back.
int Client::CmdSetIntensityGain(u8 ubGain0, u8 ubGain1, u8 ubGain2, u8 ubGain3, u8 ubLowLight) {
  MMutexLock lock(m_commandLock);
  KMessageKeskDControl_SetIntensityGain request(ubGain0, ubGain1, ubGain2, ubGain3, ubLowLight);
  return Command(request, None());
}

int Client::CmdGetIntensityGain(u8* ubGain0, u8* ubGain1, u8* ubGain2, u8* ubGain3,
                                u8* ubLowLight) {
  MMutexLock lock(m_commandLock);
  KMessageKeskDControl_GetIntensityGain request;
  if (int result = Command(request, Only<KMessageKeskDReply_GetIntensityGain>())) return result;
  // The order of this array is the byte order in the reply: i = 0 reads kGains into ubGain0, and i
  // = 4 reads kGains + 4 into ubLowLight. Reordering the entries would swap values without any
  // error.
  u8* outputs[] = {ubGain0, ubGain1, ubGain2, ubGain3, ubLowLight};
  for (int i = 0; i < 5; ++i) *outputs[i] = m_replyRecord->Get<u8>(kreply::kGains + i);
  return 0;
}

int Client::CmdSetIntegrationLines(u16 usLines) {
  MMutexLock lock(m_commandLock);
  KMessageKeskDControl_SetIntegrationLines request(usLines);
  return Command(request, None());
}

// WordOr admits the dedicated reply or the generic 16-bit one. The answer set and the reader must
// be of the same width, here WordOr with U16.
int Client::CmdGetIntegrationLines(u16* usLines) {
  MMutexLock lock(m_commandLock);
  KMessageKeskDControl_GetIntegrationLines request;
  if (int result = Command(request, WordOr<KMessageKeskDReply_GetIntegrationLines>())) {
    return result;
  }
  *usLines = U16();
  return 0;
}

int Client::CmdSetIntegrationTime(u32 uTime) {
  MMutexLock lock(m_commandLock);
  KMessageKeskDControl_SetIntegrationTime request(uTime);
  return Command(request, None());
}

// The 32-bit counterpart of CmdGetIntegrationLines: LongOr goes with U32, so a generic 16-bit
// reply is not among the accepted answers.
int Client::CmdGetIntegrationTime(u32* uTime) {
  MMutexLock lock(m_commandLock);
  KMessageKeskDControl_GetIntegrationTime request;
  if (int result = Command(request, LongOr<KMessageKeskDReply_GetIntegrationTime>())) {
    return result;
  }
  *uTime = U32();
  return 0;
}

int Client::CmdSetRowDelay(u16 usDelay) {
  MMutexLock lock(m_commandLock);
  KMessageKeskDControl_SetRowDelay request(usDelay);
  return Command(request, None());
}

// The delay is passed on as the controller's raw 16-bit number, with no conversion to a time unit.
int Client::CmdGetRowDelay(u16* usDelay) {
  MMutexLock lock(m_commandLock);
  KMessageKeskDControl_GetRowDelay request;
  if (int result = Command(request, WordOr<KMessageKeskDReply_GetRowDelay>())) return result;
  *usDelay = U16();
  return 0;
}

int Client::CmdSetFrameDelay(u16 usDelay) {
  MMutexLock lock(m_commandLock);
  KMessageKeskDControl_SetFrameDelay request(usDelay);
  return Command(request, None());
}

int Client::CmdGetFrameDelay(u16* usDelay) {
  MMutexLock lock(m_commandLock);
  KMessageKeskDControl_GetFrameDelay request;
  if (int result = Command(request, WordOr<KMessageKeskDReply_GetFrameDelay>())) return result;
  *usDelay = U16();
  return 0;
}

// The rate arrives as a double and is handed over unscaled, from either the dedicated reply or the
// generic double one.
int Client::CmdGetPixelRate(double* dHz) {
  MMutexLock lock(m_commandLock);
  KMessageKeskDControl_GetPixelRate request;
  if (int result = Command(request, RealOr<KMessageKeskDReply_GetPixelRate>())) return result;
  *dHz = F64();
  return 0;
}

int Client::CmdGetFrameRate(double* dHz) {
  MMutexLock lock(m_commandLock);
  KMessageKeskDControl_GetFrameRate request;
  if (int result = Command(request, RealOr<KMessageKeskDReply_GetFrameRate>())) return result;
  *dHz = F64();
  return 0;
}

// The controller does the calculation from the values in the request, so this costs a round trip
// like any other command. Unlike CmdGetFrameRate, it accepts only the generic double reply. The
// client's subsampling cache is neither read nor changed.
int Client::CmdCalculateFrameRate(u8 ubSubsampling, u16 usRowDelay, u16 usFrameDelay, u16 usXLen,
                                  u16 usYLen, double* dHz) {
  MMutexLock lock(m_commandLock);
  KMessageKeskDControl_CalculateFrameRate request(ubSubsampling, usRowDelay, usFrameDelay, usXLen,
                                                  usYLen);
  if (int result = Command(request, Real())) return result;
  *dHz = F64();
  return 0;
}

// Sends the setting and, once it is acknowledged, mirrors it in m_subsamplingCache while the
// command lock is still held. The enabled flag is derived from the mode: mode 0 stores 0, and mode
// 2 stores 1. The initializer is positional, so its order must follow the fields of the cache's
// type.
int Client::CmdEnableSubsampling(u8 ubSubsMode, u8 ubSubsHSub, u8 ubSubsVSub, u8 ubSubsHAvr,
                                 u8 ubSubsVAvr) {
  MMutexLock lock(m_commandLock);
  KMessageKeskDControl_EnableSubsampling request(ubSubsMode, ubSubsHSub, ubSubsVSub, ubSubsHAvr,
                                                 ubSubsVAvr);
  if (int result = Command(request, None())) return result;
  // Only a setting the controller took is kept.
  m_subsamplingCache = {static_cast<u8>(ubSubsMode ? 1 : 0), ubSubsMode, ubSubsHSub, ubSubsVSub,
                        ubSubsHAvr, ubSubsVAvr};
  return 0;
}

int Client::CmdDisableSubsampling() {
  MMutexLock lock(m_commandLock);
  KMessageKeskDControl_DisableSubsampling request;
  if (int result = Command(request, None())) return result;
  // Only the flag is cleared; the mode and the factors of the last accepted setting stay in the
  // cache, so a reader must look at bEnabled first. After a failed command the cache is left
  // alone.
  m_subsamplingCache.bEnabled = 0;
  return 0;
}

// Both fields arrive as 32-bit integers and are scaled by 1e-9: a raw period of 40000000 becomes
// 0.04. The period is read as unsigned but the offset as signed, so a raw offset of -500000
// becomes -0.0005; reading it as unsigned would turn it into a large positive number.
int Client::CmdGetCaptureTimeParameters(double* dCapturePeriod, double* dCaptureOffset) {
  MMutexLock lock(m_commandLock);
  KMessageKeskDControl_GetCaptureTimeParameters request;
  if (int result = Command(request, Only<KMessageKeskDReply_GetCaptureTimeParameters>())) {
    return result;
  }
  *dCapturePeriod = m_replyRecord->Get<u32>(kreply::kCapturePeriod) * 1e-9;
  *dCaptureOffset = m_replyRecord->Get<std::int32_t>(kreply::kCaptureOffset) * 1e-9;
  return 0;
}

int Client::CmdSetSpotLaserFixed(u16 usLevel) {
  MMutexLock lock(m_commandLock);
  KMessageKeskDControl_SetSpotLaserFixed request(usLevel);
  return Command(request, None());
}

// There is no dedicated reply class here, so the generic 16-bit reply is the only one accepted.
int Client::CmdGetSpotLaserFixed(u16* usLevel) {
  MMutexLock lock(m_commandLock);
  KMessageKeskDControl_GetSpotLaserFixed request;
  if (int result = Command(request, Word())) return result;
  *usLevel = U16();
  return 0;
}

int Client::CmdSetSpotLaserAuto(u16 usMinLevel, u16 usMaxLevel) {
  MMutexLock lock(m_commandLock);
  KMessageKeskDControl_SetSpotLaserAuto request(usMinLevel, usMaxLevel);
  return Command(request, None());
}

// Two levels come back together, so this needs its dedicated reply and fixed offsets, unlike the
// single level of CmdGetSpotLaserFixed.
int Client::CmdGetSpotLaserAuto(u16* usMinLevel, u16* usMaxLevel) {
  MMutexLock lock(m_commandLock);
  KMessageKeskDControl_GetSpotLaserAuto request;
  if (int result = Command(request, Only<KMessageKeskDReply_GetSpotLaserAuto>())) return result;
  *usMinLevel = m_replyRecord->Get<u16>(kreply::kSpotMin);
  *usMaxLevel = m_replyRecord->Get<u16>(kreply::kSpotMax);
  return 0;
}

int Client::CmdSetSpotLaserEnabled(u8 bEnable) {
  MMutexLock lock(m_commandLock);
  KMessageKeskDControl_SetSpotLaserEnabled request(bEnable);
  return Command(request, None());
}

// Any nonzero answer is reported as 1, so callers may compare with 1. CmdSetSpotLaserEnabled does
// no such folding and passes its byte on as given.
int Client::CmdGetSpotLaserEnabled(u8* bEnabled) {
  MMutexLock lock(m_commandLock);
  KMessageKeskDControl_GetSpotLaserEnabled request;
  if (int result = Command(request, Small())) return result;
  *bEnabled = SmallValue() ? 1 : 0;
  return 0;
}

int Client::CmdSetLEDState(u8 ubIndex, u8 ubState, u16 usBlinkMillisec) {
  MMutexLock lock(m_commandLock);
  KMessageKeskDControl_SetLEDState request(ubIndex, ubState, usBlinkMillisec);
  return Command(request, None());
}

// The index selects the LED and goes out in the request; the reply is read only for the state and
// the blink time, so the index is not compared with anything on return.
int Client::CmdGetLEDState(u8 ubIndex, u8* ubState, u16* usBlinkMillisec) {
  MMutexLock lock(m_commandLock);
  KMessageKeskDControl_GetLEDState request(ubIndex);
  if (int result = Command(request, Only<KMessageKeskDReply_GetLEDState>())) return result;
  *ubState = m_replyRecord->Get<u8>(kreply::kLedState);
  *usBlinkMillisec = m_replyRecord->Get<u16>(kreply::kLedBlink);
  return 0;
}

// The target goes out as a plain number and is not checked here. Real accepts only the generic
// double reply, and the value is passed on without conversion.
int Client::CmdGetTemperature(u16 usTargetID, double* dTempCelsius) {
  MMutexLock lock(m_commandLock);
  KMessageKeskDControl_GetTemperature request(usTargetID);
  if (int result = Command(request, Real())) return result;
  *dTempCelsius = F64();
  return 0;
}

// Same exchange as CmdGetTemperature with another request class; the reply class is the same for
// both, so the reply's type alone does not tell which quantity it holds.
int Client::CmdGetVoltage(u16 usTargetID, double* dVoltage) {
  MMutexLock lock(m_commandLock);
  KMessageKeskDControl_GetVoltage request(usTargetID);
  if (int result = Command(request, Real())) return result;
  *dVoltage = F64();
  return 0;
}

// The level is the raw 16-bit reading; no scaling to a physical unit happens here.
int Client::CmdGetLaserADC(u8 ubADCIndex, u16* usLevel) {
  MMutexLock lock(m_commandLock);
  KMessageKeskDControl_GetLaserADC request(ubADCIndex);
  if (int result = Command(request, Word())) return result;
  *usLevel = U16();
  return 0;
}

int Client::CmdSetLaserADCAveraging(u16 usAvrCnt) {
  MMutexLock lock(m_commandLock);
  KMessageKeskDControl_SetLaserADCAveraging request(usAvrCnt);
  return Command(request, None());
}

// Returns the count the controller reports, not a copy remembered from CmdSetLaserADCAveraging.
int Client::CmdGetLaserADCAveraging(u16* usAvrCnt) {
  MMutexLock lock(m_commandLock);
  KMessageKeskDControl_GetLaserADCAveraging request;
  if (int result = Command(request, Word())) return result;
  *usAvrCnt = U16();
  return 0;
}

int Client::CmdSetLaserEnabled(u8 bEnable) {
  MMutexLock lock(m_commandLock);
  KMessageKeskDControl_SetLaserEnabled request(bEnable);
  // The controller's refusal to switch the laser is reported like any other refusal.
  return Command(request, None());
}

// Asks the controller instead of relying on the last CmdSetLaserEnabled, and folds any nonzero
// answer to 1.
int Client::CmdGetLaserEnabled(u8* bEnabled) {
  MMutexLock lock(m_commandLock);
  KMessageKeskDControl_GetLaserEnabled request;
  if (int result = Command(request, Small())) return result;
  *bEnabled = SmallValue() ? 1 : 0;
  return 0;
}

int Client::CmdSetSpotLaserMode(u8 mode) {
  MMutexLock lock(m_commandLock);
  KMessageKeskDControl_SetSpotLaserMode request(mode);
  return Command(request, None());
}

// The mode is a number and not a flag, so it is returned as it is; folding it to 0 or 1 as the
// enabled getters do would merge different modes.
int Client::CmdGetSpotLaserMode(u8* mode) {
  MMutexLock lock(m_commandLock);
  KMessageKeskDControl_GetSpotLaserMode request;
  if (int result = Command(request, Small())) return result;
  *mode = SmallValue();
  return 0;
}

int Client::CmdSetTriggering(u8 bEnable) {
  MMutexLock lock(m_commandLock);
  KMessageKeskDControl_SetTriggering request(bEnable);
  return Command(request, None());
}

// A flag, so nonzero becomes 1, but unlike the laser flags it may also come in a dedicated reply
// class.
int Client::CmdGetTriggering(u8* bEnable) {
  MMutexLock lock(m_commandLock);
  KMessageKeskDControl_GetTriggering request;
  if (int result = Command(request, SmallOr<KMessageKeskDReply_GetTriggering>())) return result;
  *bEnable = SmallValue() ? 1 : 0;
  return 0;
}

int Client::CmdSetTriggerMode(u32 uMode) {
  MMutexLock lock(m_commandLock);
  KMessageKeskDControl_SetTriggerMode request(uMode);
  return Command(request, None());
}

// The mode is 32 bits wide here, against 8 bits for the spot laser mode, so LongOr and U32 are
// needed to keep its upper bits.
int Client::CmdGetTriggerMode(u32* uMode) {
  MMutexLock lock(m_commandLock);
  KMessageKeskDControl_GetTriggerMode request;
  if (int result = Command(request, LongOr<KMessageKeskDReply_GetTriggerMode>())) return result;
  *uMode = U32();
  return 0;
}

int Client::CmdSetTriggerActiveState(u8 bState) {
  MMutexLock lock(m_commandLock);
  KMessageKeskDControl_SetTriggerActiveState request(bState);
  return Command(request, None());
}

// Folded to 0 or 1 like CmdGetTriggering; the setter sends its byte unchanged.
int Client::CmdGetTriggerActiveState(u8* bState) {
  MMutexLock lock(m_commandLock);
  KMessageKeskDControl_GetTriggerActiveState request;
  if (int result = Command(request, SmallOr<KMessageKeskDReply_GetTriggerActiveState>())) {
    return result;
  }
  *bState = SmallValue() ? 1 : 0;
  return 0;
}

// The 16-bit and double trigger settings share one shape each.
#define K_SET_TRIGGER(Operation, Request, T)    \
  int Client::Operation(T value) {              \
    MMutexLock lock(m_commandLock);             \
    Request request(value);                     \
    return Command(request, None());            \
  }
// Answers is the name of a template from kanswers, applied to Reply, and Read is the function that
// takes the value out of the reply. T, Answers and Read have to agree in width: u16 with WordOr
// and U16, double with RealOr and F64. The compiler would convert a mismatch silently. The request
// is built without arguments, so getters that send an index or target cannot use this macro.
#define K_GET_TRIGGER(Operation, Request, Reply, T, Answers, Read) \
  int Client::Operation(T* value) {                                \
    MMutexLock lock(m_commandLock);                                \
    Request request;                                               \
    if (int result = Command(request, Answers<Reply>())) {         \
      return result;                                               \
    }                                                              \
    *value = Read();                                               \
    return 0;                                                      \
  }

// Operations whose names end in S carry a double, the others a u16. The two forms are separate
// messages, and nothing here converts between them or keeps them in step. The pulse width has
// single and repeat forms as u16 but just one as double. These lines expand to complete function
// definitions, so they need no semicolon.
K_SET_TRIGGER(CmdSetTriggerSinglePulseDelay, KMessageKeskDControl_SetTriggerSinglePulseDelay, u16)
K_GET_TRIGGER(CmdGetTriggerSinglePulseDelay, KMessageKeskDControl_GetTriggerSinglePulseDelay,
              KMessageKeskDReply_GetTriggerSinglePulseDelay, u16, WordOr, U16)
K_SET_TRIGGER(CmdSetTriggerSinglePulseDelayS, KMessageKeskDControl_SetTriggerSinglePulseDelayS,
              double)
K_GET_TRIGGER(CmdGetTriggerSinglePulseDelayS, KMessageKeskDControl_GetTriggerSinglePulseDelayS,
              KMessageKeskDReply_GetTriggerSinglePulseDelayS, double, RealOr, F64)
K_SET_TRIGGER(CmdSetTriggerRepeatPulseDelay, KMessageKeskDControl_SetTriggerRepeatPulseDelay, u16)
K_GET_TRIGGER(CmdGetTriggerRepeatPulseDelay, KMessageKeskDControl_GetTriggerRepeatPulseDelay,
              KMessageKeskDReply_GetTriggerRepeatPulseDelay, u16, WordOr, U16)
K_SET_TRIGGER(CmdSetTriggerRepeatPulseDelayS, KMessageKeskDControl_SetTriggerRepeatPulseDelayS,
              double)
K_GET_TRIGGER(CmdGetTriggerRepeatPulseDelayS, KMessageKeskDControl_GetTriggerRepeatPulseDelayS,
              KMessageKeskDReply_GetTriggerRepeatPulseDelayS, double, RealOr, F64)
K_SET_TRIGGER(CmdSetTriggerSinglePulseWidth, KMessageKeskDControl_SetTriggerSinglePulseWidth, u16)
K_GET_TRIGGER(CmdGetTriggerSinglePulseWidth, KMessageKeskDControl_GetTriggerSinglePulseWidth,
              KMessageKeskDReply_GetTriggerSinglePulseWidth, u16, WordOr, U16)
K_SET_TRIGGER(CmdSetTriggerRepeatPulseWidth, KMessageKeskDControl_SetTriggerRepeatPulseWidth, u16)
K_GET_TRIGGER(CmdGetTriggerRepeatPulseWidth, KMessageKeskDControl_GetTriggerRepeatPulseWidth,
              KMessageKeskDReply_GetTriggerRepeatPulseWidth, u16, WordOr, U16)
K_SET_TRIGGER(CmdSetTriggerPulseWidthS, KMessageKeskDControl_SetTriggerPulseWidthS, double)
K_GET_TRIGGER(CmdGetTriggerPulseWidthS, KMessageKeskDControl_GetTriggerPulseWidthS,
              KMessageKeskDReply_GetTriggerPulseWidthS, double, RealOr, F64)
K_SET_TRIGGER(CmdSetTriggerRepeatPulseCount, KMessageKeskDControl_SetTriggerRepeatPulseCount, u16)
K_GET_TRIGGER(CmdGetTriggerRepeatPulseCount, KMessageKeskDControl_GetTriggerRepeatPulseCount,
              KMessageKeskDReply_GetTriggerRepeatPulseCount, u16, WordOr, U16)
K_SET_TRIGGER(CmdSetTriggerSkipPulseCount, KMessageKeskDControl_SetTriggerSkipPulseCount, u16)

int Client::CmdGetTriggerSkipPulseCount(u16* usCount) {
  // Written out by hand because it accepts only the generic 16-bit reply, and K_GET_TRIGGER needs
  // a dedicated reply class to put into its answer set.
  MMutexLock lock(m_commandLock);
  KMessageKeskDControl_GetTriggerSkipPulseCount request;
  if (int result = Command(request, Word())) return result;
  *usCount = U16();
  return 0;
}
