#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace exprgen {

// The two ways the program reads integers from texts: leading spaces only,
// nothing after the last digit.  The Try forms never throw.
std::optional<std::int64_t> TryParse64(std::string_view text);
std::optional<std::int32_t> TryParse32(std::string_view text);

// A qword's text: what TryParse64 reads, or an unsigned value up to
// 2^64 - 1, held as its bits (18446744073709551615 is -1).
std::optional<std::int64_t> TryParseBits64(std::string_view text);

// Throwing forms: AppError "'<text>' is not a valid integer value".
std::int64_t Parse64(std::string_view text);
std::int64_t ParseBits64(std::string_view text);
// The 32-bit value widened by sign extension.
std::int64_t Parse32(std::string_view text);

}  // namespace exprgen
