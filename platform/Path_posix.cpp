#include "platform/Path.h"

namespace platform {

std::string PathToUtf8(const PathString& path) { return path; }

}  // namespace platform
