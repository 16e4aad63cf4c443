#pragma once
// Command-line words and option parsing shared by every command.

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/Path.h"

namespace cli {

// The words after the command name, as the system gave them (UTF-16 on
// Windows), so that archive paths reach the engines unchanged.
using Args = std::vector<platform::PathString>;

// A command line the command cannot run; the message says what is wrong.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct OptionSpec {
  std::string name;  // without the leading "--"
  bool takesValue;
};

struct ParsedArgs {
  std::map<std::string, std::string> options;  // flags map to ""
  std::vector<platform::PathString> operands;

  bool Has(const std::string& name) const { return options.count(name) != 0; }
};

// Accepts "--name", "--name value" and "--name=value" for the given options,
// in any order among the operands; "--" ends the options and a lone "-" is an
// operand. A later occurrence of an option replaces an earlier one. Throws
// UsageError for an unknown option, a missing value or a value given to a flag.
ParsedArgs ParseArgs(const Args& args, const std::vector<OptionSpec>& known);

// Checks a value against the allowed ones; throws UsageError naming the option.
const std::string& RequireOneOf(const std::string& option, const std::string& value,
                                const std::vector<std::string>& allowed);

}  // namespace cli
