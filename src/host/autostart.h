// The login-time start entry: a desktop entry in the user's autostart folder.
#pragma once

#include <filesystem>
#include <string>

#include "base/expected.h"

namespace zelvo::host {

class Autostart {
 public:
  // `app_name` names the entry file; `program` is the executable started at login.
  Autostart(std::string app_name, std::string program);

  std::filesystem::path entry_path() const;
  Result<bool> is_enabled() const;
  Status enable() const;
  Status disable() const;

 private:
  std::string app_name_;
  std::string program_;
};

// The running program's own path.
std::string current_program_path();

}  // namespace zelvo::host
