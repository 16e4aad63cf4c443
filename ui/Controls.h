#pragma once
// Thin wrappers over template controls: each holds an HWND it does not own,
// bound by assignment from the dialog's control, and each method is one
// message to the control.

#include <windows.h>
// needs the declarations of windows.h before it
#include <commctrl.h>

#include <string>

#include "ui/Dpi.h"
#include "ui/Theme.h"

namespace ui {

class StaticCtrl {
 public:
  HWND m_hWnd = nullptr;
  void SetWindowText(const std::wstring& text) const { ::SetWindowTextW(m_hWnd, text.c_str()); }
  void ShowWindow(int command) const { ::ShowWindow(m_hWnd, command); }
};

class ProgressCtrl {
 public:
  HWND m_hWnd = nullptr;
  // Our dark look for the bar (honoured by the classic progress bar).
  void ApplyTheme() const {
    SendMessageW(m_hWnd, PBM_SETBARCOLOR, 0, theme::kProgressBar);
    SendMessageW(m_hWnd, PBM_SETBKCOLOR, 0, theme::kField);
  }
  void SetRange32(int lower, int upper) const {
    SendMessageW(m_hWnd, PBM_SETRANGE32, lower, upper);
  }
  int SetPos(int position) const {
    return static_cast<int>(SendMessageW(m_hWnd, PBM_SETPOS, position, 0));
  }
  int GetPos() const { return static_cast<int>(SendMessageW(m_hWnd, PBM_GETPOS, 0, 0)); }
  void ShowWindow(int command) const { ::ShowWindow(m_hWnd, command); }
};

class ListCtrl {
 public:
  HWND m_hWnd = nullptr;
  void ApplyTheme() const {
    SendMessageW(m_hWnd, LVM_SETBKCOLOR, 0, theme::kField);
    SendMessageW(m_hWnd, LVM_SETTEXTBKCOLOR, 0, theme::kField);
    SendMessageW(m_hWnd, LVM_SETTEXTCOLOR, 0, theme::kText);
  }
  // The width is given for 96 DPI and set at the screen's scale.
  int InsertColumn(int column, const std::wstring& heading, int format, int width) const {
    LVCOLUMNW info{};
    info.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
    info.fmt = format;
    info.cx = Scaled(width);
    info.pszText = const_cast<wchar_t*>(heading.c_str());
    info.iSubItem = column;
    return static_cast<int>(
        SendMessageW(m_hWnd, LVM_INSERTCOLUMNW, column, reinterpret_cast<LPARAM>(&info)));
  }
  // Widths in pixels at the screen's scale.
  int GetColumnWidth(int column) const {
    return static_cast<int>(SendMessageW(m_hWnd, LVM_GETCOLUMNWIDTH, column, 0));
  }
  void SetColumnWidth(int column, int pixels) const {
    SendMessageW(m_hWnd, LVM_SETCOLUMNWIDTH, column, MAKELPARAM(pixels, 0));
  }
  int GetStringWidth(const std::wstring& text) const {
    return static_cast<int>(
        SendMessageW(m_hWnd, LVM_GETSTRINGWIDTHW, 0, reinterpret_cast<LPARAM>(text.c_str())));
  }
  DWORD GetExtendedStyle() const {
    return static_cast<DWORD>(SendMessageW(m_hWnd, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0));
  }
  void SetExtendedStyle(DWORD style) const {
    SendMessageW(m_hWnd, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, style);
  }
  HIMAGELIST SetImageList(HIMAGELIST list, int kind) const {
    return reinterpret_cast<HIMAGELIST>(
        SendMessageW(m_hWnd, LVM_SETIMAGELIST, kind, reinterpret_cast<LPARAM>(list)));
  }
  int GetItemCount() const {
    return static_cast<int>(SendMessageW(m_hWnd, LVM_GETITEMCOUNT, 0, 0));
  }
  int InsertItem(int index, const std::wstring& text, int image) const {
    LVITEMW item{};
    item.mask = LVIF_TEXT | LVIF_IMAGE;
    item.iItem = index;
    item.pszText = const_cast<wchar_t*>(text.c_str());
    item.iImage = image;
    return static_cast<int>(
        SendMessageW(m_hWnd, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
  }
  bool SetItemText(int index, int column, const std::wstring& text) const {
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = const_cast<wchar_t*>(text.c_str());
    return SendMessageW(m_hWnd, LVM_SETITEMTEXTW, index, reinterpret_cast<LPARAM>(&item)) != 0;
  }
  bool EnsureVisible(int index, bool partialOk) const {
    return SendMessageW(m_hWnd, LVM_ENSUREVISIBLE, index, partialOk) != 0;
  }
  bool DeleteAllItems() const { return SendMessageW(m_hWnd, LVM_DELETEALLITEMS, 0, 0) != 0; }
};

}  // namespace ui
