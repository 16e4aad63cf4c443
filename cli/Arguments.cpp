#include "cli/Arguments.h"

#include <algorithm>

#include "cli/Utf8.h"

namespace cli {

ParsedArgs ParseArgs(const Args& args, const std::vector<OptionSpec>& known) {
  ParsedArgs parsed;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string word = PathToUtf8(args[i]);
    if (optionsEnded || word.size() < 2 || word[0] != '-') {
      parsed.operands.push_back(args[i]);
      continue;
    }
    if (word == "--") {
      optionsEnded = true;
      continue;
    }
    if (word.compare(0, 2, "--") != 0) {
      throw UsageError("unknown option " + word);
    }
    const std::size_t equals = word.find('=');
    const std::string name =
        word.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
    const auto match = std::find_if(known.begin(), known.end(),
                                    [&](const OptionSpec& s) { return s.name == name; });
    if (match == known.end()) {
      throw UsageError("unknown option --" + name);
    }
    if (!match->takesValue) {
      if (equals != std::string::npos) {
        throw UsageError("option --" + name + " takes no value");
      }
      parsed.options[name] = "";
    } else if (equals != std::string::npos) {
      parsed.options[name] = word.substr(equals + 1);
    } else if (i + 1 < args.size()) {
      parsed.options[name] = PathToUtf8(args[++i]);
    } else {
      throw UsageError("option --" + name + " needs a value");
    }
  }
  return parsed;
}

const std::string& RequireOneOf(const std::string& option, const std::string& value,
                                const std::vector<std::string>& allowed) {
  if (std::find(allowed.begin(), allowed.end(), value) == allowed.end()) {
    std::string choices;
    for (const std::string& a : allowed) {
      choices += (choices.empty() ? "" : ", ") + a;
    }
    throw UsageError("--" + option + " must be one of " + choices + ", not '" + value + "'");
  }
  return value;
}

}  // namespace cli
