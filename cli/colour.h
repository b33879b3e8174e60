#pragma once

// Colour for pass and fail on a terminal, so that a long scroll of status
// lines is read at a glance.  Never in a file or pipe, and never when the
// user set NO_COLOR (https://no-color.org: present and not empty).

#include <string>
#include <string_view>

namespace exprgen::cli {

// fd is a terminal and NO_COLOR is unset or empty.
bool ColourOn(int fd);

// The line with its last verdict word ("pass" green, "fail" red,
// "incomplete" yellow), or what would be one ("not built", "not loaded",
// red), in colour when `on`; unchanged otherwise.
std::string Painted(std::string_view line, bool on);

}  // namespace exprgen::cli
