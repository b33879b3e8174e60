#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace exprgen {

// The two ways the program reads integers from texts: leading spaces only,
// nothing after the last digit.  The Try forms never throw.
std::optional<std::int64_t> TryParse64(std::string_view text);
std::optional<std::int32_t> TryParse32(std::string_view text);

// Throwing forms: AppError "'<text>' is not a valid integer value".
std::int64_t Parse64(std::string_view text);
// The 32-bit value widened by sign extension.
std::int64_t Parse32(std::string_view text);

}  // namespace exprgen
