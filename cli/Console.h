#pragma once
// Standard output and error as UTF-8 byte streams.

#include <string_view>

namespace cli {

// Puts both streams into a state where UTF-8 bytes pass unchanged (binary
// mode and the UTF-8 console code page on Windows).
void PrepareConsoleOutput();

// True when standard error is an interactive terminal (progress is shown then).
bool StderrIsTerminal();

void WriteOut(std::string_view text);
void WriteErr(std::string_view text);

}  // namespace cli
