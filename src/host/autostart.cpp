/*
 * Turns starting at login on and off by writing or removing a desktop entry. The file's existence
 * is the whole state: nothing is cached, and its content is not read back when asked whether it is
 * enabled.
 */
#include "host/autostart.h"

#include <fmt/format.h>
#include <glib.h>

#include <fstream>

namespace zelvo::host {

namespace {

// The Exec value of a desktop entry: the path quoted when it holds a reserved character.
std::string exec_value(const std::string& program) {
  if (program.find_first_of(" \t\n\"'\\><~|&;$*?#()`") == std::string::npos) return program;
  std::string out = "\"";
  for (char c : program) {
    // Inside the quotes these four characters need a backslash: /opt/a $b becomes "/opt/a \$b".
    if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

}  // namespace

Autostart::Autostart(std::string app_name, std::string program)
    : app_name_(std::move(app_name)), program_(std::move(program)) {}

std::filesystem::path Autostart::entry_path() const {
  return std::filesystem::path(g_get_user_config_dir()) / "autostart" / (app_name_ + ".desktop");
}

Result<bool> Autostart::is_enabled() const {
  std::error_code ec;
  // An absent file is a plain false; the error code is set only when the lookup itself fails.
  bool exists = std::filesystem::exists(entry_path(), ec);
  if (ec) return err(ec.message());
  return exists;
}

Status Autostart::enable() const {
  std::error_code ec;
  std::filesystem::create_directories(entry_path().parent_path(), ec);
  if (ec) return err(ec.message());
  std::ofstream out(entry_path(), std::ios::trunc);
  out << fmt::format(
      "[Desktop Entry]\nType=Application\nVersion=1.0\nName={0}\nComment={0}startup script\n"
      "Exec={1} \nStartupNotify=false\nTerminal=false\n",
      app_name_, exec_value(program_));
  // The text may still sit in the stream's buffer, so closing first lets a failed flush show up in
  // the test below.
  out.close();
  if (!out) return err(fmt::format("cannot write {}", entry_path().string()));
  return {};
}

Status Autostart::disable() const {
  std::error_code ec;
  // Removing an entry that is not there sets no error, so disabling twice succeeds.
  std::filesystem::remove(entry_path(), ec);
  if (ec) return err(ec.message());
  return {};
}

std::string current_program_path() {
  std::error_code ec;
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : p.string();
}

}  // namespace zelvo::host
