#include <utility>

#include "cli/ScanReceiver.h"

namespace cli {

ScanReceiver::ScanReceiver(Handler handler) : handler_(std::move(handler)) {}

ScanReceiver::~ScanReceiver() = default;

platform::NotifyTarget ScanReceiver::Target() { return &adapter_; }

}  // namespace cli
