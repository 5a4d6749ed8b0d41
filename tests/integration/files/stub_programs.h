// Stand-ins for desktop programs (launchers, zenity, viewers): small shell scripts in a folder
// that a test puts first on PATH. Each records its name and arguments, one line per run, in a log.
#pragma once

#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace zelvo::test {

class StubPrograms {
 public:
  explicit StubPrograms(std::string dir) : dir_(std::move(dir)), log_(dir_ + "/calls.log") {}

  // A program that records its call and exits with `exit_code`, after printing `output`.
  void add(const std::string& name, int exit_code, const std::string& output = "") {
    const std::string path = dir_ + "/" + name;
    std::ofstream script(path);
    script << "#!/bin/sh\n"
           << "{ printf '%s' '" << name << "'; for a in \"$@\"; do printf ' [%s]' \"$a\"; done; "
           << "printf '\\n'; } >> '" << log_ << "'\n";
    if (!output.empty()) script << "printf '%s\\n' '" << output << "'\n";
    script << "exit " << exit_code << "\n";
    script.close();
    chmod(path.c_str(), 0755);
  }

  // The recorded calls, in order.
  std::vector<std::string> calls() const {
    std::ifstream in(log_);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  // Waits until at least `count` calls are recorded (for programs started without waiting).
  std::vector<std::string> wait_for_calls(size_t count) const {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    auto lines = calls();
    while (lines.size() < count && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      lines = calls();
    }
    return lines;
  }

  const std::string& dir() const { return dir_; }

 private:
  std::string dir_;
  std::string log_;
};

}  // namespace zelvo::test
