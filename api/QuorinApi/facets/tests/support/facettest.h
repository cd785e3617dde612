// Helpers of the facet tests: a root object that enters itself into the context registry
// while it lives and hands out one measurement device, and the error chains the facets turned
// into error objects.
#pragma once

#include <string>
#include <vector>

#include "api/QuorinApi/device/mhandheldmeasurementdevicesynchronised.h"
#include "api/QuorinApi/facets/imeasurementcontext.h"
#include "api/QuorinApi/pipeline/tests/support/pipelinetesting.h"

namespace facettest {

class TestContext final : public IMeasurementContext {
 public:
  explicit TestContext(MHandheldMeasurementDeviceSynchronised* device)
      : device(device), id(MApiContextRegistry::Register(this)) {}
  ~TestContext() { MApiContextRegistry::Unregister(id); }

  MString GetLocaleName() override { return _T("en-US"); }
  MString GetPersistencePath() override { return persistencePath; }
  // A ready document for the ready types (520, 528), a measurement document for the others.
  MString GetCurrentProfileXmlInfo(LONG type) override {
    return type == 520 || type == 528 ? MString(_T("<Ready/>")) : MString(_T("<Measurement/>"));
  }
  IHandheldMeasurementDevice* GetMeasurementDevice() override { return device; }
  void OnSpontaneousMeasurementFacetError(const MException& error) override {
    device->OnSpontaneousMeasurementFacetError(error);
  }
  void OnUnhandledException(EXCEPTION_POINTERS*) override {}

  MHandheldMeasurementDeviceSynchronised* device;
  const DWORD id;
  MString persistencePath = _T("/tmp/");
};

// While it lives, every error object a facet makes records its chain's outermost name here.
class ErrorObjects {
 public:
  ErrorObjects();
  ~ErrorObjects();
  ErrorObjects(const ErrorObjects&) = delete;
  ErrorObjects& operator=(const ErrorObjects&) = delete;

  static std::vector<std::string> Names();
};

}  // namespace facettest
