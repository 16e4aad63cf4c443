#pragma once
// ziprepair run as a process by the command tests, with no input; the test
// program is built with ZIPREPAIR_EXE naming it.

#include <string>

#include "RealTools.h"

struct ZiprepairResult {
  int status;
  std::string output;  // standard output and standard error
};

inline ZiprepairResult Ziprepair(const std::string& arguments) {
  ZiprepairResult r;
  r.status = RunCommand(std::string(ZIPREPAIR_EXE) + " " + arguments + " </dev/null", &r.output);
  return r;
}
