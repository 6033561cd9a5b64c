#include "platform/error_report.h"

#include <string>

#include "platform/end_of_play.h"

namespace kavra {

void ErrorReport::illegal_function_call() const {
  if (handler_) handler_(kIllegalFunctionCall);
  // The program cannot go on with a value it could not use: out it goes.
  throw EndOfPlay(EndOfPlay::Cause::kErrorReport, 1, std::string(kIllegalFunctionCall));
}

}  // namespace kavra
