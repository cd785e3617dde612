// COM doubles of the API's side of the driver interfaces: a cycle consumer that records what
// it receives, and the trigger parameter and property objects that Initialise is given, each
// with failures the tests can switch on.
#pragma once

#include <atomic>
#include <mutex>
#include <vector>

#include "api/interfaces/localiserdriver.h"
#include "platform/com/comobject.h"
#include "platform/com/comptr.h"

namespace drivertest {

class FakeConsumer : public CComObjectRootEx<CComMultiThreadModel>, public ILocaliserCycleConsumer {
 public:
  BEGIN_COM_MAP(FakeConsumer)
    COM_INTERFACE_ENTRY(ILocaliserCycleConsumer)
  END_COM_MAP()

  // A new consumer with one reference for the caller.
  static CComPtr<FakeConsumer> Create();

  HRESULT SignalStartAdding() override;
  HRESULT SignalFinishAdding() override;
  HRESULT AddCycle(LocaliserCycle cycle) override;

  std::vector<LocaliserCycle> Cycles();
  int Starts() const { return starts; }
  int Finishes() const { return finishes; }

  std::atomic<HRESULT> result{S_OK};  // what every call answers
  std::atomic<int> starts{0};
  std::atomic<int> finishes{0};

 private:
  std::mutex m_mutex;
  std::vector<LocaliserCycle> m_cycles;
};

class FakeTriggerParameters : public CComObjectRootEx<CComMultiThreadModel>,
                              public ILocaliserTriggerParameters {
 public:
  BEGIN_COM_MAP(FakeTriggerParameters)
    COM_INTERFACE_ENTRY(ILocaliserTriggerParameters)
  END_COM_MAP()

  static CComPtr<FakeTriggerParameters> Create(ILocaliserCycleConsumer* consumer, double frequency);

  HRESULT get_LocaliserCycleConsumer(ILocaliserCycleConsumer** consumer) override;
  HRESULT put_LocaliserCycleConsumer(ILocaliserCycleConsumer* consumer) override;
  HRESULT get_ExpectedTriggerFrequency(DOUBLE* frequency) override;
  HRESULT put_ExpectedTriggerFrequency(DOUBLE frequency) override;

  CComPtr<ILocaliserCycleConsumer> consumer;
  double frequency = 0.0;
  HRESULT consumerResult = S_OK;
  HRESULT frequencyResult = S_OK;
};

class FakeTriggerProperties : public CComObjectRootEx<CComMultiThreadModel>,
                              public ILocaliserTriggerProperties {
 public:
  BEGIN_COM_MAP(FakeTriggerProperties)
    COM_INTERFACE_ENTRY(ILocaliserTriggerProperties)
  END_COM_MAP()

  static CComPtr<FakeTriggerProperties> Create();

  HRESULT get_MinimumTriggerFrequency(DOUBLE* value) override;
  HRESULT put_MinimumTriggerFrequency(DOUBLE value) override;
  HRESULT get_MaximumTriggerFrequency(DOUBLE* value) override;
  HRESULT put_MaximumTriggerFrequency(DOUBLE value) override;
  HRESULT get_MaximumReconstructedPositions(ULONG* value) override;
  HRESULT put_MaximumReconstructedPositions(ULONG value) override;

  double minimum = -1.0;
  double maximum = -1.0;
  ULONG positions = 0xFFFFFFFFu;
  HRESULT putResult = S_OK;
};

}  // namespace drivertest
