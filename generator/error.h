#pragma once

#include <stdexcept>
#include <string>

namespace exprgen {

// The one error type of the program: it carries only the message the user sees.
// Whoever catches it decides how to show it.
class AppError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace exprgen
