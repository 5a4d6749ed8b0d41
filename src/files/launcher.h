// Handing URLs and files to the desktop's applications. Programs are started with an argument
// vector, never through a shell, and a target is never passed in a form that a launcher could
// take for an option.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/expected.h"

namespace zelvo::files {

struct LaunchCommand {
  std::string program;
  std::vector<std::string> args;
};

// The launchers tried for a target, in order: wslview (under WSL only, with an absolute path made
// relative to `current_dir`), xdg-open, gio open, gnome-open, kde-open.
std::vector<LaunchCommand> launcher_chain(std::string_view target, bool under_wsl,
                                          std::string_view current_dir);

// Whether the kernel texts name Microsoft's WSL (any letter case) outside a container. The first
// text is /proc/sys/kernel/osrelease (its last character dropped), the second /proc/version.
bool wsl_from_kernel_texts(std::optional<std::string> osrelease, std::optional<std::string> version,
                           bool in_container);

// Worked out once per process from /proc and the container markers.
bool running_under_wsl();

// The program and its arguments, each in double quotes, separated by blanks.
std::string describe_command(const LaunchCommand& command);

// Runs the launchers in order, each with its standard streams on /dev/null, until one starts:
// that one decides ("open failed: Launcher <command> failed with <status>" when it exits with
// failure). When none can be started: "open failed: <error of the last attempt>".
Status open_with_default_app(const std::string& target);

// Starts `program` (searched on PATH unless it holds a "/") with the file as its only argument,
// inheriting the standard streams and the environment; does not wait for it.
Status start_program_on(const std::string& program, const std::string& file);

}  // namespace zelvo::files
