// Commands of the driver: each runs on the command-processor thread. A synchronous command's
// caller waits for its completion signal and reads its error from the shared result holder;
// an asynchronous one is forgotten by its caller and hands its error to an error handler.
#pragma once

#include <memory>

#include "framework/core/finalerrorhandler.h"
#include "framework/core/mexception.h"
#include "platform/types/wintypes.h"

// The completion signal of a synchronous command: an unnamed auto-reset event shared by the
// waiting caller and the command, so that a command still running when its caller was released
// by an abort sets an event that still exists.
class MCommandCompletion {
 public:
  MCommandCompletion();
  ~MCommandCompletion();
  MCommandCompletion(const MCommandCompletion&) = delete;
  MCommandCompletion& operator=(const MCommandCompletion&) = delete;

  HANDLE GetEvent() const { return m_event; }
  void Signal();

 private:
  HANDLE m_event;
};

// The error of one synchronous command (empty when it succeeded), shared by its issuer and
// the command.
using MCommandResult = std::shared_ptr<MException>;

class MCommand {
 public:
  virtual ~MCommand() = default;
  // Runs Execute with the command's error handling.
  virtual void ExecuteGenericCommand() = 0;

 protected:
  // The command's own work.
  virtual void Execute() = 0;
};

class MCommandSynchronous : public MCommand {
 public:
  // result may be null (the error is then dropped).
  explicit MCommandSynchronous(MCommandResult result) : m_result(std::move(result)) {}

  // Empties the result, runs Execute, stores its MException into the result and sets the
  // completion signal in every case.
  void ExecuteGenericCommand() override;
  void SetCompletion(std::shared_ptr<MCommandCompletion> completion) {
    m_completion = std::move(completion);
  }

 private:
  MCommandResult m_result;
  std::shared_ptr<MCommandCompletion> m_completion;
};

class MCommandAsynchronous : public MCommand {
 public:
  // handler may be null: the error then leaves ExecuteGenericCommand.
  explicit MCommandAsynchronous(ISpontaneousErrorHandler* handler) : m_handler(handler) {}

  void ExecuteGenericCommand() override;

 private:
  ISpontaneousErrorHandler* m_handler;
};
