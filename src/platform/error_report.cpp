#include "platform/error_report.h"

#include <cstdlib>

namespace kavra {

void ErrorReport::illegal_function_call() const {
  if (handler_) handler_(kIllegalFunctionCall);
  // A handler must not return: the program cannot go on with a value it could not use.
  std::abort();
}

}  // namespace kavra
