// proxy_fetch, proxy_fetch_status and proxy_fetch_base64 through the dispatcher against a local
// HTTP(S) server: what the server sees, what the page gets back, and the failure texts.
#include "commands/proxy_commands.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/codec/base64.h"
#include "support/local_http_test.h"
#include "unit/files/command_harness.h"

namespace zelvo::commands {
namespace {

using nlohmann::json;

// Writes two lower-case digits for each byte, so FC becomes "fc". The bytes are read as unsigned
// char because a negative char would index outside the digits.
std::string hex(std::string_view bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 15]);
  }
  return out;
}

// Each test gets a command table of its own, filled after the server is up; calls go through that
// table by command name, as the page's do.
class ProxyCommandsTest : public test::LocalHttpTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(LocalHttpTest::SetUp());
    register_proxy_commands(harness_.table);
  }

  // proxy_fetch_status with the page's arguments; nulls where the page leaves a value out.
  test::Answer fetch_status(const std::string& url, const std::string& method, json body = nullptr,
                            json content_type = nullptr, json cookie = nullptr) {
    // Values left out are sent as JSON null rather than dropped. Tests that need a key to be
    // absent call the harness directly.
    return harness_.call("proxy_fetch_status", {{"url", url},
                                                {"method", method},
                                                {"body", body},
                                                {"contentType", content_type},
                                                {"cookie", cookie}});
  }

  test::CommandHarness harness_;
};

TEST_F(ProxyCommandsTest, MethodsAsTheServerSeesThem) {
  // post, put and delete are recognised in any case and sent in capitals. Every other value here,
  // the empty string and PATCH included, goes out as GET.
  const std::pair<const char*, const char*> cases[] = {
      {"post", "POST"},    {"Delete", "DELETE"}, {"PUT", "PUT"}, {"PATCH", "GET"},
      {"PROPFIND", "GET"}, {"", "GET"},          {"get", "GET"},
  };
  for (const auto& [method, sent] : cases) {
    auto answer = fetch_status(server_->http("/echo"), method, "payload");
    ASSERT_TRUE(answer.value) << method << ": " << answer.error.value_or("");
    // The answer's body is a string that itself holds the echo server's JSON, hence the second
    // parse.
    const json echo = json::parse((*answer.value)["body"].get<std::string>());
    EXPECT_EQ(echo["method"], sent) << method;
    EXPECT_EQ(echo["body"], "payload") << method << ": the body goes whatever the method";
  }
}

TEST_F(ProxyCommandsTest, HeadersInOrderAndTheAnswerShape) {
  auto answer = fetch_status(server_->https("/echo"), "POST", "<x/>", "text/xml; charset=utf-8",
                             "session=s1");
  ASSERT_TRUE(answer.value) << *answer.error;
  EXPECT_EQ(answer.value->dump().rfind("{\"body\":", 0), 0u) << "members in the order body, status";
  EXPECT_EQ((*answer.value)["status"], 200);
  const json echo = json::parse((*answer.value)["body"].get<std::string>());
  // Host is compared with itself because the server's port varies; only its name and place are
  // checked. The Content-Length of 4 is the size of "<x/>".
  const json expected = json::array(
      {json::array({"Host", echo["headers"][0][1]}), json::array({"Accept", "*/*"}),
       json::array({"Content-Type", "text/xml; charset=utf-8"}),
       json::array({"Cookie", "session=s1"}), json::array({"User-Agent", "ZelvoDesktop/2.0"}),
       json::array({"Content-Length", "4"})});
  EXPECT_EQ(echo["headers"], expected);

  // Without body, content type and cookie only the user agent is added.
  auto bare = fetch_status(server_->http("/echo"), "GET");
  const json bare_echo = json::parse((*bare.value)["body"].get<std::string>());
  // Host, Accept and User-Agent. The size is asserted first because the next line reads index 2.
  ASSERT_EQ(bare_echo["headers"].size(), 3u);
  EXPECT_EQ(bare_echo["headers"][2], json::array({"User-Agent", "ZelvoDesktop/2.0"}));
}

TEST_F(ProxyCommandsTest, StatusIsPassedThroughAndNeverJudged) {
  auto status = fetch_status(server_->http("/status/404"), "GET");
  ASSERT_TRUE(status.value);
  EXPECT_EQ(*status.value,
            (json{{"body", "<html><body>status 404</body></html>"}, {"status", 404}}));
  // proxy_fetch answers with the body alone, so a 500 looks the same to the page as a success.
  auto text =
      harness_.call("proxy_fetch", {{"url", server_->http("/status/500")}, {"method", "GET"}});
  EXPECT_EQ(text.value, json("<html><body>status 500</body></html>"));
}

TEST_F(ProxyCommandsTest, BodiesAreDecodedByTheirCharset) {
  struct Case {
    std::string name;
    std::string content_type;
    std::string bytes;
    std::string text;
  };
  // A Latin-1 label is read as windows-1252, as browsers do, so byte 80 gives the euro sign. An
  // unknown charset falls back to UTF-8, where the stray FF becomes U+FFFD. The UTF-16 strings
  // carry their length of 6 because they contain NULs, and one literal is split so that its "e" is
  // not read as a hex digit.
  const Case cases[] = {
      {"Latin-1", "text/html; charset=ISO-8859-1",
       "Gr\xFC\xDF"
       "e \x80",
       "Grüße €"},
      {"windows-1251", "text/xml; charset=windows-1251", "\xCF\xF0\xE8\xE2\xE5\xF2", "Привет"},
      {"UTF-16 with BOM", "text/plain; charset=utf-16", std::string("\xFF\xFEh\0\xE9\0", 6), "hé"},
      {"UTF-16BE without label", "text/plain", std::string("\xFE\xFF\0h\0\xE9", 6), "hé"},
      {"UTF-8 BOM dropped", "text/plain", "\xEF\xBB\xBFok", "ok"},
      {"unknown charset", "text/plain; charset=x-nonsense", "gr\xC3\xBC\xFF", "grü\xEF\xBF\xBD"},
      {"no content type", "", "plain", "plain"},
      {"empty body", "text/plain", "", ""},
  };
  for (const auto& c : cases) {
    // The bytes travel in the query as hex digits and the server sends them back raw, so any byte
    // can be tested without escaping.
    std::string url = server_->http("/bytes?hex=" + hex(c.bytes));
    // With no content type the parameter is left out altogether.
    if (!c.content_type.empty()) {
      std::string escaped;
      // Escapes only what these values contain and a query cannot carry as it is: "text/xml;
      // charset=x" becomes "text/xml%3B%20charset=x".
      for (char ch : c.content_type)
        escaped += ch == ' ' ? "%20" : ch == ';' ? "%3B" : std::string(1, ch);
      url += "&ct=" + escaped;
    }
    auto text = harness_.call("proxy_fetch", {{"url", url}, {"method", "GET"}});
    EXPECT_EQ(text.value, json(c.text)) << c.name << ": " << text.error.value_or("");
  }
}

TEST_F(ProxyCommandsTest, Base64OfTheRawBody) {
  // The length is given because the string begins with a NUL: three bytes, a space and "binary"
  // make 10.
  const std::string bytes("\x00\xFF\x10 binary", 10);
  auto answer =
      harness_.call("proxy_fetch_base64",
                    {{"url", server_->https("/bytes?hex=" + hex(bytes))}, {"cookie", "a=b"}});
  EXPECT_EQ(answer.value, json(platform::codec::base64_encode(bytes)));
  // An empty body must come back as an empty string, not as an error or null.
  auto empty = harness_.call("proxy_fetch_base64", {{"url", server_->http("/bytes")}});
  EXPECT_EQ(empty.value, json(""));
  auto echo =
      harness_.call("proxy_fetch_base64", {{"url", server_->http("/echo")}, {"cookie", "c=d"}});
  // This command encodes the echo as well, so it has to be decoded before it can be parsed.
  auto decoded = platform::codec::base64_decode_any_text(echo.value->get<std::string>());
  const json seen = json::parse(*decoded);
  // No Content-Type is sent here, so Cookie moves up to index 2, right after Host and Accept.
  EXPECT_EQ(seen["headers"][2], json::array({"Cookie", "c=d"}));
  EXPECT_EQ(seen["headers"][3], json::array({"User-Agent", "ZelvoDesktop/2.0"}));
}

TEST_F(ProxyCommandsTest, ABodyGivenInBase64GoesAsItsBytes) {
  // What a text body cannot carry: NUL, bytes above 0x7F that are no UTF-8, a lone CR.
  const std::string bytes("--b\r\n\x00\xFF\xFE\x80\r binary\r\n--b--\r\n", 26);
  for (const char* command : {"proxy_fetch", "proxy_fetch_status"}) {
    auto answer = harness_.call(command, {{"url", server_->http("/echo")},
                                          {"method", "POST"},
                                          {"bodyBase64", platform::codec::base64_encode(bytes)},
                                          {"contentType", "multipart/form-data; boundary=b"}});
    ASSERT_TRUE(answer.value) << command << ": " << answer.error.value_or("");
    // proxy_fetch returns the body itself, proxy_fetch_status an object with the body inside.
    const json text =
        std::string(command) == "proxy_fetch" ? *answer.value : (*answer.value)["body"];
    const json echo = json::parse(text.get<std::string>());
    // Compared in hex because these bytes are not valid UTF-8 and could not stand in a JSON
    // string.
    EXPECT_EQ(echo["body_hex"], hex(bytes)) << command;
    EXPECT_EQ(echo["headers"][2], json::array({"Content-Type", "multipart/form-data; boundary=b"}));
  }

  const auto before = server_->requests();
  // "AAEC" is valid Base64, so the error can only come from giving both bodies.
  auto both = harness_.call("proxy_fetch_status", {{"url", server_->http("/echo")},
                                                   {"method", "POST"},
                                                   {"body", "text"},
                                                   {"bodyBase64", "AAEC"}});
  EXPECT_EQ(both.error, "body and bodyBase64 are exclusive");
  // Three characters lack the closing "=" that "AAE=" would have; missing padding is refused, not
  // filled in.
  auto bad =
      harness_.call("proxy_fetch_status",
                    {{"url", server_->http("/echo")}, {"method", "POST"}, {"bodyBase64", "AAE"}});
  EXPECT_EQ(bad.error, "invalid bodyBase64: Invalid padding");
  EXPECT_EQ(server_->requests(), before) << "a refused body sends nothing";
}

TEST_F(ProxyCommandsTest, FailuresAreTheClientsTextsAndNothingIsSent) {
  const auto before = server_->requests();
  auto ftp = fetch_status("ftp://127.0.0.1/x", "GET");
  ASSERT_TRUE(ftp.error);
  EXPECT_EQ(ftp.error->rfind("builder error for url (ftp://127.0.0.1/x)", 0), 0u);
  auto file = harness_.call("proxy_fetch_base64", {{"url", "file:///etc/passwd"}});
  EXPECT_EQ(file.error->rfind("builder error for url (file:///etc/passwd)", 0), 0u);
  // The URL is fine, yet the error still names it: a line break in the cookie is reported in the
  // same form as a bad URL.
  auto cookie = fetch_status(server_->http("/echo"), "GET", nullptr, nullptr, "a=b\r\nX-Evil: 1");
  ASSERT_TRUE(cookie.error);
  EXPECT_EQ(cookie.error->rfind("builder error for url (" + server_->http("/echo") + ")", 0), 0u);
  auto type = fetch_status(server_->http("/echo"), "POST", "x", "text/plain\nX-Evil: 1");
  EXPECT_TRUE(type.error);
  // Checked here because the calls above must not reach the server, while the next one does
  // connect to it.
  EXPECT_EQ(server_->requests(), before);

  auto self =
      harness_.call("proxy_fetch", {{"url", server_->self_signed("/echo")}, {"method", "GET"}});
  ASSERT_TRUE(self.error);
  EXPECT_EQ(self.error->rfind(
                "error sending request for url (" + server_->self_signed("/echo") + "): ", 0),
            0u);
  EXPECT_NE(self.error->find("SSL_CERT_FILE"), std::string::npos) << *self.error;

  // The method has no default: leaving the key out fails while the arguments are read, unlike an
  // empty string, which becomes GET.
  auto missing = harness_.call("proxy_fetch", {{"url", server_->http("/echo")}});
  EXPECT_EQ(missing.error,
            "invalid args `method` for command `proxy_fetch`: command proxy_fetch missing required "
            "key method");
}

TEST_F(ProxyCommandsTest, OneSharedClientReusesItsConnection) {
  std::vector<std::thread> first_calls;
  std::atomic<int> ok{0};
  for (int i = 0; i < 4; ++i) {
    first_calls.emplace_back([&] {
      // Each thread has its own harness and table, so the shared client is the only thing the
      // calls have in common on the client side.
      test::CommandHarness harness;
      register_proxy_commands(harness.table);
      auto a = harness.call("proxy_fetch", {{"url", server_->https("/echo")}, {"method", "GET"}});
      if (a.value) ++ok;
    });
  }
  for (auto& t : first_calls) t.join();
  EXPECT_EQ(ok.load(), 4);
  // Two calls must return the same object, not two equal ones, so the addresses are compared.
  EXPECT_EQ(&proxy_http_client(), &proxy_http_client());

  // The calls run one after the other so that the first connection is free again for the second.
  // If the threads left several idle connections behind, equal ports also need the one just used
  // to be picked again.
  auto one = fetch_status(server_->https("/echo"), "GET");
  auto two = fetch_status(server_->https("/echo"), "GET");
  const json first = json::parse((*one.value)["body"].get<std::string>());
  const json second = json::parse((*two.value)["body"].get<std::string>());
  EXPECT_EQ(first["client_port"], second["client_port"]);
}

}  // namespace
}  // namespace zelvo::commands
