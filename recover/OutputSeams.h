#pragma once
// Points where tests step into the output stage to make a race happen at a
// chosen moment. Only tests set them; the stage itself only calls them.

#include <functional>

#include "platform/Path.h"

namespace recover::seams {

// Called with a folder's path once the folder is open and before anything
// is made in it; empty means nothing is called.
extern std::function<void(const platform::PathString& folder)> folderOpened;
// Called with the path a finished file is about to take.
extern std::function<void(const platform::PathString& file)> beforePublish;
#ifndef _WIN32
// Publishing skips straight to its last fallback, as on a file system with
// neither an atomic no-replace rename nor hard links.
extern bool onlyLastFallback;
#endif

}  // namespace recover::seams
