// The service and debug commands of the sensor device object: the controller's shutdown, its
// shell and control board, and the FPGA's registers and tables.
#include <vector>

#include "scanserver/KeskDscanner/objects/ccokeskd.h"

namespace {

// Passes service requests to the controller and hands its replies back as COM types. Text commands
// are narrowed before sending, and their replies arrive in fixed buffers that are terminated here
// before conversion to a BSTR. Register access is a plain pass-through, while table access works
// directly on the memory of a locked SAFEARRAY, so type and size must be settled before the
// command runs. Shutdown, shell and control board commands fire an event on success; the FPGA
// methods fire none.
constexpr const IID& kServiceAdvanced = IID_DICoKeskDstsAdvanced;
constexpr std::uint32_t kShellReplySize = 32768;
constexpr std::uint32_t kPcbReplySize = 4096;

// Replaces the BSTR a caller's pointer holds by text.
void StoreReply(BSTR* reply, const char* text) {
  if (!reply) return;
  // The pointer must hold null or a BSTR the caller owns, because the old string is freed.
  // SysFreeString ignores null.
  SysFreeString(*reply);
  *reply = CComBSTR(text).Detach();
}

}  // namespace

HRESULT CCoKeskD::SrvShutdown(ULONG code) {
  const HRESULT hr =
      SendCommand(_T("SrvShutdown"), _T("CmdSrvShutdown"), kServiceAdvanced,
                  [&](IKeskDClientCtrl& ctrl) { return ctrl.CmdSrvShutdown(code); });
  if (FAILED(hr)) return hr;
  // The event value is signed, so codes above 0x7FFFFFFF appear negative to listeners.
  CComVariant value(static_cast<LONG>(code));
  FireOnSettingChanged(M_KeskDSC_SRV_SHUTDOWN, &value);
  return S_OK;
}

// Two results are kept apart: the HRESULT says whether the controller handled the request, and
// shellError carries the error number it reported for the command itself. Both output pointers may
// be null.
HRESULT CCoKeskD::ExecShellCmd(BSTR command, LONG* shellError, BSTR* reply) {
  const std::string narrow = NarrowText(command);
  std::vector<char> text(kShellReplySize, '\0');
  std::int32_t error = 0;
  const HRESULT hr =
      SendCommand(_T("ExecShellCmd"), _T("CmdExecShellCmd"), kServiceAdvanced, [&](IKeskDClientCtrl& ctrl) {
        return ctrl.CmdExecShellCmd(narrow.c_str(), &error, text.data(), kShellReplySize);
      });
  if (FAILED(hr)) return hr;
  if (shellError) *shellError = error;
  // The event only announces that a command ran; its text and reply are not included.
  CComVariant empty;
  FireOnSettingChanged(M_KeskDSC_SHELL_CMD, &empty);
  // Guarantees a terminator even if the reply fills the buffer, so at most 32767 characters are
  // returned.
  text.back() = '\0';
  StoreReply(reply, text.data());
  return S_OK;
}

HRESULT CCoKeskD::ControlPCB_RunCommand(BSTR command, BSTR* reply) {
  static constexpr const TCHAR* kMethod = _T("ControlPCB_RunCommand");
  const std::string narrow = NarrowText(command);
  std::vector<char> text(kPcbReplySize, '\0');
  const HRESULT hr =
      SendCommand(kMethod, _T("_dbg_CmdControlPCB_RunCommand"), kServiceAdvanced,
                  [&](IKeskDClientCtrl& ctrl) {
                    return ctrl._dbg_CmdControlPCB_RunCommand(narrow.c_str(), text.data(),
                                                              kPcbReplySize);
                  });
  if (FAILED(hr)) return hr;
  text.back() = '\0';
  // Stored before the event is built, so the caller has the reply even when the array below fails
  // and an error is returned.
  StoreReply(reply, text.data());
  // The event's array holds copies of both texts: clearing it frees nothing of the caller's.
  CComVariant pair;
  HRESULT made = AllocVariantArray(&pair, 2, VT_VARIANT, nullptr);
  if (FAILED(made)) return SetErrorInfoFromComError(kMethod, _T("AllocVariantArray"), kServiceAdvanced, made);
  {
    // The block ends the accessor's life before the event hands the array to listeners.
    cSafeArrayAccessor accessor(pair);
    void* data = nullptr;
    made = accessor.AccessData(&data);
    if (FAILED(made)) return SetErrorInfoFromComError(kMethod, _T("GetData"), kServiceAdvanced, made);
    VARIANT* texts = static_cast<VARIANT*>(data);
    texts[0].vt = VT_BSTR;
    // A null command is shown as an empty string.
    texts[0].bstrVal = SysAllocString(command ? command : u"");
    texts[1].vt = VT_BSTR;
    texts[1].bstrVal = CComBSTR(text.data()).Detach();
  }
  FireOnSettingChanged(M_KeskDSC_PCB_RUNCMD, &pair);
  return S_OK;
}

HRESULT CCoKeskD::GetFPGARegister(ULONG address, ULONG* value) {
  // Reading into a local keeps the caller's value unchanged on failure and allows a null pointer.
  std::uint32_t read = 0;
  const HRESULT hr = SendCommand(_T("GetFPGARegister"), _T("_dbg_CmdGetFPGARegister"), kServiceAdvanced,
                                 [&](IKeskDClientCtrl& ctrl) {
                                   return ctrl._dbg_CmdGetFPGARegister(address, &read);
                                 });
  if (FAILED(hr)) return hr;
  if (value) *value = read;
  return S_OK;
}

HRESULT CCoKeskD::SetFPGARegister(ULONG address, ULONG value) {
  return SendCommand(_T("SetFPGARegister"), _T("_dbg_CmdSetFPGARegister"), kServiceAdvanced,
                     [&](IKeskDClientCtrl& ctrl) {
                       return ctrl._dbg_CmdSetFPGARegister(address, value);
                     });
}

// Value and mask go out in one command, so the register is not read and written back in separate
// steps from here.
HRESULT CCoKeskD::ModifyFPGARegister(ULONG address, ULONG value, ULONG mask) {
  return SendCommand(_T("ModifyFPGARegister"), _T("_dbg_CmdModifyFPGARegister"), kServiceAdvanced,
                     [&](IKeskDClientCtrl& ctrl) {
                       return ctrl._dbg_CmdModifyFPGARegister(address, value, mask);
                     });
}

// Allocates the caller's array first and lets the controller fill its memory directly, without a
// copy. If a later step fails, the array stays in the variant and the caller still has to clear
// it.
HRESULT CCoKeskD::GetFPGATable(ULONG tableRegister, USHORT offset, USHORT size, VARIANT* table) {
  static constexpr const TCHAR* kMethod = _T("GetFPGATable");
  if (!table) return ArgumentNull(kMethod, kServiceAdvanced);
  HRESULT hr = AllocVariantArray(table, size, VT_UI2, nullptr);
  if (FAILED(hr)) return SetErrorInfoFromComError(kMethod, _T("AllocVariantArray"), kServiceAdvanced, hr);
  cSafeArrayAccessor accessor(*table);
  void* data = nullptr;
  hr = accessor.AccessData(&data);
  if (FAILED(hr)) return SetErrorInfoFromComError(kMethod, _T("SafeArrayAccessData"), kServiceAdvanced, hr);
  return SendCommand(kMethod, _T("_dbg_CmdGetFPGATable"), kServiceAdvanced, [&](IKeskDClientCtrl& ctrl) {
    return ctrl._dbg_CmdGetFPGATable(tableRegister, offset, size, static_cast<std::uint16_t*>(data));
  });
}

HRESULT CCoKeskD::SetFPGATable(ULONG tableRegister, USHORT offset, USHORT size, VARIANT table) {
  static constexpr const TCHAR* kMethod = _T("SetFPGATable");
  // The type must match exactly, as the data is later read as 16-bit values without conversion.
  if (table.vt != (VT_ARRAY | VT_UI2)) {
    return SetErrorInfoFromErrorName(kMethod, _T("InvalidArgumentType"), kServiceAdvanced, E_INVALIDARG);
  }
  cSafeArrayAccessor accessor(table);
  UINT dimensions = 0;
  LONG lower = 0, upper = -1;
  // Only a one-dimensional array with exactly size elements passes; any lower bound will do.
  // Bounds 0 to 255 give 255 - 0 + 1 = 256. The 64-bit arithmetic keeps extreme bounds from
  // overflowing.
  if (FAILED(accessor.GetDim(&dimensions)) || dimensions != 1 ||
      FAILED(accessor.GetBounds(1, &lower, &upper)) ||
      std::int64_t{upper} - lower + 1 != std::int64_t{size}) {
    return SetErrorInfoFromComError(kMethod, _T("InvalidArgumentSize"), kServiceAdvanced, E_INVALIDARG);
  }
  void* data = nullptr;
  HRESULT hr = accessor.AccessData(&data);
  if (FAILED(hr)) return SetErrorInfoFromComError(kMethod, _T("SafeArrayAccessData"), kServiceAdvanced, hr);
  const int status = m_client->GetClientCtrl()->_dbg_CmdSetFPGATable(
      tableRegister, offset, size, static_cast<const std::uint16_t*>(data));
  // The array is unlocked before the status is examined, so a refused command does not leave it
  // locked. If both fail, the unlock error is the one returned.
  hr = accessor.UnaccessData();
  if (FAILED(hr)) {
    return SetErrorInfoFromComError(kMethod, _T("SafeArrayUnaccessData"), kServiceAdvanced, hr);
  }
  if (status != 0) {
    return SetErrorInfoFromErrorTree(kMethod, _T("_dbg_CmdSetFPGATable"), kServiceAdvanced,
                                     ControllerResultToHresult(status));
  }
  return S_OK;
}
