#pragma once

#include <functional>
#include <string_view>

namespace kavra {

// The one way a platform service ends the program when the program hands it a value it
// cannot take. It tells its handler (the host: a headless transcript writes its error
// line), then throws EndOfPlay (end_of_play.h) with status 1 and the message, which
// unwinds the program to the front-end's run function; that restores the devices and
// writes the message to standard error. Tests may install a handler that throws its own
// exception instead.
class ErrorReport {
 public:
  using Handler = std::function<void(std::string_view message)>;

  static constexpr std::string_view kIllegalFunctionCall = "Illegal function call";

  explicit ErrorReport(Handler handler) : handler_(std::move(handler)) {}

  // Ends the program with "Illegal function call". Never returns.
  [[noreturn]] void illegal_function_call() const;

  void set_handler(Handler handler) { handler_ = std::move(handler); }

 private:
  Handler handler_;
};

}  // namespace kavra
