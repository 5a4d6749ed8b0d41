// The rules of opening, viewing and downloading: the launcher chain, WSL detection, which URLs
// may be opened, view file names, the proxy's method mapping and the download folder.
#include <gtest/gtest.h>

#include "commands/files_commands.h"
#include "commands/proxy_commands.h"
#include "files/launcher.h"
#include "files/save_dialog.h"
#include "files/view.h"

namespace zelvo::files {
namespace {

// Turns a chain into its printed commands, so a single vector comparison covers the launchers,
// their order, their arguments and the quoting.
std::vector<std::string> described(const std::vector<files::LaunchCommand>& chain) {
  std::vector<std::string> out;
  for (const auto& c : chain) out.push_back(files::describe_command(c));
  return out;
}

TEST(LauncherChain, OrderAndArguments) {
  // Outside WSL there are four launchers, tried from xdg-open to kde-open. The URL stays one
  // argument with its ? and = untouched, and gio is the one that needs the extra word "open"
  // before the target.
  EXPECT_EQ(described(files::launcher_chain("https://example.org/a?b=c", false, "/home/u")),
            (std::vector<std::string>{
                R"("xdg-open" "https://example.org/a?b=c")",
                R"("gio" "open" "https://example.org/a?b=c")",
                R"("gnome-open" "https://example.org/a?b=c")",
                R"("kde-open" "https://example.org/a?b=c")",
            }));
  // Under WSL wslview comes first, with an absolute path made relative to the current folder.
  EXPECT_EQ(described(files::launcher_chain("/tmp/zelvo/ViewFiles/a.pdf", true, "/home/u")),
            (std::vector<std::string>{
                R"("wslview" "../../tmp/zelvo/ViewFiles/a.pdf")",
                R"("xdg-open" "/tmp/zelvo/ViewFiles/a.pdf")",
                R"("gio" "open" "/tmp/zelvo/ViewFiles/a.pdf")",
                R"("gnome-open" "/tmp/zelvo/ViewFiles/a.pdf")",
                R"("kde-open" "/tmp/zelvo/ViewFiles/a.pdf")",
            }));
  // Under WSL only a path is made relative: "mailto:a@b" does not start with a slash and reaches
  // wslview as it stands. Index 0 is wslview because it leads the chain there.
  EXPECT_EQ(files::describe_command(files::launcher_chain("mailto:a@b", true, "/")[0]),
            R"("wslview" "mailto:a@b")");
  // A target is never passed so that it reads as an option.
  EXPECT_EQ(files::describe_command(files::launcher_chain("/v/-rf", true, "/v")[0]),
            R"("wslview" "./-rf")");
  // The same guard holds without WSL, where index 1 is gio. "--help" gains "./" and so reads as a
  // file name, just as "/v/-rf" seen from "/v" shrinks to "-rf" and is then passed as "./-rf".
  EXPECT_EQ(files::describe_command(files::launcher_chain("--help", false, "/")[1]),
            R"("gio" "open" "./--help")");
  // Quotes and backslashes inside a word are escaped, both in the program name and in the
  // arguments, so the printed words keep clear borders.
  EXPECT_EQ(files::describe_command({"a\"b", {"c\\d"}}), R"("a\"b" "c\\d")");
}

TEST(RunningUnderWsl, KernelTextsAndContainers) {
  struct Case {
    std::optional<std::string> osrelease, version;
    bool container, wsl;
  };
  // Either text may name Microsoft, in any letter case, and a release without it does not settle
  // the matter: in the third row the version text still gives true. A container outweighs both, as
  // the fifth row repeats the first with only that flag changed and expects false. Two absent
  // texts mean no WSL.
  const Case cases[] = {
      {"5.15.90.1-microsoft-standard-WSL2\n", std::nullopt, false, true},
      {"4.4.0-19041-Microsoft\n", std::nullopt, false, true},
      {"6.1.0-13-amd64\n", "Linux version 6.1.0 (Microsoft build)", false, true},
      {std::nullopt, "Linux version 5.10 MICROSOFT", false, true},
      {"5.15.90.1-microsoft-standard-WSL2\n", std::nullopt, true, false},
      {"6.1.0-13-amd64\n", "Linux version 6.1.0-13-amd64 (debian-kernel)", false, false},
      {std::nullopt, std::nullopt, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(files::wsl_from_kernel_texts(c.osrelease, c.version, c.container), c.wsl)
        << c.osrelease.value_or("-") << " / " << c.version.value_or("-");
  }
}

TEST(OpenableUrl, OnlyWebMailAndPhoneSchemes) {
  // The scheme is compared without regard to case, so "HTTPS" and "Tel" pass.
  for (const char* ok : {"http://example.org", "HTTPS://example.org/x", "mailto:a@example.org",
                         "tel:+123456", "Tel:123"}) {
    EXPECT_TRUE(commands::check_openable_url(ok).ok()) << ok;
  }
  // The scheme has to match as a whole and from the first character: "httpx" is refused although
  // it begins with "http", and a leading space is not trimmed away. Bare paths and option-like
  // words have no scheme at all.
  for (const char* refused : {"file:///etc/passwd", "javascript:alert(1)", "ftp://x", "-x",
                              "/etc/passwd", "", "smb://host/share", "httpx://a", " http://a"}) {
    auto status = commands::check_openable_url(refused);
    ASSERT_FALSE(status.ok()) << refused;
    // The message is the same for each refused input and does not repeat the URL.
    EXPECT_EQ(status.error(), "open failed: only http, https, mailto and tel URLs are opened");
  }
  EXPECT_FALSE(commands::check_openable_url(std::string("http://a\0b", 10)).ok());
}

TEST(ViewFileName, OnlyTheLastComponent) {
  struct Case {
    std::string filename;
    std::optional<std::string> name;
  };
  // The name is what remains after the last folder, with a trailing slash ignored, so "dir/sub/"
  // gives "sub". The check for "." and ".." applies to that remainder: "../../notes.txt" is
  // accepted as "notes.txt", while "dir/.." is refused. The explicit length 3 keeps the NUL inside
  // the last input.
  const Case cases[] = {
      {"report.pdf", "report.pdf"},
      {"../../notes.txt", "notes.txt"},
      {"/tmp/report.pdf", "report.pdf"},
      {"dir/sub/", "sub"},
      {"a b.txt", "a b.txt"},
      {"..", std::nullopt},
      {".", std::nullopt},
      {"", std::nullopt},
      {"/", std::nullopt},
      {"dir/..", std::nullopt},
      {std::string("a\0b", 3), std::nullopt},
  };
  for (const auto& c : cases) {
    auto name = files::view_file_name(c.filename);
    if (c.name) {
      ASSERT_TRUE(name.ok()) << c.filename;
      EXPECT_EQ(*name, *c.name);
    } else {
      EXPECT_FALSE(name.ok()) << c.filename;
    }
  }
}

TEST(ProxyMethod, UpperCasedThenPutPostDeleteOrGet) {
  // A method outside POST, PUT and DELETE falls back to GET instead of failing, and that includes
  // PATCH, HEAD and the empty string. Nothing is trimmed, so "post " with its space is unknown and
  // becomes GET.
  const std::pair<const char*, const char*> cases[] = {
      {"post", "POST"},    {"Delete", "DELETE"},    {"put", "PUT"}, {"PATCH", "GET"},
      {"PROPFIND", "GET"}, {"HEAD", "GET"},         {"", "GET"},    {"get", "GET"},
      {"post ", "GET"},    {"po\xC5\xBFt", "POST"},  // the long s upper-cases to S
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(commands::proxy_method(in), out) << in;
}

TEST(UserDirs, DownloadFolderFromUserDirsText) {
  const std::string text =
      "# comment\n"
      "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
      "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n";
  // $HOME is replaced by the third argument and the quotes are removed; the comment line and the
  // desktop entry are passed over.
  EXPECT_EQ(files::user_dir_from_text(text, "XDG_DOWNLOAD_DIR", "/home/u"), "/home/u/Downloads");
  // An absolute path is taken as written, so the home folder "/h" plays no part.
  EXPECT_EQ(files::user_dir_from_text("XDG_DOWNLOAD_DIR=\"/data/dl\"\n", "XDG_DOWNLOAD_DIR", "/h"),
            "/data/dl");
  EXPECT_EQ(files::user_dir_from_text("XDG_DESKTOP_DIR=\"$HOME/D\"\n", "XDG_DOWNLOAD_DIR", "/h"),
            std::nullopt);
  // A value that starts neither with $HOME nor with a slash gives no folder, rather than one
  // relative to wherever the program runs.
  EXPECT_EQ(files::user_dir_from_text("XDG_DOWNLOAD_DIR=\"relative\"\n", "XDG_DOWNLOAD_DIR", "/h"),
            std::nullopt);
  // The variable name must match in full; XDG_DOWNLOAD_DIRS merely begins with the wanted name.
  EXPECT_EQ(files::user_dir_from_text("XDG_DOWNLOAD_DIRS=\"/x\"\n", "XDG_DOWNLOAD_DIR", "/h"),
            std::nullopt);
  EXPECT_EQ(files::user_dir_from_text("", "XDG_DOWNLOAD_DIR", "/h"), std::nullopt);
}

}  // namespace
}  // namespace zelvo::files
