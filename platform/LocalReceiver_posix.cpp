#include <utility>

#include "platform/LocalReceiver.h"

namespace platform {

LocalReceiver::LocalReceiver(Handler handler) : handler_(std::move(handler)) {}

LocalReceiver::~LocalReceiver() = default;

NotifyTarget LocalReceiver::Target() { return &adapter_; }

}  // namespace platform
