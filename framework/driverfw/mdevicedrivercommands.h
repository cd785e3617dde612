// The commands of MDeviceDriver's operations. Each Execute is traced, checks the driver's state
// first (the command table below; "blocked", "precondition" and "failed previously" raise the
// errors of MDeviceDriverStatusHelper) and adds its class and "Execute" to an error passing
// through.
//
//   command        Disconn.  Idle       Busy     Ready      Interr.  Measuring  Error
//   SetLocale      locale    precond.   precond. precond.   precond. precond.   failed prev.
//   Connect        to Idle   precond.   precond. precond.   precond. precond.   failed prev.
//   Disconnect     nothing   to Disc.   blocked  precond.   precond. precond.   to Disc.
//   Block          precond.  to Busy    blocked  precond.   precond. precond.   precond.
//   Unblock        nothing   nothing    to Idle  precond.   precond. precond.   nothing
//   GetProperties  precond.  document   document document   document document   failed prev.
//   Initialise     precond.  to Ready   blocked  to Ready   precond. precond.   failed prev.
//   Disable        precond.  nothing    blocked  to Idle    blocked  to Idle    failed prev.
//   Resume         precond.  nothing    precond. precond.   precond. precond.   to Idle
//   Fail           to Error in every state
#pragma once

#include <memory>

#include "framework/core/mlocalisation.h"
#include "framework/core/mstring.h"
#include "framework/driverfw/devicedriverinterfaces.h"
#include "framework/driverfw/mcommand.h"
#include "platform/com/comptr.h"

class MComShutdownThread;

class MCommandSetLocale : public MCommandSynchronous, public MLocalisationHelper {
 public:
  // A null locale counts as the empty text.
  MCommandSetLocale(MCommandResult result, IDeviceDriverStateMachine* stateMachine,
                    const TCHAR* locale);

 protected:
  // Loads the module's satellite resources for the locale.
  void Execute() override;

 private:
  IDeviceDriverStateMachine* m_stateMachine;
  MString m_locale;
};

class MCommandConnect : public MCommandSynchronous {
 public:
  MCommandConnect(MCommandResult result, IDeviceDriverStateMachine* stateMachine,
                  const TCHAR* connectionSettings);

 protected:
  void Execute() override;

 private:
  IDeviceDriverStateMachine* m_stateMachine;
  std::unique_ptr<MDeviceDriverConnectionParameters> m_parameters;
};

class MCommandDisconnect : public MCommandSynchronous {
 public:
  MCommandDisconnect(MCommandResult result, IDeviceDriverStateMachine* stateMachine)
      : MCommandSynchronous(std::move(result)), m_stateMachine(stateMachine) {}

 protected:
  void Execute() override;

 private:
  IDeviceDriverStateMachine* m_stateMachine;
};

class MCommandBlock : public MCommandSynchronous {
 public:
  MCommandBlock(MCommandResult result, IDeviceDriverStateMachine* stateMachine)
      : MCommandSynchronous(std::move(result)), m_stateMachine(stateMachine) {}

 protected:
  void Execute() override;

 private:
  IDeviceDriverStateMachine* m_stateMachine;
};

class MCommandUnblock : public MCommandSynchronous {
 public:
  MCommandUnblock(MCommandResult result, IDeviceDriverStateMachine* stateMachine)
      : MCommandSynchronous(std::move(result)), m_stateMachine(stateMachine) {}

 protected:
  void Execute() override;

 private:
  IDeviceDriverStateMachine* m_stateMachine;
};

class MCommandGetProperties : public MCommandSynchronous {
 public:
  // The document goes to *output, which the issuer shares.
  MCommandGetProperties(MCommandResult result, IDeviceDriverStateMachine* stateMachine,
                        IPropertyStoreRead* store, std::shared_ptr<MString> output)
      : MCommandSynchronous(std::move(result)),
        m_stateMachine(stateMachine),
        m_store(store),
        m_output(std::move(output)) {}

 protected:
  void Execute() override;

 private:
  IDeviceDriverStateMachine* m_stateMachine;
  IPropertyStoreRead* m_store;
  std::shared_ptr<MString> m_output;
};

class MCommandInitialise : public MCommandSynchronous {
 public:
  // The trigger properties go to *triggerProperties, which the issuer shares; the command holds
  // its own reference on the client's consumer (may be null).
  MCommandInitialise(MCommandResult result, IDeviceDriverStateMachine* stateMachine,
                     const TCHAR* measurementSettings, double expectedTriggerFrequency,
                     std::shared_ptr<MTriggerProperties> triggerProperties,
                     IUnknown* clientConsumer);

 protected:
  // Builds the driver's consumer over the client's, changes to Ready with the measurement
  // parameters (InitialiseDevice from Idle, ReinitialiseDevice from Ready) and copies the
  // trigger properties the driver set.
  void Execute() override;

 private:
  IDeviceDriverStateMachine* m_stateMachine;
  MString m_measurementSettings;
  double m_expectedTriggerFrequency;
  std::shared_ptr<MTriggerProperties> m_triggerProperties;
  CComPtr<IUnknown> m_clientConsumer;
};

class MCommandDisable : public MCommandSynchronous {
 public:
  MCommandDisable(MCommandResult result, IDeviceDriverStateMachine* stateMachine)
      : MCommandSynchronous(std::move(result)), m_stateMachine(stateMachine) {}

 protected:
  void Execute() override;

 private:
  IDeviceDriverStateMachine* m_stateMachine;
};

class MCommandResume : public MCommandSynchronous {
 public:
  MCommandResume(MCommandResult result, IDeviceDriverStateMachine* stateMachine)
      : MCommandSynchronous(std::move(result)), m_stateMachine(stateMachine) {}

 protected:
  void Execute() override;

 private:
  IDeviceDriverStateMachine* m_stateMachine;
};

// To Error in every state; no result holder.
class MCommandFail : public MCommandSynchronous {
 public:
  explicit MCommandFail(IDeviceDriverStateMachine* stateMachine)
      : MCommandSynchronous(nullptr), m_stateMachine(stateMachine) {}

 protected:
  void Execute() override;

 private:
  IDeviceDriverStateMachine* m_stateMachine;
};

// To Error in every state; no error handler, so its error reaches the processor thread's.
class MCommandAsynchronousFail : public MCommandAsynchronous {
 public:
  explicit MCommandAsynchronousFail(IDeviceDriverStateMachine* stateMachine)
      : MCommandAsynchronous(nullptr), m_stateMachine(stateMachine) {}

 protected:
  void Execute() override;

 private:
  IDeviceDriverStateMachine* m_stateMachine;
};

// Starts the COM shutdown thread for the COM identity. The thread is kept in slot (owned by the
// driver), replacing (and so joining) one started before.
class MCommandAsynchronousDisconnect : public MCommandAsynchronous {
 public:
  MCommandAsynchronousDisconnect(IThreadErrorHandler* handler, IUnknown* comIdentity,
                                 std::unique_ptr<MComShutdownThread>& slot)
      : MCommandAsynchronous(handler), m_comIdentity(comIdentity), m_slot(slot) {}

 protected:
  void Execute() override;

 private:
  IUnknown* m_comIdentity;
  std::unique_ptr<MComShutdownThread>& m_slot;
};
