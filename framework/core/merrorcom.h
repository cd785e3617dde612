// MErrorCom: the error of a failed COM call. It keeps the HRESULT and, when the callee reported
// COM error information for the called interface, that information, whose description carries
// the callee's exception chain (GetChainText).
#pragma once

#include "framework/core/merror.h"
#include "platform/com/errorinfo.h"
#include "platform/types/hresult.h"

class MErrorCom : public MError {
 public:
  static constexpr MDynClass kDynClass{_T("MErrorCom"), &MError::kDynClass};

  MErrorCom();
  // Parameters "hresult" (80004005h) and "message" (the system text of hr).
  explicit MErrorCom(HRESULT hr);
  // As above; for a failure with a callee that supports error information for the interface
  // the thread's error information reports, the error keeps that information.
  MErrorCom(HRESULT hr, IUnknown* callee);
  MErrorCom(const MErrorCom& other);
  MErrorCom& operator=(const MErrorCom& other);
  ~MErrorCom() override;

  const MDynClass& GetDynClass() const override { return kDynClass; }
  MErrorCom* Clone() const override;
  MErrorCom* CreateNew() const override;
  // The description of the kept error information, or empty.
  MString GetChainText() const override;

  HRESULT GetHResult() const { return m_hresult; }
  IErrorInfo* GetErrorInfo() const { return m_errorInfo; }

  // The system text of hr without a trailing line feed (and carriage return before it);
  // "IDispatch error #n" or "Unknown error 0x..." when the system has none.
  static MString HResultText(HRESULT hr);

 private:
  void TakeErrorInfo(IUnknown* callee);
  void AddHResultParameters();

  HRESULT m_hresult = 0;
  IErrorInfo* m_errorInfo = nullptr;
  MString m_messageText;
};
