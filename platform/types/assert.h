// QUORIN_ASSERT(condition): an internal invariant the code relies on, never a check of input.
// Checked in every tree but the release tree: without NDEBUG, or with QUORIN_ASSERTS, which the
// sanitizer trees define (they are compiled with -DNDEBUG too). A failed one names its
// condition, file and line on stderr and aborts; the release tree compiles it to nothing and
// never evaluates the condition.
#pragma once

#include <cstdio>
#include <cstdlib>

#if !defined(NDEBUG) || defined(QUORIN_ASSERTS)
#define QUORIN_ASSERTS_CHECKED 1
#define QUORIN_ASSERT(condition) \
  ((condition) ? static_cast<void>(0) : ::platform::AssertionFailed(#condition, __FILE__, __LINE__))
#else
#define QUORIN_ASSERTS_CHECKED 0
#define QUORIN_ASSERT(condition) static_cast<void>(0)
#endif

namespace platform {

[[noreturn]] inline void AssertionFailed(const char* condition, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: internal invariant failed: %s\n", file, line, condition);
  std::abort();
}

}  // namespace platform
