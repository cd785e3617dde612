// Which sanitizer the code is compiled with, as GCC and clang each tell it.
#pragma once

namespace sanitizers {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddress = true;
#elif defined(__has_feature)
constexpr bool kAddress = __has_feature(address_sanitizer);
#else
constexpr bool kAddress = false;
#endif

#if defined(__SANITIZE_THREAD__)
constexpr bool kThread = true;
#elif defined(__has_feature)
constexpr bool kThread = __has_feature(thread_sanitizer);
#else
constexpr bool kThread = false;
#endif

}  // namespace sanitizers
