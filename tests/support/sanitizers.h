// Whether this test program runs under AddressSanitizer: g++ says so with a
// macro, clang through __has_feature. Tests that bound memory or time skip
// or shrink themselves under it, as the sanitizer's own costs hide theirs.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define EXPRGEN_TESTS_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define EXPRGEN_TESTS_SANITIZED 1
#endif
#endif
