// Class ids of the controller's channel commands, for the tests that look for them among the
// commands the simulated controller received.
#pragma once

#include <cstdint>

namespace objtest {

inline constexpr std::uint16_t kSetWriteChannelsMask = 2724, kSetReadChannelIndex = 2726;

}  // namespace objtest
