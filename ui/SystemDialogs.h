#pragma once
// The system's own dialogs and the shell, reached through seams: a test
// installs a hook that records the request and answers it; no hook means
// the real thing.

#include <windows.h>
// needs the declarations of windows.h before it
#include <commdlg.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ui {

struct OpenFileRequest {
  HWND owner;
  std::wstring filter;  // as given, "Name (*.x)|*.x||"
  DWORD flags;          // OFN_* flags
  bool multiSelect;
  std::wstring defaultExtension{};  // added to a typed name without one; empty: none
  // Characters of the file-name buffer the dialog fills; 0: the layer's own.
  DWORD bufferChars = 0;
  // Called when the selection did not fit the buffer, before the dialog
  // opens again with a buffer large enough; the user chooses once more.
  std::function<void()> onTooLarge{};
};
// Chosen paths (one, or several when multiSelect); empty when cancelled.
using OpenFileHook = std::function<std::vector<std::wstring>(const OpenFileRequest&)>;
void SetOpenFileHook(OpenFileHook hook);
std::vector<std::wstring> ShowOpenFileDialog(const OpenFileRequest& request);

struct FolderRequest {
  HWND owner;
  std::wstring title;
  UINT flags;  // BIF_* flags
};
// The shell's folder browser, from the desktop; no value when cancelled or
// the choice has no file-system path.
using FolderHook = std::function<std::optional<std::wstring>(const FolderRequest&)>;
void SetFolderHook(FolderHook hook);
std::optional<std::wstring> BrowseForFolder(const FolderRequest& request);

// The shell's "open" on a file or address, in a normal window.
using ShellOpenHook = std::function<void(HWND owner, const std::wstring& target)>;
void SetShellOpenHook(ShellOpenHook hook);
void ShellOpen(HWND owner, const std::wstring& target);

// A popup menu tracked at a screen point; the command chosen, 0 when dismissed.
using MenuHook = std::function<UINT(HMENU popup)>;
void SetMenuHook(MenuHook hook);
UINT TrackMenu(HWND owner, HMENU popup, POINT at);

}  // namespace ui
