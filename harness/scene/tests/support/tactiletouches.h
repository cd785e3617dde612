// The tactile road: its stored profile loaded with the documents of the test, and its trigger
// cycles checked against the scene's tactile path (one cycle a touch, in the touches' order,
// each tip resting on its touch's centre).
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <utility>
#include <vector>

#include "api/QuorinApi/root/tests/support/apiclient.h"
#include "api/interfaces/quorinapicycles.h"
#include "api/interfaces/quorinapifacets.h"
#include "platform/com/comptr.h"
#include "platform/oleaut/ccombstr.h"
#include "simulators/scene/scene_tactile.h"

namespace tactiletouches {

// The stored profile `name` from the API's store with `documents` set, or null.
inline CComPtr<IProfile> LoadProfile(
    IQuorinApi* api, const char16_t* name,
    std::initializer_list<std::pair<ProfileSettingsType, CComBSTR>> documents) {
  CComPtr<IProfileStore> store;
  CComPtr<IProfile> profile;
  CComPtr<IQuorinApiError> error;
  EXPECT_EQ(api->GetProfileStore(&store, nullptr), S_OK);
  EXPECT_EQ(store->LoadProfile(CComBSTR(name), &profile, &error), S_OK)
      << apiclient::Message(error);
  if (!profile) return nullptr;
  for (const auto& [type, document] : documents) {
    error.Release();
    EXPECT_EQ(profile->SetXmlInfo(type, document, &error), S_OK) << apiclient::Message(error);
  }
  return profile;
}

// The facet's next `count` trigger cycles, each given 20 s.
inline void RetrieveTriggerCycles(IMeasurementFacetHandheldTactile* facet, size_t count,
                                  std::vector<CComPtr<ICycleTactile>>& cycles) {
  for (size_t k = 0; k < count; ++k) {
    CComPtr<ICycleTactile> cycle;
    ASSERT_EQ(facet->RetrieveTriggerCycle(20000, &cycle, nullptr), S_OK);
    ASSERT_TRUE(cycle) << "touch " << k;
    cycles.push_back(cycle);
  }
}

// Stopped, the facet has no cycle left: one cycle a trigger, none twice.
inline void ExpectStopsWithNoCycleLeft(IMeasurementFacetHandheldTactile* facet) {
  CComPtr<IQuorinApiError> error;
  ASSERT_EQ(facet->Stop(&error), S_OK) << apiclient::Message(error);
  CComPtr<ICycleTactile> extra;
  ASSERT_EQ(facet->RetrieveTriggerCycle(0, &extra, nullptr), S_OK);
  EXPECT_FALSE(extra) << "one cycle a trigger, none twice";
}

// Each cycle's tip (status 0, the path's radius) at its touch's centre, within 1 um, which is
// the radius off the object's own surface.
inline void ExpectTipsOnTouches(const std::vector<CComPtr<ICycleTactile>>& cycles,
                                const scene::TactilePath& path, const scene::Scene& scene) {
  const std::vector<scene::Touch>& touches = path.touches();
  ASSERT_EQ(cycles.size(), touches.size());
  for (size_t k = 0; k < cycles.size(); ++k) {
    SCOPED_TRACE(k);
    CycleItem6D tip{};
    CycleItem1D radius{};
    ASSERT_EQ(cycles[k]->GetProbeTipPose(&tip), S_OK);
    ASSERT_EQ(cycles[k]->GetProbeTipRadius(&radius), S_OK);
    EXPECT_EQ(tip.status, 0u);
    EXPECT_DOUBLE_EQ(radius.value, path.radius()) << "the tool's";
    const scene::Vec3& c = touches[k].centre;
    EXPECT_LT(std::hypot(c[0] - tip.position[0], c[1] - tip.position[1], c[2] - tip.position[2]),
              1e-3)
        << "within 1 um";
    const scene::Vec3 centre{tip.position[0], tip.position[1], tip.position[2]};
    EXPECT_NEAR(scene.object().SurfaceDistance(centre), path.radius(), 1e-3);
  }
}

}  // namespace tactiletouches
