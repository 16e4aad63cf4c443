// ziprepair: the command-line front end over the scan engines. The first word
// names the command; each command parses the rest itself.

#include <cstring>
#include <exception>
#include <string>

#include "cli/Arguments.h"
#include "cli/Console.h"
#include "cli/ExitStatus.h"
#include "cli/ListCommand.h"
#include "cli/RecoverCommand.h"
#include "cli/Utf8.h"
#include "res/Version.h"

namespace {

struct Command {
  const char* name;
  int (*run)(const cli::Args& args);
  const char* usage;
  const char* summary;
};

const Command kCommands[] = {
    {"list", cli::RunListCommand, cli::kListUsage, "list the entries found in each archive"},
    {"repair", cli::RunRepairCommand, cli::kRepairUsage, "write a repaired copy of each archive"},
    {"extract", cli::RunExtractCommand, cli::kExtractUsage, "extract the entries found, verified"},
};

std::string GeneralUsage() {
  std::string text = "usage: ziprepair COMMAND [OPTIONS] ARCHIVE...\n\ncommands:\n";
  for (const Command& command : kCommands) {
    const std::size_t length = std::strlen(command.name);
    text += "  " + std::string(command.name) + std::string(length < 10 ? 10 - length : 1, ' ') +
            command.summary + "\n";
  }
  return text +
         "\n'ziprepair COMMAND --help' describes a command; 'ziprepair --version' prints the "
         "version.\n";
}

int Run(const cli::Args& words) {
  cli::PrepareConsoleOutput();
  const std::string name = words.empty() ? "" : cli::PathToUtf8(words[0]);
  if (name == "--help" || name == "-h" || name == "help") {
    cli::WriteOut(GeneralUsage());
    return cli::kExitOk;
  }
  if (name == "--version") {
    cli::WriteOut("ziprepair " QZR_VERSION_TEXT "\n");
    return cli::kExitOk;
  }
  for (const Command& command : kCommands) {
    if (name != command.name) {
      continue;
    }
    try {
      return command.run(cli::Args(words.begin() + 1, words.end()));
    } catch (const cli::UsageError& error) {
      cli::WriteErr("ziprepair " + name + ": " + error.what() + "\n\n" + command.usage);
      return cli::kExitUsage;
    } catch (const std::exception& error) {
      cli::WriteErr("ziprepair " + name + ": " + error.what() + "\n");
      return cli::kExitFailure;
    }
  }
  cli::WriteErr(
      (name.empty() ? std::string("no command given") : "unknown command '" + name + "'") + "\n\n" +
      GeneralUsage());
  return cli::kExitUsage;
}

}  // namespace

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) { return Run(cli::Args(argv + 1, argv + argc)); }
#else
int main(int argc, char** argv) { return Run(cli::Args(argv + 1, argv + argc)); }
#endif
