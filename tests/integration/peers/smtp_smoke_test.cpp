// The smtp peer takes a submission only after STARTTLS and AUTH, and leaves the message with its
// envelope in its spool.
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "support/peers.h"

namespace zelvo::test {
namespace {

// The message and how much of it has been handed out. read_upload moves offset forward and nothing
// sets it back, so each transfer needs an Upload of its own.
struct Upload {
  std::string data;
  size_t offset = 0;
};

// Copies at most size * count bytes, or what is left if that is less. A 100-byte message read
// through a larger buffer gives 100 and then 0, and curl takes the 0 as the end of the message.
size_t read_upload(char* buffer, size_t size, size_t count, void* user) {
  auto* upload = static_cast<Upload*>(user);
  size_t n = std::min(size * count, upload->data.size() - upload->offset);
  std::copy_n(upload->data.data() + upload->offset, n, buffer);
  upload->offset += n;
  return n;
}

// By default TLS is required: with CURLUSESSL_ALL curl gives up rather than go on in plain text.
// The tests copy a working submission and change a single field.
struct Submission {
  int port;
  std::string user;
  std::string password;
  curl_usessl tls = CURLUSESSL_ALL;
  std::string from = "alice@example.org";
  std::vector<std::string> to = {"bob@example.org", "carol@example.net"};
};

// Submits MESSAGE as the submission says; the curl result and its error text.
std::pair<CURLcode, std::string> submit(const Submission& s, const std::string& message) {
  CURL* curl = curl_easy_init();
  // Starts empty so that it is a valid string even when curl writes no error text.
  char error[CURL_ERROR_SIZE] = "";
  Upload upload{message};
  curl_slist* recipients = nullptr;
  // curl keeps only the pointer to this list, so it is freed after the transfer and not before.
  for (const auto& rcpt : s.to) recipients = curl_slist_append(recipients, rcpt.c_str());
  // curl announces the path of an SMTP URL as its name in EHLO; the envelope's "helo" is compared
  // with it later.
  std::string url = "smtp://127.0.0.1:" + std::to_string(s.port) + "/client.example";
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_USE_SSL, static_cast<long>(s.tls));
  curl_easy_setopt(curl, CURLOPT_CAINFO, peer_value("smtp", "CA_FILE").c_str());
  curl_easy_setopt(curl, CURLOPT_USERNAME, s.user.c_str());
  curl_easy_setopt(curl, CURLOPT_PASSWORD, s.password.c_str());
  curl_easy_setopt(curl, CURLOPT_MAIL_FROM, s.from.c_str());
  curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, recipients);
  curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(curl, CURLOPT_READFUNCTION, read_upload);
  curl_easy_setopt(curl, CURLOPT_READDATA, &upload);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
  // As long as the suite waits for anything: the machine may be busy with other builds.
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, 240L);
  CURLcode rc = curl_easy_perform(curl);
  curl_slist_free_all(recipients);
  curl_easy_cleanup(curl);
  return {rc, error};
}

// Binary mode keeps the CRLFs, which the byte-for-byte comparison of the spooled message needs. A
// file that cannot be opened reads as an empty string.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The spooled messages (.eml) that contain TOKEN; other tests may share the spool.
std::vector<std::filesystem::path> spooled_with(const std::string& token) {
  std::vector<std::filesystem::path> found;
  for (const auto& entry : std::filesystem::directory_iterator(peer_value("smtp", "SPOOL"))) {
    if (entry.path().extension() == ".eml" &&
        read_file(entry.path()).find(token) != std::string::npos) {
      found.push_back(entry.path());
    }
  }
  return found;
}

// The result depends on the token alone, so a test can call this again to get the exact bytes it
// expects in the spool.
std::string message_with(const std::string& token) {
  return "From: alice@example.org\r\nTo: bob@example.org\r\nSubject: " + token +
         "\r\nMessage-ID: <" + token + "@example.org>\r\n\r\nHello.\r\n";
}

// The token joins the process id and the test name, so that test processes running at the same
// time find only their own messages in the shared spool.
class SmtpPeer : public ::testing::Test {
 protected:
  Submission good{std::stoi(peer_value("smtp", "SMTP_PORT")), peer_value("smtp", "USER"),
                  peer_value("smtp", "PASS")};
  std::string token = "smoke-" + std::to_string(getpid()) + "-" +
                      ::testing::UnitTest::GetInstance()->current_test_info()->name();
};

TEST_F(SmtpPeer, SpoolsASubmissionWithItsEnvelope) {
  auto [rc, error] = submit(good, message_with(token));
  ASSERT_EQ(rc, CURLE_OK) << error;

  auto found = spooled_with(token);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(read_file(found[0]), message_with(token));
  // The envelope lies beside the message under the same name, with .json in place of .eml.
  auto envelope_path = found[0];
  envelope_path.replace_extension(".json");
  auto envelope = nlohmann::json::parse(read_file(envelope_path));
  EXPECT_EQ(envelope["mail_from"], "alice@example.org");
  EXPECT_EQ(envelope["rcpt_tos"], nlohmann::json({"bob@example.org", "carol@example.net"}));
  EXPECT_EQ(envelope["user"], good.user);
  EXPECT_EQ(envelope["tls"], true);
  EXPECT_EQ(envelope["helo"], "client.example");
}

TEST_F(SmtpPeer, RefusesWhatASubmissionServerMustRefuse) {
  struct Case {
    const char* name;
    Submission submission;
  };
  Submission wrong_password = good;
  wrong_password.password = "wrong-password";
  Submission without_tls = good;
  without_tls.tls = CURLUSESSL_NONE;
  // tls stays at CURLUSESSL_ALL here, so it is curl that must give up when the server has no
  // STARTTLS to offer.
  Submission no_starttls_offered = good;
  no_starttls_offered.port = std::stoi(peer_value("smtp", "NOTLS_PORT"));
  Submission rejected_recipient = good;
  // Replaces both default recipients, so that no acceptable one is left to carry the message
  // through.
  rejected_recipient.to = {"nobody@" + peer_value("smtp", "REJECT_DOMAIN")};
  for (const auto& c : {Case{"wrong password", wrong_password}, Case{"no TLS", without_tls},
                        Case{"STARTTLS not offered", no_starttls_offered},
                        Case{"rejected recipient", rejected_recipient}}) {
    // Each case searches for its own token; a message let through by one case cannot fail the
    // next.
    std::string case_token = token + "-" + c.name;
    auto [rc, error] = submit(c.submission, message_with(case_token));
    // The cases fail at different steps of the dialogue, so any error code will do; the spool then
    // shows that nothing was kept.
    EXPECT_NE(rc, CURLE_OK) << c.name;
    EXPECT_TRUE(spooled_with(case_token).empty()) << c.name;
  }
}

}  // namespace
}  // namespace zelvo::test
