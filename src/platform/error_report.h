#pragma once

#include <functional>
#include <string_view>

namespace kavra {

// The one way a platform service ends the program when the program hands it a value it
// cannot take. The handler belongs to the front-end: it restores the terminal or closes
// the window, writes the message to standard error and exits with a non-zero status.
// Tests may install a handler that throws instead; a handler that returns aborts.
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
