// A standard IMAP account in the program's page (its test build, driven through its control
// channel), against the bare work under it:
//
//   imap_page_bench <program> [list_messages] [move_messages]     (100000 and 1000 unless given)
//
// - imap_list_100k_ms: from a click on a Dovecot mailbox of <list_messages> messages in the folder
//   tree to its first rows painted (the first task after the frame that shows them), median of a
//   few rounds; imap_list_bridge_ms: the same `imap_list_messages` call made from the page through
//   the bridge, its result only parsed; imap_list_ratio: the first over the second.
// - cross_move_msgs_per_s: <move_messages> messages of a groupware server folder moved to a
//   Dovecot mailbox through the move dialog, from the click on "Move" to the progress showing all
//   of them done; raw_append_msgs_per_s: the same messages, as Dovecot stored them, appended by a
//   bare loop over one IMAPS connection; cross_move_ratio: the second over the first.
//
// Dovecot is the shared peer with a user of the bench's own, its big mailbox written straight into
// the Maildir and indexed before anything is measured; the groupware server is an instance of its
// own. The first listing of each side warms Dovecot and the program's IMAP session and is not
// measured.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "e2e/host/app_driver.h"
#include "mail/imap/pool_connect.h"
#include "support/command.h"
#include "support/dovecot_env.h"
#include "support/own_peer.h"
#include "support/peers.h"

using nlohmann::json;
using std::chrono::milliseconds;
using zelvo::test::AppOptions;
using zelvo::test::AppUnderTest;
using zelvo::test::peer_value;
namespace fs = std::filesystem;

namespace {

constexpr milliseconds kWait{120000};
// The cross move is what is measured: on a busy machine 1,000 messages may take many minutes.
constexpr milliseconds kMoveWait{1800000};
constexpr int kRounds = 3;

// Thrown by fail(): main catches it, so that the program under test is closed on the way out.
struct BenchFailure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

[[noreturn]] void fail(const std::string& what) {
  throw BenchFailure(what);
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

std::string big_message(int n) {
  return "From: Sender " + std::to_string(n % 97) + " <sender" + std::to_string(n % 97) +
         "@example.org>\nTo: bench@example.org\nSubject: Big message " + std::to_string(n) +
         "\nDate: Mon, 05 Jan 2026 10:00:00 +0000\nMessage-ID: <big-" + std::to_string(n) +
         "@example.org>\n\nBody of message " + std::to_string(n) + "\n";
}

// Writes MESSAGES into the user's mailbox "Big" straight into its Maildir, owned by the mail
// owner, and lets Dovecot index it.
void seed_big_mailbox(const std::string& user, int messages) {
  const std::string owner = peer_value("dovecot", "MAIL_OWNER");
  const auto uid = static_cast<uid_t>(std::stoul(owner.substr(0, owner.find(':'))));
  const auto gid = static_cast<gid_t>(std::stoul(owner.substr(owner.find(':') + 1)));
  const fs::path home = fs::path(peer_value("dovecot", "MAIL_ROOT")) / user;
  const fs::path big = home / "Maildir" / ".Big";
  for (const fs::path& dir :
       {home, home / "Maildir", home / "Maildir" / "cur", home / "Maildir" / "new",
        home / "Maildir" / "tmp", big, big / "cur", big / "new", big / "tmp"}) {
    fs::create_directories(dir);
    if (::chown(dir.c_str(), uid, gid) != 0) fail("cannot chown " + dir.string());
  }
  for (int n = 1; n <= messages; ++n) {
    const fs::path file = big / "cur" / ("1500000000.M" + std::to_string(n) + ".bench:2,S");
    std::ofstream(file, std::ios::binary) << big_message(n);
    if (::chown(file.c_str(), uid, gid) != 0) fail("cannot chown " + file.string());
  }
  zelvo::test::CommandResult r =
      zelvo::test::run_command({"doveadm", "-c", peer_value("dovecot", "CONF"), "mailbox", "status",
                                "-u", user, "messages", "Big"});
  if (r.exit_code != 0 || r.out.find(std::to_string(messages)) == std::string::npos) {
    fail("Dovecot did not index the big mailbox: " + r.out + r.err);
  }
}

// The messages of the user's mailbox as Dovecot stored them, with CR LF line ends.
std::vector<std::string> stored_messages(const std::string& user, const std::string& mailbox) {
  const fs::path dir =
      fs::path(peer_value("dovecot", "MAIL_ROOT")) / user / "Maildir" / ("." + mailbox);
  std::vector<std::string> out;
  for (const char* sub : {"cur", "new"}) {
    if (!fs::exists(dir / sub)) continue;
    for (const auto& entry : fs::directory_iterator(dir / sub)) {
      std::ifstream in(entry.path(), std::ios::binary);
      std::stringstream ss;
      ss << in.rdbuf();
      std::string text;
      for (char c : ss.str()) {
        if (c == '\n' && (text.empty() || text.back() != '\r')) text += '\r';
        text += c;
      }
      out.push_back(std::move(text));
    }
  }
  return out;
}

void control(zelvo::test::OwnPeer& server, const std::string& path, const json& body) {
  zelvo::test::CommandResult r =
      zelvo::test::run_command({"curl", "-sf", "-X", "POST", "-H", "Content-Type: application/json",
                                "--data-binary", "@-", server.value("CONTROL_URL") + path},
                               body.dump());
  if (r.exit_code != 0) fail("control " + path + " failed: " + r.err);
}

// In a page: window.__painted holds the page clock at the first task after the frame that shows
// a row whose subject starts with `prefix`, once it did.
std::string watch_rows(const std::string& prefix) {
  return "window.__painted = 0; const prefix = " + json(prefix).dump() + R"JS(;
    const shown = () => [...document.querySelectorAll('.mail-list .mail-row-subject')]
      .some((e) => e.textContent.startsWith(prefix));
    const observer = new MutationObserver(() => {
      if (!shown()) return;
      observer.disconnect();
      requestAnimationFrame(() => {
        const channel = new MessageChannel();
        channel.port1.onmessage = () => { window.__painted = performance.now(); };
        channel.port2.postMessage(0);
      });
    });
    observer.observe(document.body, { childList: true, subtree: true, characterData: true });
  )JS";
}

class Bench {
 public:
  Bench(AppUnderTest& app, std::string account) : app_(app), account_(std::move(account)) {}

  void click(const std::string& selector) {
    json r = app_.eval("main", "const e = document.querySelector(" + json(selector).dump() +
                                   "); if (!e) return false; e.click(); return true;");
    if (r != true) fail("nothing to click at " + selector);
  }

  void wait_true(const std::string& body, const std::string& what, milliseconds limit = kWait) {
    if (!app_.wait_true("main", body, limit)) fail("waited in vain for " + what);
  }

  void wait_for(const std::string& selector) {
    wait_true("return !!document.querySelector(" + json(selector).dump() + ")", selector);
  }

  // The bridge's call of the big listing, in milliseconds of the page's clock.
  double bridge_listing(int expected) {
    json r = app_.eval(
        "main",
        "const t = performance.now();"
        "const list = await window.__OSTRANE_INTERNALS__.invoke("
        "'imap_list_messages', " +
            json({{"accountId", account_}, {"mailbox", "Big"}, {"limit", 999999}}).dump() +
            "); return [performance.now() - t, list.length];");
    if (r[1] != expected) fail("the bridge listed " + r[1].dump() + " messages");
    return r[0].get<double>();
  }

  // From the click on the big mailbox in the tree to its first rows painted; back to the empty
  // INBOX afterwards.
  double page_listing() {
    json t = app_.eval("main", watch_rows("Big message ") +
                                   "const t = performance.now(); document.querySelector("
                                   "'.imap-folders .mail-folder[data-path=\"Big\"]').click();"
                                   "return t;");
    wait_true("return window.__painted > 0", "the big mailbox's rows");
    const double painted = app_.eval("main", "return window.__painted").get<double>();
    click(".imap-folders .mail-folder[data-path=\"INBOX\"]");
    wait_true(
        "return document.querySelector('.mail-list-title')?.textContent.endsWith('— INBOX') && "
        "!document.querySelector('.mail-list .mail-row')",
        "the empty INBOX");
    return painted - t.get<double>();
  }

 private:
  AppUnderTest& app_;
  std::string account_;
};

int run(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: imap_page_bench <program> [list_messages] [move_messages]\n");
    return 2;
  }
  const int list_count = argc > 2 ? std::max(1, std::atoi(argv[2])) : 100000;
  const int move_count = argc > 3 ? std::max(1, std::atoi(argv[3])) : 1000;
  zelvo::test::trust_dovecot_ca();
  const std::string user = zelvo::test::own_user("imap-page-bench");
  seed_big_mailbox(user, list_count);

  zelvo::test::OwnPeer server("vexmo", "imap-page-bench");
  if (!server.start()) fail("the groupware test server did not start");
  const std::string server_user = server.value("USER");
  control(
      server, "/control/mail/seed",
      {{"user", server_user}, {"mailbox", "Junk"}, {"count", move_count}, {"subject", "Moving"}});

  const fs::path home =
      fs::temp_directory_path() / ("zelvo-imap-page-bench-" + std::to_string(::getpid()));
  fs::remove_all(home);
  AppOptions options;
  options.program = argv[1];
  options.home = home;
  options.env = {{"DBUS_SESSION_BUS_ADDRESS", peer_value("keyring", "DBUS_SESSION_BUS_ADDRESS")},
                 {"SSL_CERT_FILE", peer_value("dovecot", "CA_FILE")}};
  double list_page = 0, list_bridge = 0, cross_rate = 0, raw_rate = 0;
  {
    AppUnderTest app(options);
    const json config = {
        {"name", "Bench"},          {"email", user + "@example.org"},
        {"imap_host", "127.0.0.1"}, {"imap_port", zelvo::test::dovecot_port()},
        {"username", user},         {"password", peer_value("dovecot", "ANY_USER_PASS")}};
    json added = app.invoke("main", "imap_add_account", {{"config", config}});
    if (added["ok"] != true) fail("imap_add_account: " + added.dump());
    const std::string account = added["value"].value("id", "");
    json made =
        app.invoke("main", "imap_create_mailbox", {{"accountId", account}, {"path", "Moved"}});
    if (made["ok"] != true) fail("imap_create_mailbox: " + made.dump());
    made = app.invoke("main", "imap_create_mailbox", {{"accountId", account}, {"path", "Raw"}});
    if (made["ok"] != true) fail("imap_create_mailbox: " + made.dump());

    Bench bench(app, account);
    bench.wait_for(".login-form");
    const json fields = {{"server", server.value("HTTP_URL")},
                         {"username", server_user},
                         {"password", server.value("PASS")}};
    app.eval("main", "const fields = " + fields.dump() + R"JS(;
      for (const [name, value] of Object.entries(fields)) {
        const input = document.querySelector(`.login-form input[name="${name}"]`);
        input.value = value;
        input.dispatchEvent(new Event('input', { bubbles: true }));
      }
      await new Promise(requestAnimationFrame);
      document.querySelector('.login-submit').click();
      return null;)JS");
    bench.wait_for("[data-account=\"" + account + "\"]");

    // The big listing: the page's view against the bridge's bare call, after a first unmeasured
    // round of each.
    bench.click("[data-account=\"" + account + "\"]");
    bench.wait_for(".imap-folders .mail-folder[data-path=\"Big\"]");
    bench.bridge_listing(list_count);
    bench.page_listing();
    std::vector<double> page, bridge;
    for (int round = 0; round < kRounds; ++round) {
      bridge.push_back(bench.bridge_listing(list_count));
      page.push_back(bench.page_listing());
    }
    list_page = median(page);
    list_bridge = median(bridge);
    std::printf("imap_list_100k_ms: %.1f\n", list_page);
    std::printf("imap_list_bridge_ms: %.1f\n", list_bridge);
    std::printf("imap_list_ratio: %.2f\n", list_bridge > 0 ? list_page / list_bridge : 0.0);
    std::fflush(stdout);

    // The cross move: the server folder's messages, all selected, through the move dialog.
    bench.click("[data-test=\"imap-back\"]");
    bench.wait_for(".mail-folders .mail-folder[data-path=\"Junk\"]");
    bench.click(".mail-folders .mail-folder[data-path=\"Junk\"]");
    bench.wait_true(
        "return [...document.querySelectorAll('.mail-list .mail-row-subject')]"
        ".some((e) => e.textContent.startsWith('Moving '))",
        "the server folder's rows");
    const std::string title =
        "Move " + std::to_string(move_count) + (move_count == 1 ? " email" : " emails") + " to…";
    bench.wait_true(R"JS(
      const check = document.querySelector('.mail-list-check');
      if (!check.checked) check.click();
      await new Promise(requestAnimationFrame);
      document.querySelector('[data-action="move"]')?.click();
      await new Promise(requestAnimationFrame);
      const header = document.querySelector('.move-dialog .dialog-header')?.textContent;
      if (header === )JS" +
                        json(title).dump() + R"JS() return true;
      document.querySelector('.move-dialog .btn:not([data-test])')?.click();
      return false;)JS",
                    "all of the server folder's messages selected");
    bench.click(".move-section-head[data-section=\"" + account + "\"]");
    const std::string target = ".move-choice[data-path=\"__imap__/" + account + "/Moved\"]";
    bench.wait_for(target);
    bench.click(target);
    const std::string done = std::to_string(move_count) + " / " + std::to_string(move_count);
    json started = app.eval("main", R"JS(
      window.__moved = 0;
      const observer = new MutationObserver(() => {
        const count = document.querySelector('[data-test="move-count"]')?.textContent;
        const summary = document.querySelector('[data-test="move-summary"]');
        if (count !== )JS" + json(done).dump() +
                                        R"JS( && !summary) return;
        observer.disconnect();
        window.__moved = performance.now();
      });
      observer.observe(document.body, { childList: true, subtree: true, characterData: true });
      const t = performance.now();
      document.querySelector('[data-test="move-go"]').click();
      return t;)JS");
    bench.wait_true("return window.__moved > 0", "the cross move's end", kMoveWait);
    const double moved_ms =
        app.eval("main", "return window.__moved").get<double>() - started.get<double>();
    bench.wait_for("[data-test=\"move-summary\"]");
    cross_rate = move_count / (moved_ms / 1000.0);
  }

  // The bare loop: the moved messages as Dovecot stored them, appended one by one.
  std::vector<std::string> messages = stored_messages(user, "Moved");
  if (static_cast<int>(messages.size()) != move_count) {
    fail("Dovecot holds " + std::to_string(messages.size()) + " moved messages");
  }
  auto session = zelvo::mail::imap_connect_login(
      zelvo::test::dovecot_params(user, zelvo::test::dovecot_port()));
  if (!session.ok()) fail("cannot log in: " + session.error().text);
  const auto start = std::chrono::steady_clock::now();
  for (const std::string& m : messages) {
    auto appended = (*session)->append("Raw", "", "", m);
    if (!appended.ok()) fail("APPEND failed: " + appended.error().text());
  }
  const double raw_s =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  raw_rate = move_count / raw_s;
  (*session)->close();

  std::printf("cross_move_msgs_per_s: %.1f\n", cross_rate);
  std::printf("raw_append_msgs_per_s: %.1f\n", raw_rate);
  std::printf("cross_move_ratio: %.2f\n", cross_rate > 0 ? raw_rate / cross_rate : 0.0);
  fs::remove_all(fs::path(peer_value("dovecot", "MAIL_ROOT")) / user);
  fs::remove_all(home);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const BenchFailure& failure) {
    std::fprintf(stderr, "imap_page_bench: %s\n", failure.what());
    return 1;
  }
}
