// Bounds checks of the sanitizer configuration. RANGE_CHECK(condition) is an
// assertion that builds with VORELUND_RANGECHECK keep whatever NDEBUG says:
// when the condition fails it names the file, the line and the condition on
// standard error and aborts. Without VORELUND_RANGECHECK it is a plain assert.
#pragma once

#ifdef VORELUND_RANGECHECK
#include <cstdio>
#include <cstdlib>

[[noreturn]] inline void range_check_failed(const char* condition, const char* file, int line)
{
    std::fprintf(stderr, "%s:%d: range check failed: %s\n", file, line, condition);
    std::abort();
}

#define RANGE_CHECK(condition) \
    ((condition) ? static_cast<void>(0) : range_check_failed(#condition, __FILE__, __LINE__))
#else
#include <cassert>

#define RANGE_CHECK(condition) assert(condition)
#endif
