#include "platform/Notify.h"

namespace platform {

std::intptr_t SendNotify(NotifyTarget target, std::uint32_t message, std::uintptr_t wParam,
                         std::intptr_t lParam) {
  if (target == nullptr) return 0;
  return target->OnNotify(message, wParam, lParam);
}

}  // namespace platform
