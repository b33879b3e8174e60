#pragma once

#include <stdexcept>
#include <string>

namespace exprgen {

// The one error type of the program: it carries only the message the user sees.
// Whoever catches it decides how to show it.  Message() holds the whole text,
// NUL bytes included, which what() would cut short.
class AppError : public std::runtime_error {
 public:
  explicit AppError(const std::string& message) : std::runtime_error(message), message_(message) {}
  explicit AppError(const char* message) : AppError(std::string(message)) {}

  const std::string& Message() const { return message_; }

 private:
  std::string message_;
};

// Parameters that name something the run cannot write (a type or an operator
// its language does not offer): a command line reports it as a usage error.
class ParameterError : public AppError {
 public:
  using AppError::AppError;
};

// A file or folder the system would not let the program read, write or make:
// a command line reports it as the file's fault, without pointing to --help.
class FileSystemError : public AppError {
 public:
  using AppError::AppError;
};

// A failure's message as the user reads it: "." appended when the message's
// last character sorts after "." (one that ends in "." gets no second one).
// NUL bytes and all stay in place.
inline std::string ReportText(std::string message) {
  if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') message.push_back('.');
  return message;
}

}  // namespace exprgen
