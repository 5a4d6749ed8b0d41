// The link-click rule of every page: external links leave for the desktop's handler, the rest is
// left to the page.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "e2e/host/app_driver.h"

namespace zelvo::test {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// A home whose desktop hands http, https and mailto URLs to a script that writes them down.
fs::path home_with_recording_handler() {
  // The process id keeps parallel runs apart. Ids are reused, so a folder left under the same name
  // is removed first.
  fs::path home = fs::temp_directory_path() / ("zelvo-host-links-" + std::to_string(getpid()));
  fs::remove_all(home);
  // These are the folders that home_env() hands out as XDG_DATA_HOME and XDG_CONFIG_HOME, so the
  // desktop's lookup finds the entries written here.
  fs::create_directories(home / "data" / "applications");
  fs::create_directories(home / "config");
  fs::path script = home / "record-url";
  // The script appends, so several clicks add up, one address per line. The temporary stream is
  // closed at the end of the statement, which leaves the file complete before it is used.
  std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << (home / "opened.txt").string()
                        << "'\n";
  // A file made by ofstream has no execute permission, and the desktop entry runs the script
  // directly.
  chmod(script.c_str(), 0755);
  // %u stands for a single address, which the script receives as its first argument.
  std::ofstream(home / "data" / "applications" / "zelvo-test-recorder.desktop")
      << "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" << script.string()
      << " %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;x-scheme-handler/mailto;\n";
  // Names the recorder as the default for the three schemes, so that no browser or mail program of
  // the machine is chosen.
  std::ofstream(home / "config" / "mimeapps.list")
      << "[Default Applications]\n"
         "x-scheme-handler/http=zelvo-test-recorder.desktop\n"
         "x-scheme-handler/https=zelvo-test-recorder.desktop\n"
         "x-scheme-handler/mailto=zelvo-test-recorder.desktop\n";
  return home;
}

// Gives an empty string while the file does not exist, so a caller can poll before the first
// address arrives.
std::string opened(const fs::path& home) {
  std::ifstream in(home / "opened.txt");
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST(LinkClick, ExternalLinksGoToTheDesktopAndTheRestStaysInThePage) {
  fs::path home = home_with_recording_handler();
  AppOptions options;
  // The handler must be in place before the program starts, hence a prepared home instead of the
  // default one. The driver does not delete it.
  options.home = home;
  AppUnderTest app(options);

  // Each row: the anchor's href and target, the click's init, and whether the host took it.
  json rows = app.eval("main", R"JS(
    const cases = [
      ['https://example.invalid/blank', '_blank', {}, true],
      ['mailto:someone@example.invalid', '_blank', {}, true],
      ['https://example.invalid/ctrl', '', {ctrlKey: true}, true],
      ['http://example.invalid/shift', '', {shiftKey: true}, true],
      ['https://example.invalid/plain', '', {}, false],
      ['https://example.invalid/alt', '_blank', {altKey: true}, false],
      ['https://example.invalid/middle', '_blank', {button: 1}, false],
      ['javascript:void(0)', '_blank', {}, false],
      ['ftp://example.invalid/f', '_blank', {}, false],
    ];
    const out = [];
    for (const [href, target, init, _] of cases) {
      const a = document.createElement('a');
      a.href = href;
      if (target) a.target = target;
      const inner = document.createElement('span');
      a.appendChild(inner);
      document.body.appendChild(a);
      // The host's listener runs first; then the test notes its decision and keeps the page
      // where it is whatever the host left alone.
      let takenByHost = false;
      window.addEventListener('click', (e) => {
        takenByHost = e.defaultPrevented;
        e.preventDefault();
      }, {once: true});
      const ev = new MouseEvent('click', Object.assign({bubbles: true, cancelable: true,
                                                        composed: true}, init));
      inner.dispatchEvent(ev);
      out.push([href, takenByHost]);
      a.remove();
    }
    return out;
  )JS");
  // The host takes a click when the scheme is http, https or mailto and the link would open
  // elsewhere, through target "_blank" or with Ctrl or Shift held. A plain click, Alt, the middle
  // button and other schemes stay with the page. The clicks land on a span inside the link, so the
  // host has to look upwards for the anchor. The fourth column of the script's table is not read;
  // this list decides.
  json expected = json::array({{"https://example.invalid/blank", true},
                               {"mailto:someone@example.invalid", true},
                               {"https://example.invalid/ctrl", true},
                               {"http://example.invalid/shift", true},
                               {"https://example.invalid/plain", false},
                               {"https://example.invalid/alt", false},
                               {"https://example.invalid/middle", false},
                               {"javascript:void(0)", false},
                               {"ftp://example.invalid/f", false}});
  EXPECT_EQ(rows, expected);

  // The four lines come to 30 + 31 + 29 + 29 = 119 bytes. The handler runs apart from the page, so
  // the text may still be incomplete when the script returns.
  std::string want =
      "https://example.invalid/blank\nmailto:someone@example.invalid\n"
      "https://example.invalid/ctrl\nhttp://example.invalid/shift\n";
  // Waits up to 100 times 50 ms, about five seconds, and stops as soon as enough bytes are there.
  for (int i = 0; i < 100 && opened(home).size() < want.size(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  std::string got = opened(home);
  // The order is left open, since each address is handled by a process of its own. The newline in
  // the search makes sure the address ends there.
  for (const char* url : {"https://example.invalid/blank", "mailto:someone@example.invalid",
                          "https://example.invalid/ctrl", "http://example.invalid/shift"})
    EXPECT_NE(got.find(std::string(url) + "\n"), std::string::npos) << got;
  // With the four addresses found, an equal length leaves no room for a duplicate or for one of
  // the links that should have stayed.
  EXPECT_EQ(got.size(), want.size()) << got;
  // The page itself must not have moved to any of the links.
  EXPECT_EQ(app.eval("main", "return location.href"), "ostrane://localhost/index.html");
  fs::remove_all(home);
}

}  // namespace
}  // namespace zelvo::test
