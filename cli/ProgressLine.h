#pragma once
// One line on standard error that shows how far a scan has come, redrawn in
// place and erased when the scan ends. Does nothing when disabled.

#include <cstddef>
#include <string>
#include <utility>

namespace cli {

class ProgressLine {
 public:
  ProgressLine(bool enabled, std::string label);
  ~ProgressLine();
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  // Shows the label alone, for a scan that reports no progress.
  void ShowLabel();
  // Shows a bar at permille (0 to 1000); redraws only when the text changes.
  void Update(int permille);
  // Erases the line.
  void Clear();

 private:
  void Draw(const std::string& text);

  bool enabled_;
  std::string label_;
  std::string shown_;
  std::size_t shownWidth_ = 0;
};

}  // namespace cli
