// The part of FolderHandle that does not depend on the system.

#include "recover/FolderHandle.h"

#include "recover/OutputSeams.h"

namespace recover {

void FolderHandle::Opened() const {
  if (seams::folderOpened) seams::folderOpened(path_);
}

}  // namespace recover
