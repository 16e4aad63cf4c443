#include "cli/ProgressLine.h"

#include <algorithm>
#include <cstdio>

#include "cli/Console.h"
#include "cli/Utf8.h"

namespace cli {
namespace {

constexpr int kBarCells = 30;

}  // namespace

ProgressLine::ProgressLine(bool enabled, std::string label)
    : enabled_(enabled), label_(std::move(label)) {}

ProgressLine::~ProgressLine() { Clear(); }

void ProgressLine::ShowLabel() { Draw(label_ + " ..."); }

void ProgressLine::Update(int permille) {
  permille = std::clamp(permille, 0, 1000);
  const int filled = permille * kBarCells / 1000;
  char percent[16];
  std::snprintf(percent, sizeof percent, "%3d%%", permille / 10);
  Draw(label_ + " [" + std::string(filled, '#') + std::string(kBarCells - filled, ' ') + "] " +
       percent);
}

void ProgressLine::Clear() {
  if (!enabled_ || shownWidth_ == 0) {
    return;
  }
  WriteErr("\r" + std::string(shownWidth_, ' ') + "\r");
  shown_.clear();
  shownWidth_ = 0;
}

void ProgressLine::Draw(const std::string& text) {
  if (!enabled_ || text == shown_) {
    return;
  }
  const std::size_t width = CodePointCount(text);
  std::string line = "\r" + text;
  if (width < shownWidth_) {
    line += std::string(shownWidth_ - width, ' ');
  }
  WriteErr(line);
  shown_ = text;
  shownWidth_ = std::max(width, shownWidth_);
}

}  // namespace cli
