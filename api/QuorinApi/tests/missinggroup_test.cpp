// A tagged read of a missing group takes the defaults and leaves the reads around it in place.
#include <gtest/gtest.h>

#include "api/QuorinApi/mextractionparameters.h"
#include "framework/core/tests/support/missinggroup.h"

namespace {

TEST(MissingGroup, MExtractionParameters) {
  MExtractionParameters parameters;
  parameters.ClippingBorder = 17;
  missinggroup::ExpectDefaultsAndPlace(parameters, MExtractionParameters(),
                                       &MExtractionParameters::ReadTagged,
                                       &MExtractionParameters::WriteTagged);
}

}  // namespace
