// MComShutdownThread: the thread that cuts every client off the driver's COM object
// (CoDisconnectObject), so that the server can end. It has no error handler: a failure stays in
// the thread.
#pragma once

#include "framework/core/menginethread.h"
#include "platform/com/unknown.h"

class MComShutdownThread : public MEngineThread {
 public:
  // comIdentity: the COM object's IUnknown (not owned).
  explicit MComShutdownThread(IUnknown* comIdentity);
  // Joins the thread.
  ~MComShutdownThread() override;

 protected:
  void ThreadFunction() override;

 private:
  IUnknown* m_comIdentity;
};
