#include "recover/OutputSeams.h"

namespace recover::seams {

std::function<void(const platform::PathString&)> folderOpened;
std::function<void(const platform::PathString&)> beforePublish;
#ifndef _WIN32
bool onlyLastFallback = false;
#endif

}  // namespace recover::seams
