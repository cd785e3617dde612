// The operations of the control client for laser power and its tables, the laser-power
// control block, hardware image compression, the FPGA, the region of interest, inputs, frame
// information, shell and user memory, scanner power, capture channels, sensor information,
// the cached subsampling and the combined laser switch.
#include <cstring>

#include "scanserver/KeskDscanner/link/kerrors.h"
#include "scanserver/KeskDscanner/link/keyvaluetext.h"
#include "scanserver/KeskDscanner/link/kkeskdcontrolanswers.h"
#include "scanserver/KeskDscanner/link/kkeskdcontrolconnectionclient.h"

using namespace kanswers;
using Client = KKeskDControlConnectionClient;

namespace {

// A decoded block that is not the laser-power control block the driver knows.
constexpr int kErrStructFormat = 290009;

}  // namespace

// Carries out each operation as one exchange: take the command lock, build the request, pass
// Command the classes that may answer, then copy the result out of the reply record. The lock must
// be held until that copy is done, because the next exchange overwrites the record. Simple getters
// write their output only after success, so on an error the caller's variable keeps its old value,
// and the output pointer must not be null. Operations that need more than the plain status call
// SendCommand themselves.
int Client::CmdGetLaserPower(u16* uLP) {
  MMutexLock lock(m_commandLock);
  KMessageKeskDControl_GetLP request;
  // U16 reads the same slot of the record whichever of the accepted classes answered, so no
  // further case is needed.
  if (int result = Command(request, WordOr<KMessageKeskDReply_GetLP>())) return result;
  *uLP = U16();
  return 0;
}

// The value goes out without a range check here; if the controller refuses it, its status becomes
// the return value.
int Client::CmdSetLaserPower(u16 uLP) {
  MMutexLock lock(m_commandLock);
  KMessageKeskDControl_SetLP request(uLP);
  return Command(request, None());
}

int Client::CmdSetPerLineLPTableValue(u16 nsIndex, u16 usValue) {
  MMutexLock lock(m_commandLock);
  KMessageKeskDControl_SetPerLineLPTableValue request(nsIndex, usValue);
  return Command(request, None());
}

// The index is passed on unchecked as well, so a bad one shows up only as the controller's
// refusal.
int Client::CmdGetPerLineLPTableValue(u16 nsIndex, u16* usValue) {
  MMutexLock lock(m_commandLock);
  KMessageKeskDControl_GetPerLineLPTableValue request(nsIndex);
  if (int result = Command(request, WordOr<KMessageKeskDReply_GetPerLineLPTableValue>())) {
    return result;
  }
  *usValue = U16();
  return 0;
}

int Client::CmdSetPerLineLPTableOffset(u16 usOffset) {
  MMutexLock lock(m_commandLock);
  KMessageKeskDControl_SetPerLineLPTableOffset request(usOffset);
  return Command(request, None());
}

int Client::CmdGetPerLineLPTableOffset(u16* usOffset) {
  MMutexLock lock(m_commandLock);
  KMessageKeskDControl_GetPerLineLPTableOffset request;
  if (int result = Command(request, WordOr<KMessageKeskDReply_GetPerLineLPTableOffset>())) {
    return result;
  }
  *usOffset = U16();
  return 0;
}

// The whole block is sent at once. To change one parameter, a caller has to read the others with
// CmdGetDLPC first, and the lock is not held between those two calls.
int Client::CmdSetDLPC(u16 usRWS, u8 ubUE_THRESHOLD, u16 usUE_TARGETLP, u8 ubOE_THRESHOLD,
                       u8 ubOE_TARGETINT, u8 ubTARGETINT, u8 ubSPIKETOLINTERVAL, u8 bVISEL,
                       u8 bGREEDY, u8 bFREEZE, u8 ubPEAK_WIDTH, u16 usMAX_LP) {
  MMutexLock lock(m_commandLock);
  // The values fill the structure by position. Most neighbours have the same type, so swapping two
  // of them would still compile and would send them in the wrong fields.
  KMessageKeskDControl_SetDLPC request(KDlpcParameters{
      usRWS, ubUE_THRESHOLD, usUE_TARGETLP, ubOE_THRESHOLD, ubOE_TARGETINT, ubTARGETINT,
      ubSPIKETOLINTERVAL, bVISEL, bGREEDY, bFREEZE, ubPEAK_WIDTH, usMAX_LP});
  return Command(request, None());
}

// Fills all twelve outputs or none, since both the exchange and the validity mark are checked
// before the first write. The three flags bVISEL, bGREEDY and bFREEZE are reduced to 0 or 1; the
// other values are passed on as received.
int Client::CmdGetDLPC(u16* usRWS, u8* ubUE_THRESHOLD, u16* usUE_TARGETLP, u8* ubOE_THRESHOLD,
                       u8* ubOE_TARGETINT, u8* ubTARGETINT, u8* ubSPIKETOLINTERVAL, u8* bVISEL,
                       u8* bGREEDY, u8* bFREEZE, u8* ubPEAK_WIDTH, u16* usMAX_LP) {
  MMutexLock lock(m_commandLock);
  KMessageKeskDControl_GetDLPC request;
  if (int result = Command(request, Only<KMessageKeskDReply_GetDLPC>())) return result;
  const KReplyRecord& r = *m_replyRecord;
  // A block of another tag, version or length carries no parameters: no success without them.
  if (r.Get<u16>(kreply::kDlpcValid) == 0) return K_ROOT_ERROR(kErrStructFormat, this);
  *usRWS = r.Get<u16>(kreply::kDlpcRws);
  *ubUE_THRESHOLD = r.Get<u8>(kreply::kDlpcUeThreshold);
  *usUE_TARGETLP = r.Get<u16>(kreply::kDlpcUeTargetLp);
  *ubOE_THRESHOLD = r.Get<u8>(kreply::kDlpcOeThreshold);
  *ubOE_TARGETINT = r.Get<u8>(kreply::kDlpcOeTargetInt);
  *ubTARGETINT = r.Get<u8>(kreply::kDlpcTargetInt);
  *ubSPIKETOLINTERVAL = r.Get<u8>(kreply::kDlpcSpikeTolInterval);
  *bVISEL = r.Get<u8>(kreply::kDlpcVisel) ? 1 : 0;
  *bGREEDY = r.Get<u8>(kreply::kDlpcGreedy) ? 1 : 0;
  *bFREEZE = r.Get<u8>(kreply::kDlpcFreeze) ? 1 : 0;
  *ubPEAK_WIDTH = r.Get<u8>(kreply::kDlpcPeakWidth);
  *usMAX_LP = r.Get<u16>(kreply::kDlpcMaxLp);
  return 0;
}

// The switch travels in its own message and is not one of the CmdSetDLPC parameters, so setting
// the block and enabling it are two separate exchanges.
int Client::CmdSetDLPCEnabled(u8 bEnable) {
  MMutexLock lock(m_commandLock);
  KMessageKeskDControl_SetDLPCEnabled request(bEnable);
  return Command(request, None());
}

int Client::CmdGetDLPCEnabled(u8* bEnabled) {
  MMutexLock lock(m_commandLock);
  KMessageKeskDControl_GetDLPCEnabled request;
  // This command has no reply class of its own, so a general small value is expected. A nonzero
  // byte such as 4 is reported as 1.
  if (int result = Command(request, Small())) return result;
  *bEnabled = SmallValue() ? 1 : 0;
  return 0;
}

int Client::CmdSetPerLineLPTable(const u16* table) {
  MMutexLock lock(m_commandLock);
  KMessageKeskDControl_SetPerLineLPTable request(table);
  return Command(request, None());
}

// The caller's table must have room for kPerLineLpEntries values, because the copy has a fixed
// length and no size is passed in.
int Client::CmdGetPerLineLPTable(u16* table) {
  MMutexLock lock(m_commandLock);
  KMessageKeskDControl_GetPerLineLPTable request;
  if (int result = Command(request, Only<KMessageKeskDReply_GetPerLineLPTable>())) return result;
  // The factor 2 is the size of a u16 entry. The entries are copied as they lie in the payload, so
  // any byte order conversion has to be done before this point.
  std::memcpy(table, m_replyRecord->payload + kreply::kTable, 2 * kreply::kPerLineLpEntries);
  return 0;
}

int Client::CmdSetLinearisationLPLUTValue(u16 nsIndex, u16 usValue) {
  MMutexLock lock(m_commandLock);
  KMessageKeskDControl_SetLinearisationLPLUTValue request(nsIndex, usValue);
  return Command(request, None());
}

int Client::CmdGetLinearisationLPLUTValue(u16 nsIndex, u16* usValue) {
  MMutexLock lock(m_commandLock);
  KMessageKeskDControl_GetLinearisationLPLUTValue request(nsIndex);
  if (int result = Command(request, WordOr<KMessageKeskDReply_GetLinearisationLPLUTValue>())) {
    return result;
  }
  *usValue = U16();
  return 0;
}

// No length is passed along with lut, so the caller must supply a table of the full size the
// message expects.
int Client::CmdSetLinearisationLPLUT(const u16* lut) {
  MMutexLock lock(m_commandLock);
  KMessageKeskDControl_SetLinearisationLPLUT request(lut);
  return Command(request, None());
}

// Fills kLinearisationEntries values, a count separate from that of the per-line table, so buffers
// for the two are not interchangeable.
int Client::CmdGetLinearisationLPLUT(u16* lut) {
  MMutexLock lock(m_commandLock);
  KMessageKeskDControl_GetLinearisationLPLUT request;
  if (int result = Command(request, Only<KMessageKeskDReply_GetLinearisationLPLUT>())) {
    return result;
  }
  std::memcpy(lut, m_replyRecord->payload + kreply::kTable, 2 * kreply::kLinearisationEntries);
  return 0;
}

// The request carries callback and user, and SendCommand hands it the progress messages on the
// calling thread while the command lock is held. Each one restarts the clock: with a time-out of
// 500 ms left unchanged, a run reporting every 400 ms can last several seconds. The lut is written
// only once the final reply has come.
int Client::CmdGetLinearisationLPLUTFeedback(u8 selector, u16* lut, LUTFeedbackCallback callback,
                                             u32 user) {
  MMutexLock lock(m_commandLock);
  KMessageKeskDControl_GetLinearisationLPLUTFeedback request(selector, callback, user);
  // Naming the progress class is essential. With the default kNoProgress, the first progress
  // message would be taken for the answer and rejected with 250303.
  if (int result = Command(request, Only<KMessageKeskDReply_GetLinearisationLPLUTFeedback>(),
                           KMessageKeskDReply_ProgressUI16::s_classInfo.id)) {
    return result;
  }
  std::memcpy(lut, m_replyRecord->payload + kreply::kTable, 2 * kreply::kLinearisationEntries);
  return 0;
}

int Client::CmdSetImageHWCompression(u8 bEnable) {
  MMutexLock lock(m_commandLock);
  KMessageKeskDControl_SetImageHWCompression request(bEnable);
  return Command(request, None());
}

int Client::CmdGetImageHWCompression(u8* bEnable) {
  MMutexLock lock(m_commandLock);
  KMessageKeskDControl_GetImageHWCompression request;
  // Accepts either a general small value or the command's own reply; SmallValue then picks the
  // width to read from the class that came.
  if (int result = Command(request, SmallOr<KMessageKeskDReply_GetImageHWCompression>())) {
    return result;
  }
  *bEnable = SmallValue() ? 1 : 0;
  return 0;
}

int Client::CmdSetImageHWCompressionMethod(u8 ubMethod) {
  MMutexLock lock(m_commandLock);
  KMessageKeskDControl_SetImageHWCompressionMethod request(ubMethod);
  return Command(request, None());
}

// The method is a number rather than a flag, so it is returned unchanged and not reduced to 0 or
// 1.
int Client::CmdGetImageHWCompressionMethod(u8* ubMethod) {
  MMutexLock lock(m_commandLock);
  KMessageKeskDControl_GetImageHWCompressionMethod request;
  if (int result = Command(request, SmallOr<KMessageKeskDReply_GetImageHWCompressionMethod>())) {
    return result;
  }
  *ubMethod = SmallValue();
  return 0;
}

int Client::CmdSetImageHWCompressionFixedThreshold(u8 ubThreshold) {
  MMutexLock lock(m_commandLock);
  KMessageKeskDControl_SetImageHWCompressionFixedThreshold request(ubThreshold);
  return Command(request, None());
}

int Client::CmdGetImageHWCompressionFixedThreshold(u8* ubThreshold) {
  MMutexLock lock(m_commandLock);
  KMessageKeskDControl_GetImageHWCompressionFixedThreshold request;
  if (int result =
          Command(request, SmallOr<KMessageKeskDReply_GetImageHWCompressionFixedThreshold>())) {
    return result;
  }
  *ubThreshold = SmallValue();
  return 0;
}

// Sends a single 8-bit threshold. CmdSetImageCompressionDynamicThreshold uses a different message
// with two 32-bit values.
int Client::CmdSetImageHWCompressionDynamicThreshold(u8 ubThreshold) {
  MMutexLock lock(m_commandLock);
  KMessageKeskDControl_SetImageHWCompressionDynamicThreshold request(ubThreshold);
  return Command(request, None());
}

int Client::CmdGetImageHWCompressionDynamicThreshold(u8* ubThreshold) {
  MMutexLock lock(m_commandLock);
  KMessageKeskDControl_GetImageHWCompressionDynamicThreshold request;
  if (int result =
          Command(request, SmallOr<KMessageKeskDReply_GetImageHWCompressionDynamicThreshold>())) {
    return result;
  }
  *ubThreshold = SmallValue();
  return 0;
}

int Client::CmdSetImageHWCompressionMaxCentroidWidth(u16 usWidth) {
  MMutexLock lock(m_commandLock);
  KMessageKeskDControl_SetImageHWCompressionMaxCentroidWidth request(usWidth);
  return Command(request, None());
}

// The width is a 16-bit value, so it is read with U16; SmallValue would cut 300 down to 44.
int Client::CmdGetImageHWCompressionMaxCentroidWidth(u16* usWidth) {
  MMutexLock lock(m_commandLock);
  KMessageKeskDControl_GetImageHWCompressionMaxCentroidWidth request;
  if (int result =
          Command(request, WordOr<KMessageKeskDReply_GetImageHWCompressionMaxCentroidWidth>())) {
    return result;
  }
  *usWidth = U16();
  return 0;
}

int Client::CmdSetImageHWCompressionMaxCentroidCntPerLine(u8 ubCount) {
  MMutexLock lock(m_commandLock);
  KMessageKeskDControl_SetImageHWCompressionMaxCentroidCntPerLine request(ubCount);
  return Command(request, None());
}

// The count fits in 8 bits in both directions, unlike the centroid width above.
int Client::CmdGetImageHWCompressionMaxCentroidCntPerLine(u8* ubCount) {
  MMutexLock lock(m_commandLock);
  KMessageKeskDControl_GetImageHWCompressionMaxCentroidCntPerLine request;
  if (int result = Command(
          request, SmallOr<KMessageKeskDReply_GetImageHWCompressionMaxCentroidCntPerLine>())) {
    return result;
  }
  *ubCount = SmallValue();
  return 0;
}

int Client::CmdSetImageCompressionDynamicThreshold(u32 iHeadTail, u32 iThreshold) {
  MMutexLock lock(m_commandLock);
  // The leading 1 is the version of the layout, the same one that the getter's reply can decode.
  KMessageKeskDControl_SetImageHwCompressionDynThreshVers request(1, iHeadTail, iThreshold);
  return Command(request, None());
}

// Reads the values from the reply prototype in the table instead of the shared record. The table
// keeps ownership of that object, and its contents hold only until the next such reply, so they
// are copied out under the lock.
int Client::CmdGetImageCompressionDynamicThreshold(u32* iHeadTail, u32* iThreshold) {
  MMutexLock lock(m_commandLock);
  KMessageKeskDControl_GetImageHwCompressionDynThreshVers request;
  // Its reply keeps status and values in itself (a version other than 1 fails its decode).
  const auto* reply = static_cast<const KMessageKeskDReply_GetImageHwCompressionDynThreshVers*>(
      m_replyTable.Lookup(Id<KMessageKeskDReply_GetImageHwCompressionDynThreshVers>()));
  KAnswers answers = Only<KMessageKeskDReply_GetImageHwCompressionDynThreshVers>();
  // Command would not do here: it takes the status from the shared record, which this reply does
  // not fill, and could so report a status left by an earlier exchange.
  if (int result = SendCommand(request, kNoProgress, answers)) return result;
  // The status lies where the answering class put it. An acknowledgment, here normally a refusal,
  // writes the shared record, while the command's own reply holds its status itself.
  int status = m_answerClass == Ack() ? m_replyRecord->status : reply->GetStatus();
  if (status != 0) return K_ROOT_ERROR(status, this);
  reply->GetValues(iHeadTail, iThreshold);
  return 0;
}

int Client::CmdSetFPGACounterPrescaller(u16 usPrescaller) {
  MMutexLock lock(m_commandLock);
  KMessageKeskDControl_SetFPGACounterPrescaller request(usPrescaller);
  return Command(request, None());
}

// Follows the usual getter pattern with a 16-bit value; the output is untouched if the exchange
// fails or is refused.
int Client::CmdGetFPGACounterPrescaller(u16* usPrescaller) {
  MMutexLock lock(m_commandLock);
  KMessageKeskDControl_GetFPGACounterPrescaller request;
  if (int result = Command(request, WordOr<KMessageKeskDReply_GetFPGACounterPrescaller>())) {
    return result;
  }
  *usPrescaller = U16();
  return 0;
}

int Client::CmdSetDynamicROI(u8 bEnable) {
  MMutexLock lock(m_commandLock);
  KMessageKeskDControl_SetDynamicROI request(bEnable);
  return Command(request, None());
}

// Any nonzero value is reported as 1, so callers may compare the result with 1.
int Client::CmdGetDynamicROI(u8* bEnable) {
  MMutexLock lock(m_commandLock);
  KMessageKeskDControl_GetDynamicROI request;
  if (int result = Command(request, SmallOr<KMessageKeskDReply_GetDynamicROI>())) return result;
  *bEnable = SmallValue() ? 1 : 0;
  return 0;
}

int Client::CmdSetDynamicROISkippedFrames(u16 usSkippedFrames) {
  MMutexLock lock(m_commandLock);
  KMessageKeskDControl_SetDynamicROISkippedFrames request(usSkippedFrames);
  return Command(request, None());
}

int Client::CmdGetDynamicROISkippedFrames(u16* usSkippedFrames) {
  MMutexLock lock(m_commandLock);
  KMessageKeskDControl_GetDynamicROISkippedFrames request;
  if (int result = Command(request, WordOr<KMessageKeskDReply_GetDynamicROISkippedFrames>())) {
    return result;
  }
  *usSkippedFrames = U16();
  return 0;
}

// Reads one input, chosen by ubIndex, per exchange. Reading several inputs takes several calls, so
// the values do not come from the same instant.
int Client::CmdGetGPIO(u8 ubIndex, u8* bValue) {
  MMutexLock lock(m_commandLock);
  KMessageKeskDControl_GetGPIO request(ubIndex);
  if (int result = Command(request, SmallOr<KMessageKeskDReply_GetGPIO>())) return result;
  *bValue = SmallValue() ? 1 : 0;
  return 0;
}

int Client::CmdGetVisorOpen(u8* bOpen) {
  MMutexLock lock(m_commandLock);
  KMessageKeskDControl_GetVisorOpen request;
  if (int result = Command(request, Small())) return result;
  *bOpen = SmallValue() ? 1 : 0;
  return 0;
}

// The reply holds five consecutive 32-bit values at offsets 0, 4, 8, 12 and 16 from kFrameInfo.
// They are copied one by one, so the layout of KFrameInformation need not match the payload.
int Client::CmdGetFrameInfo(u32 increment, KFrameInformation* info) {
  MMutexLock lock(m_commandLock);
  KMessageKeskDControl_GetFrameInfo request(increment);
  if (int result = Command(request, Only<KMessageKeskDReply_GetFrameInfo>())) return result;
  const KReplyRecord& r = *m_replyRecord;
  info->lValidity = r.Get<u32>(kreply::kFrameInfo);
  info->lImageCounter = r.Get<u32>(kreply::kFrameInfo + 4);
  info->lImageMarker = r.Get<u32>(kreply::kFrameInfo + 8);
  info->lImageTime = r.Get<u32>(kreply::kFrameInfo + 12);
  info->lTriggerCounter = r.Get<u32>(kreply::kFrameInfo + 16);
  // Keeps GetLastImageMarker in step with the newest marker seen, as SendCommand does for
  // successful acknowledgments.
  m_lastImageMarker = info->lImageMarker;
  return 0;
}

// Waits for the acknowledgment like any other command and does not detach by itself. If the
// connection breaks before the answer arrives, the result is 250302.
int Client::CmdSrvShutdown(u32 uCode) {
  MMutexLock lock(m_commandLock);
  KMessageKeskDControl_SrvShutdown request(uCode);
  return Command(request, None());
}

// Uses SendCommand directly because the shell's own error code is wanted even when the status
// reports a failure. The text is copied only when the status is 0, and buffer may be null if the
// caller does not need it.
int Client::CmdExecShellCmd(const char* command, i32* shellError, char* buffer, u32 size) {
  MMutexLock lock(m_commandLock);
  KMessageKeskDControl_ExecShellCmd request(command);
  if (int result = SendCommand(request, kNoProgress, Only<KMessageKeskDReply_ExecShellCmd>())) {
    return result;
  }
  int status = m_replyRecord->status;
  // An acknowledgment carries no shell error, so after such a refusal *shellError keeps the value
  // the caller gave it. This must come before the status check, or a failed command would lose its
  // code.
  if (m_answerClass != Ack()) *shellError = m_replyRecord->Get<i32>(kreply::kShellError);
  if (status != 0) return K_ROOT_ERROR(status, this);
  CopyReplyText(kreply::kShellText, kreply::kShellTextArea, buffer, size);
  return 0;
}

// The size is a 32-bit value and has no reply class of its own, hence the general long answer.
int Client::CmdGetUserMemorySize(u32* size) {
  MMutexLock lock(m_commandLock);
  KMessageKeskDControl_GetUserMemorySize request;
  if (int result = Command(request, Long())) return result;
  *size = U32();
  return 0;
}

int Client::CmdFreeUserMemory(const char* name) {
  MMutexLock lock(m_commandLock);
  KMessageKeskDControl_FreeUserMemory request(name);
  // A refusal to free the entry is reported, not taken for success.
  return Command(request, None());
}

// The size is used twice: the controller is told how much room there is, and the local copy is
// limited to it again, with the terminator included.
int Client::CmdEnumUserMemory(char* buffer, u32 size) {
  MMutexLock lock(m_commandLock);
  KMessageKeskDControl_EnumUserMemory request(size);
  if (int result = Command(request, Only<KMessageKeskDReply_EnumUserMemory>())) return result;
  CopyReplyText(kreply::kText, kreply::kUserMemoryTextArea, buffer, size);
  return 0;
}

// The request does not carry the buffer size, so CopyReplyText alone shortens an output that is
// too long, and the caller gets no sign that text was cut.
int Client::_dbg_CmdControlPCB_RunCommand(const char* command, char* buffer, u32 size) {
  MMutexLock lock(m_commandLock);
  KMessageKeskDControl_ControlPCBRunCmd request(command);
  if (int result = Command(request, Only<KMessageKeskDReply_ControlPCBRunCmd>())) return result;
  CopyReplyText(kreply::kText, kreply::kPcbTextArea, buffer, size);
  return 0;
}

// Register values are full 32-bit words and are returned without any interpretation.
int Client::_dbg_CmdGetFPGARegister(u32 uRegister, u32* uValue) {
  MMutexLock lock(m_commandLock);
  KMessageKeskDControl_GetFPGARegister request(uRegister);
  if (int result = Command(request, LongOr<KMessageKeskDReply_GetFPGARegister>())) return result;
  *uValue = U32();
  return 0;
}

int Client::_dbg_CmdSetFPGARegister(u32 uRegister, u32 uValue) {
  MMutexLock lock(m_commandLock);
  KMessageKeskDControl_SetFPGARegister request(uRegister, uValue);
  return Command(request, None());
}

// Value and mask go out in a single exchange. A separate get and set would release the command
// lock in between and let another thread's command slip in.
int Client::_dbg_CmdModifyFPGARegister(u32 uRegister, u32 uValue, u32 uMask) {
  MMutexLock lock(m_commandLock);
  KMessageKeskDControl_ModifyFPGARegister request(uRegister, uValue, uMask);
  return Command(request, None());
}

// The answer may hold fewer entries than asked for. Only those are written and the count is not
// returned: with ushSize 8 and an answer of 6, the last two entries of table stay as they were.
int Client::_dbg_CmdGetFPGATable(u32 uTableRegister, u16 ushOffset, u16 ushSize, u16* table) {
  MMutexLock lock(m_commandLock);
  KMessageKeskDControl_GetFPGATable request(uTableRegister, ushOffset, ushSize);
  if (int result = Command(request, Only<KMessageKeskDReply_GetFPGATable>())) return result;
  u16 count = m_replyRecord->Get<u16>(kreply::kFpgaCount);
  // The caller's table holds ushSize entries: a larger answer does not fit.
  if (count > ushSize) return K_ROOT_ERROR(280079, this);
  // The length follows the count received, at 2 bytes an entry, so 6 entries copy 12 bytes. The
  // check above has already limited it to the caller's table.
  std::memcpy(table, m_replyRecord->payload + kreply::kFpgaValues, 2u * count);
  return 0;
}

// The caller's table must hold ushSize entries; ushOffset applies to the table on the controller,
// not to this array.
int Client::_dbg_CmdSetFPGATable(u32 uTableRegister, u16 ushOffset, u16 ushSize, const u16* table) {
  MMutexLock lock(m_commandLock);
  KMessageKeskDControl_SetFPGATable request(uTableRegister, ushOffset, ushSize, table);
  return Command(request, None());
}

int Client::CmdSetScannerPowerEnabled(u16 value) {
  MMutexLock lock(m_commandLock);
  KMessageKeskDControl_SetScannerPowerEnabled request(value);
  return Command(request, None());
}

// The output is 16 bits wide but filled from SmallValue, so the result lies between 0 and 255.
int Client::CmdGetScannerPowerEnabled(u16* value) {
  MMutexLock lock(m_commandLock);
  KMessageKeskDControl_GetScannerPowerEnabled request;
  if (int result = Command(request, SmallOr<KMessageKeskDReply_GetScannerPowerEnabled>())) {
    return result;
  }
  *value = SmallValue();
  return 0;
}

// The sequence is passed on as one 32-bit word; how its bits are divided among the channels is
// left to the caller.
int Client::CmdGetCaptureChannelSequence(u32* uiChannelSeq) {
  MMutexLock lock(m_commandLock);
  KMessageKeskDControl_GetCaptureChannelSequence request;
  if (int result = Command(request, Long())) return result;
  *uiChannelSeq = U32();
  return 0;
}

int Client::CmdSetCaptureChannelSequence(u32 uiChannelSeq) {
  MMutexLock lock(m_commandLock);
  KMessageKeskDControl_SetCaptureChannelSequence request(uiChannelSeq);
  return Command(request, None());
}

int Client::CmdGetReadChannelIndex(u8* index) {
  MMutexLock lock(m_commandLock);
  KMessageKeskDControl_GetReadChannelIndex request;
  if (int result = Command(request, Small())) return result;
  *index = SmallValue();
  return 0;
}

// The parameter is 16 bits wide but the message takes 8, so only the low byte is sent: 0x0103
// selects index 3.
int Client::CmdSetReadChannelIndex(u16 index) {
  MMutexLock lock(m_commandLock);
  KMessageKeskDControl_SetReadChannelIndex request(static_cast<u8>(index & 0xFF));
  return Command(request, None());
}

// Returns the mask unchanged. To alter one bit, a caller must read, modify and write back the
// whole mask in two exchanges.
int Client::CmdGetWriteChannelsMask(u32* uiChannelMask) {
  MMutexLock lock(m_commandLock);
  KMessageKeskDControl_GetWriteChannelsMask request;
  if (int result = Command(request, Long())) return result;
  *uiChannelMask = U32();
  return 0;
}

int Client::CmdSetWriteChannelsMask(u32 uiChannelMask) {
  MMutexLock lock(m_commandLock);
  KMessageKeskDControl_SetWriteChannelsMask request(uiChannelMask);
  return Command(request, None());
}

// Fetches the sensor description as text and parses it into record. If the exchange itself fails,
// the record is left alone; once an answer has come, it is cleared even if that answer is a
// refusal, so old data is never mistaken for the current sensor's.
int Client::CmdGetSensorInfo(SensorInfoRecord* record) {
  MMutexLock lock(m_commandLock);
  // Empties the text area before the exchange, so that text left there by an earlier reply cannot
  // be parsed as this sensor's data.
  m_replyRecord->payload[kreply::kText] = 0;
  KMessageKeskDControl_GetSensorInfo request;
  // Command would return on a refusal before the record could be cleared, so the status is checked
  // separately below.
  if (int result =
          SendCommand(request, kNoProgress, Only<KMessageKeskDReply_GetSensorInfo>())) {
    return result;
  }
  record->Clear();
  if (int status = m_replyRecord->status) return K_ROOT_ERROR(status, this);
  const char* text = reinterpret_cast<const char*>(m_replyRecord->payload + kreply::kText);
  // The length is limited to the text area, in case the text reaches its end without a terminator.
  std::uint32_t length = static_cast<std::uint32_t>(strnlen(text, kreply::kSensorInfoTextArea));
  if (!record->Parse(text, length)) return K_ROOT_ERROR(280065, this);
  return 0;
}

int Client::CmdSetSensorInfo(const SensorFactoryInfo* factory) {
  // With no flags set there is nothing to send, so this succeeds without the lock and even while
  // detached.
  if (factory->flags == 0) return 0;
  MMutexLock lock(m_commandLock);
  constexpr std::uint32_t kCapacity = 32768;
  // The text is built in 32 KB on the stack, which callers on threads with small stacks have to
  // allow for.
  char buffer[kCapacity];
  KeyValueText text(buffer, kCapacity);
  std::uint32_t length = factory->Format(text);
  // A length of 32768 is refused because the terminator needs one byte more, so the longest text
  // that can be sent has 32767 characters. An empty result counts as a failure too, since the
  // flags promised content.
  if (length == 0 || length >= kCapacity) return K_ROOT_ERROR(280056, this);
  buffer[length] = '\0';
  KMessageKeskDControl_SetSensorInfo request(buffer);
  return Command(request, None());
}

// The result arrives with the acknowledgment instead of a reply class of its own: SendCommand
// stores the marker when the status is 0, and it is read back here under the same lock.
int Client::CmdQueryImageMarker(u32* lImageMarker, u8 bIncrementMarker) {
  MMutexLock lock(m_commandLock);
  // Any nonzero bIncrementMarker is sent as 1.
  KMessageKeskDControl_QueryImageMarker request(bIncrementMarker ? 1 : 0);
  if (int result = Command(request, None())) return result;
  *lImageMarker = m_lastImageMarker;
  return 0;
}

// Answers from the cache without an exchange, so it returns 0 even while detached. Attach and
// Detach reset the cache, after which all six values are 0.
int Client::CmdGetSubsampling(u8* bEnabled, u8* ubMode, u8* ubHSub, u8* ubVSub, u8* ubHAvr,
                              u8* ubVAvr) {
  const SubsamplingCache& c = m_subsamplingCache;
  *bEnabled = c.bEnabled;
  *ubMode = c.ubMode;
  *ubHSub = c.ubHSub;
  *ubVSub = c.ubVSub;
  *ubHAvr = c.ubHAvr;
  *ubVAvr = c.ubVAvr;
  return 0;
}

int Client::SetSensorLaser(u8 on) {
  // Each call below takes this lock again, which the recursive mutex allows. Holding it here as
  // well keeps other threads' commands from falling between the three steps.
  MMutexLock lock(m_commandLock);
  if (int result = CmdSetLaserEnabled(on)) return result;
  // The steps stop at the first failure and earlier ones are not undone: if this one fails, the
  // laser switch set above keeps its new state and the LED is not touched.
  if (int result = CmdSetSpotLaserEnabled(on)) return result;
  // The LED gets a strict 0 or 1, while the two calls above receive on as given: for 5 they are
  // passed 5 and the LED 1.
  return CmdSetLEDState(0, on ? 1 : 0, 0);
}
