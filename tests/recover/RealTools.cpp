#include "RealTools.h"

#include <sys/wait.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace fs = std::filesystem;

namespace {

constexpr int kAttempts = 3;

// One run; false when the shell could not be started or waited for, which a
// loaded machine may cause (no process slot, an interrupted wait) and which
// says nothing about the command.
bool RunOnce(const std::string& commandLine, int& status, std::string& text) {
  text.clear();
  errno = 0;
  FILE* pipe = popen((commandLine + " 2>&1").c_str(), "r");
  if (!pipe) {
    text = std::string("popen failed: ") + std::strerror(errno);
    return false;
  }
  char buffer[4096];
  std::size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
  errno = 0;
  status = pclose(pipe);
  if (status == -1) {
    text += std::string("\npclose failed: ") + std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace

int RunCommand(const std::string& commandLine, std::string* output) {
  int status = -1;
  std::string text;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    if (RunOnce(commandLine, status, text)) break;
    status = -1;
  }
  if (status != -1 && WIFSIGNALED(status)) {
    text += "\nended by signal " + std::to_string(WTERMSIG(status));
  }
  if (output) *output = text;
  return status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool HaveTool(const std::string& name) {
  return RunCommand("command -v " + name + " >/dev/null") == 0;
}

std::string Quote(const fs::path& path) {
  std::string out = "'";
  for (char c : path.string()) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}
