#include <cstring>

#include "recover/SystemReason.h"

namespace recover {

std::string SystemReason(int code) { return std::strerror(code); }

}  // namespace recover
