// The server-built mail index in the program: the real download command brings the session's
// mail.db from the groupware test server, and the sql.js the program carries opens and searches it
// in the page.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "e2e/host/app_driver.h"
#include "e2e/web/signed_in_program.h"
#include "support/peers.h"

namespace zelvo::test {
namespace {

using nlohmann::json;
using std::chrono::milliseconds;
namespace fs = std::filesystem;

// The program stays at its sign-in form; the test logs in to the server itself, with a fetch from
// inside the page.
class MailIndexProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here keeps the test body from running, so no script is evaluated in a page
    // that has not mounted.
    ASSERT_TRUE(wait_for_log(app_, "app.mount complete", kWaitLimit)) << app_.stderr_text();
  }

  // Built with the fixture, so the program is already starting when SetUp begins to wait.
  AppUnderTest app_{options()};

  static AppOptions options() {
    AppOptions o;
    o.program = web_program();
    o.env["DBUS_SESSION_BUS_ADDRESS"] = peer_value("keyring", "DBUS_SESSION_BUS_ADDRESS");
    return o;
  }
};

TEST_F(MailIndexProgram, TheRealDownloadBringsAMailIndexTheCarriedSqlJsSearches) {
  const json server = {{"base", peer_value("vexmo", "HTTP_URL")},
                       {"user", peer_value("vexmo", "USER")},
                       {"password", peer_value("vexmo", "PASS")}};
  // The JSON dump doubles as a JavaScript literal, which takes care of quoting. The session id cut
  // from the login reply becomes part of the download path. The file crosses the command bridge as
  // base64; atob yields one character per byte, which charCodeAt turns back into the bytes sql.js
  // opens.
  const json found = app_.eval("main", "const server = " + server.dump() + R"JS(;
    const query = new URLSearchParams({ userName: server.user, password: server.password });
    const login = await (await fetch(`${server.base}/VEXMOLogin/?${query}`)).text();
    const session = /urlID="([^"]+)"/.exec(login)[1];
    const base64 = await window.__OSTRANE_INTERNALS__.invoke('download_file_base64', {
      url: `${server.base}/Session/${session}/DOWNLOAD/private/index/mail.db`,
    });
    const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
    const loader = await import(new URL('sql-wasm-browser.js', location.href).href);
    const SQL = await loader.default({
      locateFile: () => new URL('sql-wasm.wasm', location.href).href,
    });
    const db = new SQL.Database(bytes);
    const rows = db.exec(
      "SELECT subject FROM mail WHERE mail MATCH 'number' ORDER BY date DESC")[0].values;
    db.close();
    return { head: String.fromCharCode(...bytes.subarray(0, 15)), subjects: rows.map((r) => r[0]) };
  )JS");
  // The SQLite header is 16 bytes, and reading 15 leaves out its closing NUL. Subjects compare in
  // order, newest first, so an extra match fails too.
  EXPECT_EQ(found, json({{"head", "SQLite format 3"},
                         {"subjects", {"Welcome 3", "Welcome 2", "Welcome 1"}}}));
}

}  // namespace
}  // namespace zelvo::test
