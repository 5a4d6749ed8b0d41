// Serving a large attachment to the page: the program (its test build) with a Dovecot account
// added from the page, one message holding a text part and an attachment of N bytes. The page
// fetches the attachment through the attachment:// scheme and keeps only its length; the figure
// is how far the program's resident memory rose above where it stood before the fetch, against N.
//
//   attachment_bench [bytes]      (default 25 MiB, or ZELVO_ATTACHMENT_BENCH_BYTES)
//
// Prints attachment_bytes, attachment_ms and attachment_peak_growth_ratio; needs the xvfb,
// keyring and dovecot peers of the tests.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "e2e/host/app_driver.h"
#include "platform/codec/base64.h"
#include "support/dovecot_env.h"
#include "support/mail_seeding.h"
#include "support/noise.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;
using zelvo::test::AppOptions;
using zelvo::test::AppUnderTest;
using Clock = std::chrono::steady_clock;

constexpr size_t kDefaultBytes = 25 * 1024 * 1024;
// The attachment's part number: the multipart container is 0, the text 1.
constexpr const char* kPartId = "2";

size_t wanted_bytes(int argc, char** argv) {
  const char* text = argc > 1 ? argv[1] : std::getenv("ZELVO_ATTACHMENT_BENCH_BYTES");
  if (text == nullptr) return kDefaultBytes;
  char* end = nullptr;
  unsigned long long n = std::strtoull(text, &end, 10);
  return end != text && *end == '\0' && n > 0 ? static_cast<size_t>(n) : kDefaultBytes;
}

// A message with a short text and `content` attached as big.bin, base64 in lines of 76.
std::string message_with_attachment(const std::string& content) {
  const std::string encoded = zelvo::platform::codec::base64_encode(content);
  std::string m =
      "From: seed@example.org\r\nTo: user@example.org\r\nSubject: large attachment\r\n"
      "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=BENCH\r\n\r\n"
      "--BENCH\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nSee the attachment.\r\n"
      "--BENCH\r\nContent-Type: application/octet-stream; name=big.bin\r\n"
      "Content-Disposition: attachment; filename=big.bin\r\n"
      "Content-Transfer-Encoding: base64\r\n\r\n";
  m.reserve(m.size() + encoded.size() + encoded.size() / 38 + 32);
  for (size_t at = 0; at < encoded.size(); at += 76) {
    m.append(encoded, at, 76);
    m += "\r\n";
  }
  m += "--BENCH--\r\n";
  return m;
}

// A field of /proc/<pid>/status in bytes (its value is in kB); -1 when it cannot be read.
long long status_bytes(pid_t pid, const std::string& field) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(field + ":", 0) == 0) return std::atoll(line.c_str() + field.size() + 1) * 1024;
  }
  return -1;
}

// Sets the process's peak resident size back to its resident size now.
bool reset_peak(pid_t pid) {
  std::ofstream out("/proc/" + std::to_string(pid) + "/clear_refs");
  out << "5";
  out.flush();
  return static_cast<bool>(out);
}

int fail(const std::string& what) {
  std::fprintf(stderr, "attachment_bench: %s\n", what.c_str());
  return 1;
}

// Starts the program in `home`, adds the account of `user` from the page, waits until the message
// is listed, then measures the page's fetch of its attachment of `size` bytes.
int measure(const fs::path& home, const std::string& user, size_t size) {
  using namespace zelvo::test;
  AppOptions options;
  options.home = home;
  options.env = AppUnderTest::home_env(home);
  options.env["DBUS_SESSION_BUS_ADDRESS"] = peer_value("keyring", "DBUS_SESSION_BUS_ADDRESS");
  options.env["SSL_CERT_FILE"] = peer_value("dovecot", "CA_FILE");
  AppUnderTest app(options);

  json config = {{"name", "Bench"},          {"email", user + "@example.org"},
                 {"imap_host", "127.0.0.1"}, {"imap_port", dovecot_port()},
                 {"username", user},         {"password", peer_value("dovecot", "ANY_USER_PASS")}};
  json added = app.invoke("main", "imap_add_account", {{"config", config}});
  if (added["ok"] != true) return fail("imap_add_account: " + added.dump());
  const std::string id = added["value"]["id"];

  std::string uid;
  for (auto until = Clock::now() + 60s; uid.empty() && Clock::now() < until;) {
    json listed =
        app.invoke("main", "imap_list_messages", {{"accountId", id}, {"mailbox", "INBOX"}});
    if (listed["ok"] == true && listed["value"].size() == 1) {
      uid = listed["value"][0]["uid"];
    } else {
      std::this_thread::sleep_for(200ms);
    }
  }
  if (uid.empty()) return fail("the message was never listed");
  // Whatever the listing started settles before the measure.
  std::this_thread::sleep_for(1s);

  const pid_t pid = app.pid();
  if (!reset_peak(pid)) return fail("cannot reset the peak resident size");
  const long long before = status_bytes(pid, "VmRSS");
  const std::string url =
      "attachment://localhost/imap/" + id + "/INBOX/" + uid + "/" + kPartId + "/big.bin";
  const auto start = Clock::now();
  json got = app.eval("main", "const r = await fetch('" + url +
                                  "'); const b = await r.arrayBuffer(); "
                                  "return {status: r.status, length: b.byteLength};");
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  const long long peak = status_bytes(pid, "VmHWM");
  if (before < 0 || peak < 0) return fail("cannot read the program's memory figures");
  if (!got.is_object() || got.value("status", 0) != 200 ||
      got.value("length", uint64_t{0}) != size) {
    return fail("the page got " + got.dump() + " for " + std::to_string(size) + " bytes");
  }
  std::printf("attachment_bytes: %zu\n", size);
  std::printf("attachment_ms: %.1f\n", ms);
  std::printf("attachment_peak_growth_ratio: %.3f\n",
              static_cast<double>(peak - before) / static_cast<double>(size));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace zelvo::test;
  const size_t size = wanted_bytes(argc, argv);
  use_keyring_peer();
  trust_dovecot_ca();
  const std::string user = own_user("attachment-bench");
  {
    auto session = open_session(dovecot_params(user, dovecot_port()));
    if (!session) return fail("cannot log in to the Dovecot peer");
    auto appended =
        append_together(*session, "INBOX", {message_with_attachment(noise_bytes(size))});
    if (!appended.ok()) return fail("cannot append the message: " + appended.error());
  }
  std::string pattern = (fs::temp_directory_path() / "zelvo-attachment-bench-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) return fail("cannot make a home");
  const int status = measure(pattern, user, size);
  std::error_code ec;
  fs::remove_all(pattern, ec);
  return status;
}
