// The working folder in the user's temporary folder. Deleting it never
// follows a link: a symbolic link or junction inside it, or the folder
// itself being one, is removed as a link and what it points to is left
// alone, so a link planted in the temporary folder cannot steer the
// recursive delete elsewhere.

#include "app/QuendaArchiveRepProjApp.h"
#include "platform/win/WinServices.h"

namespace {

std::wstring WithoutTrailingBackslash(std::wstring path) {
  while (path.size() > 1 && path.back() == L'\\') path.pop_back();
  return path;
}

// Removes a link (to a folder or a file) itself.
void RemoveLink(const std::wstring& path, DWORD attributes) {
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    RemoveDirectoryW(path.c_str());
  } else {
    DeleteFileW(path.c_str());
  }
}

}  // namespace

std::wstring CQuendaArchiveRepProjApp::CreateTempFolder() {
  std::wstring path = platform::TempPath() + kTempFolderName;
  CreateDirectoryW(path.c_str(), nullptr);
  if (path.back() != L'\\') path += L'\\';
  m_strTempFolder = path;
  return path;
}

void CQuendaArchiveRepProjApp::DeleteTempFolder() {
  if (!platform::PathExists(m_strTempFolder)) return;
  const std::wstring folder = WithoutTrailingBackslash(m_strTempFolder);
  const DWORD attributes = GetFileAttributesW(folder.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    RemoveLink(folder, attributes);
    return;
  }
  DeleteFolderContents(m_strTempFolder);
  RemoveDirectoryW(folder.c_str());
}

void CQuendaArchiveRepProjApp::DeleteFolderContents(std::wstring folder) {
  if (folder.empty() || folder.back() != L'\\') folder += L'\\';
  platform::FileFinder finder;
  bool more = finder.FindFirst(folder + L"*.*");
  while (more) {
    const platform::FoundEntry entry = finder.Current();
    more = finder.FindNext();
    if (entry.IsDots()) continue;
    const std::wstring path = folder + entry.name;
    if (entry.IsLink()) {
      RemoveLink(path, entry.attributes);
    } else if (entry.IsDirectory()) {
      DeleteFolderContents(path);
      RemoveDirectoryW(path.c_str());
    } else {
      DeleteFileW(path.c_str());
    }
  }
  finder.Close();
}
