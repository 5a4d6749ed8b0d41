// Running a program from a test: an argument vector (never a shell), text on its standard input,
// its output and exit status back.
#pragma once

#include <string>
#include <vector>

namespace zelvo::test {

struct CommandResult {
  int exit_code = -1;  // 128 + signal number when a signal ended it; -1 when it could not start
  std::string out;
  std::string err;
};

// Runs argv[0] (searched on PATH) with argv, INPUT on its standard input and the environment of
// this process plus ENV ("NAME=value", replacing a variable of the same name); waits for it to end.
CommandResult run_command(const std::vector<std::string>& argv, const std::string& input = "",
                          const std::vector<std::string>& env = {});

}  // namespace zelvo::test
