#pragma once
// The real ZIP tools and programs, run as processes (POSIX hosts).

#include <filesystem>
#include <string>

// Runs a shell command line; returns its exit status and, when asked, its
// output with standard error.
int RunCommand(const std::string& commandLine, std::string* output = nullptr);
bool HaveTool(const std::string& name);
std::string Quote(const std::filesystem::path& path);
