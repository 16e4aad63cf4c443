/*
 * Routes the file dialog, the folder browser, the shell's open and popup menus through hook slots
 * that tests fill; with no hook the real call is made. The file dialog grows its buffer and
 * reopens when a selection did not fit, then splits a multi-selection into full paths. Both
 * dialogs are kept centred over their owner.
 */
#include "ui/SystemDialogs.h"

#include <cderr.h>
#include <commdlg.h>
#include <shlobj.h>

#include <mutex>

#include "platform/win/WinServices.h"
#include "ui/Placement.h"

namespace ui {

namespace {

// Hooks may be called from worker threads while a test installs them.
std::mutex g_hookMutex;
OpenFileHook g_openFileHook;
FolderHook g_folderHook;
ShellOpenHook g_shellOpenHook;
MenuHook g_menuHook;

// Returns a copy, so the hook runs after the mutex is released and may itself call a Set function.
template <class Hook>
Hook Get(const Hook& hook) {
  std::lock_guard<std::mutex> lock(g_hookMutex);
  return hook;
}

template <class Hook>
void Set(Hook& slot, Hook hook) {
  std::lock_guard<std::mutex> lock(g_hookMutex);
  slot = std::move(hook);
}

}  // namespace

void SetOpenFileHook(OpenFileHook hook) { Set(g_openFileHook, std::move(hook)); }
void SetFolderHook(FolderHook hook) { Set(g_folderHook, std::move(hook)); }
void SetShellOpenHook(ShellOpenHook hook) { Set(g_shellOpenHook, std::move(hook)); }
void SetMenuHook(MenuHook hook) { Set(g_menuHook, std::move(hook)); }

namespace {

// The buffer's first character holds the size the selection needs when it
// did not fit, as far as 16 bits can say; beyond that the buffer doubles.
DWORD LargerBuffer(const std::vector<wchar_t>& buffer) {
  // A 1040-character buffer holding 3000 in its first character gives 3000; a value of 1040 or
  // less gives 2080.
  const DWORD needed = buffer[0];
  const auto size = static_cast<DWORD>(buffer.size());
  return needed > size ? needed : size * 2;
}

std::vector<std::wstring> SplitSelection(const std::vector<wchar_t>& buffer) {
  // One path, or a folder followed by the names chosen in it.
  std::vector<std::wstring> parts;
  for (const wchar_t* p = buffer.data(); *p; p += lstrlenW(p) + 1) parts.emplace_back(p);
  if (parts.size() <= 1) return parts;
  std::wstring folder = parts[0];
  if (folder.back() != L'\\') folder += L'\\';
  std::vector<std::wstring> paths;
  for (std::size_t i = 1; i < parts.size(); ++i) paths.push_back(folder + parts[i]);
  return paths;
}

}  // namespace

std::vector<std::wstring> ShowOpenFileDialog(const OpenFileRequest& request) {
  if (auto hook = Get(g_openFileHook)) return hook(request);
  std::wstring filter = request.filter;
  // 'Name (*.x)|*.x||' becomes the NUL-separated, double-NUL-terminated list that OPENFILENAMEW
  // takes.
  for (wchar_t& c : filter) {
    if (c == L'|') c = L'\0';
  }
  DWORD chars =
      request.bufferChars ? request.bufferChars : (request.multiSelect ? 65536 : MAX_PATH * 4);
  for (;;) {
    // Zero-filled: the file-name field starts empty.
    std::vector<wchar_t> buffer(chars, L'\0');
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof(ofn);
    ofn.hwndOwner = request.owner;
    ofn.lpstrFilter = filter.c_str();
    ofn.lpstrFile = buffer.data();
    ofn.nMaxFile = chars;
    ofn.lpstrDefExt = request.defaultExtension.empty() ? nullptr : request.defaultExtension.c_str();
    ofn.Flags = request.flags | OFN_EXPLORER | (request.multiSelect ? OFN_ALLOWMULTISELECT : 0);
    // Lives for this pass only, so each reopened dialog is centred again.
    const CenterOwnedWindow centered(request.owner);
    if (GetOpenFileNameW(&ofn)) return SplitSelection(buffer);
    // Any other outcome, a cancel included, returns no paths.
    if (CommDlgExtendedError() != FNERR_BUFFERTOOSMALL) return {};
    // A selection that does not fit must not look like a cancel.
    chars = LargerBuffer(buffer);
    if (request.onTooLarge) request.onTooLarge();
  }
}

std::optional<std::wstring> BrowseForFolder(const FolderRequest& request) {
  if (auto hook = Get(g_folderHook)) return hook(request);
  IMalloc* allocator = nullptr;
  if (FAILED(SHGetMalloc(&allocator))) return std::nullopt;
  BROWSEINFOW info{};
  info.hwndOwner = request.owner;
  info.lpszTitle = request.title.c_str();
  info.ulFlags = request.flags;
  PIDLIST_ABSOLUTE item = nullptr;
  {
    // The centring hook is removed as soon as the browser closes.
    const CenterOwnedWindow centered(request.owner);
    item = SHBrowseForFolderW(&info);
  }
  if (!item) {
    allocator->Release();
    return std::nullopt;
  }
  wchar_t path[520] = {};
  const bool ok = SHGetPathFromIDListW(item, path) != FALSE;
  // The item goes back to the shell allocator whether or not it converted to a path.
  allocator->Free(item);
  allocator->Release();
  if (!ok) return std::nullopt;
  return std::wstring(path);
}

void ShellOpen(HWND owner, const std::wstring& target) {
  if (auto hook = Get(g_shellOpenHook)) return hook(owner, target);
  platform::ShellOpen(owner, target);
}

UINT TrackMenu(HWND owner, HMENU popup, POINT at) {
  if (auto hook = Get(g_menuHook)) return hook(popup);
  // With TPM_RETURNCMD the chosen command is returned, 0 when dismissed, and no WM_COMMAND is sent
  // for it.
  return static_cast<UINT>(
      TrackPopupMenu(popup, TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RETURNCMD | TPM_LEFTBUTTON, at.x,
                     at.y, 0, owner, nullptr));
}

}  // namespace ui
