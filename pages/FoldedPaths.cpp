#include "pages/FoldedPaths.h"

std::wstring FoldAsciiCase(std::wstring text) {
  for (wchar_t& c : text) {
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
  }
  return text;
}

bool FoldedPaths::Contains(const std::wstring& path) const {
  const std::wstring key = FoldAsciiCase(path);
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_counts.count(key) != 0;
}

void FoldedPaths::Add(const std::wstring& path) {
  std::wstring key = FoldAsciiCase(path);
  std::lock_guard<std::mutex> lock(m_mutex);
  ++m_counts[std::move(key)];
}

void FoldedPaths::Remove(const std::wstring& path) {
  const std::wstring key = FoldAsciiCase(path);
  std::lock_guard<std::mutex> lock(m_mutex);
  const auto it = m_counts.find(key);
  if (it == m_counts.end()) return;
  if (--it->second == 0) m_counts.erase(it);
}

void FoldedPaths::Clear() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_counts.clear();
}

std::size_t FoldedPaths::Size() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  std::size_t rows = 0;
  for (const auto& entry : m_counts) rows += entry.second;
  return rows;
}
