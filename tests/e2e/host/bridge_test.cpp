// The page's bridge to the program: application commands through the dispatcher, the host's own
// plugin commands under the grant table, and the page scheme serving the asset table.
#include <gtest/gtest.h>

#include <fstream>

#include "e2e/host/app_driver.h"

namespace zelvo::test {
namespace {

using nlohmann::json;

// One running program serves the whole suite, so tray text, windows and autostart state carry over
// from test to test. A test that checks a starting value depends on no earlier test having changed
// it.
class BridgeTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { app_ = new AppUnderTest(); }
  static void TearDownTestSuite() {
    delete app_;
    app_ = nullptr;
  }
  static AppUnderTest* app_;
};
AppUnderTest* BridgeTest::app_ = nullptr;

// Each name differs from a real one by little: upper case, a missing last letter, an added
// underscore, one capital. Lookup must therefore match the whole name exactly, and the error
// repeats the name as it was sent.
TEST_F(BridgeTest, UnknownAndCapitalisedNamesAreNotFound) {
  for (const char* name : {"no_such_command", "TRAY_SET_TOOLTIP", "tray_set_toolti",
                           "tray_set_tooltip_", "Window_hide"}) {
    json r = app_->invoke("main", name, json::object());
    EXPECT_EQ(r, json({{"ok", false}, {"error", std::string("Command ") + name + " not found"}}));
  }
}

// Arguments are checked before the command runs. The error names the key first and then the
// reason, so a page can tell which argument was refused.
TEST_F(BridgeTest, MissingOrMistypedArgumentsNameTheKey) {
  json r = app_->invoke("main", "tray_set_unread_count", json::object());
  EXPECT_EQ(r["error"],
            "invalid args `count` for command `tray_set_unread_count`: command "
            "tray_set_unread_count missing required key count");
  r = app_->invoke("main", "window_pop", {{"mode", 3}});
  ASSERT_FALSE(r["ok"].get<bool>());
  // Just the prefix is compared for a wrong type; what follows it is the reason, which is printed
  // if the check fails.
  EXPECT_TRUE(
      r["error"].get<std::string>().starts_with("invalid args `mode` for command `window_pop`: "))
      << r;
  // The count must be a whole number that is not negative: -1 fails on the sign and 1.5 on the
  // fraction.
  r = app_->invoke("main", "tray_set_unread_count", {{"count", -1}});
  EXPECT_FALSE(r["ok"].get<bool>());
  r = app_->invoke("main", "tray_set_unread_count", {{"count", 1.5}});
  EXPECT_FALSE(r["ok"].get<bool>());
  // The tooltip is still the one from start-up, which shows that the refused calls had no effect.
  // This holds while no earlier test sets a tooltip; the next test sets "sync".
  EXPECT_EQ(app_->value({{"op", "tray"}, {"tray", "main-tray"}})["tooltip"], "zelvo-all");
}

TEST_F(BridgeTest, SynchronousAndTaskCommandsAnswerThroughTheBridge) {
  // Calls in flight together: a task that waits for the main thread, a task that fails on its
  // argument, and a synchronous command. Each is settled once with its own answer, whatever the
  // order (the dispatcher's own tests fix the order).
  json answers = app_->eval("main", R"JS(
    const p = window.__probe;
    const all = await Promise.all([
      p.call('notify_center_open', {}),
      p.call('notify_center_push', {item: {id: 1}}),
      p.call('tray_set_tooltip', {text: 'sync'}),
    ]);
    return all.map((a) => [a.name, a.ok, a.ok ? a.value : a.error]);
  )JS");
  // Promise.all keeps the order of its input, so index 0 is notify_center_open even if another
  // call settles first.
  ASSERT_EQ(answers.size(), 3u) << answers;
  EXPECT_EQ(answers[0], json({"notify_center_open", true, nullptr}));
  // The item has an id and nothing more. The call fails on that argument while its two neighbours
  // still succeed.
  EXPECT_EQ(answers[1][1], false);
  EXPECT_TRUE(answers[1][2].get<std::string>().starts_with(
      "invalid args `item` for command `notify_center_push`: "))
      << answers[1];
  EXPECT_EQ(answers[2], json({"tray_set_tooltip", true, nullptr}));
  EXPECT_EQ(app_->value({{"op", "tray"}, {"tray", "main-tray"}})["tooltip"], "sync");
  // The answer alone would not show that the task did its work, so the window is looked up as
  // well.
  EXPECT_TRUE(app_->window("notify_center")["exists"].get<bool>());
}

// Plugin keys have the form "plugin:name|command" and pass the grant table before anything runs.
// Listening gives back a number that is needed to stop listening.
TEST_F(BridgeTest, GrantedPluginCommandsRunAndOthersAreRefused) {
  json r =
      app_->invoke("main", "plugin:event|listen",
                   {{"event", "tray_settings"}, {"target", {{"kind", "Any"}}}, {"handler", 7}});
  ASSERT_TRUE(r["ok"].get<bool>()) << r;
  EXPECT_TRUE(r["value"].is_number_unsigned());
  // The id returned by listen is passed back as eventId, so this also shows that the number names
  // a live listener.
  EXPECT_EQ(app_->invoke("main", "plugin:event|unlisten",
                         {{"event", "tray_settings"}, {"eventId", r["value"]}}),
            json({{"ok", true}, {"value", nullptr}}));

  // A command without a grant and a plugin that does not exist get the same answer, so the message
  // does not reveal which of the two it was. Case counts here too: "plugin:Event|listen" is
  // refused although "plugin:event|listen" runs.
  for (const char* key : {"plugin:window|close", "plugin:window|show", "plugin:window|destroy",
                          "plugin:window|set_focus", "plugin:opener|open_path",
                          "plugin:Event|listen", "plugin:nothing|here"}) {
    EXPECT_EQ(
        app_->invoke("main", key, json::object()),
        json({{"ok", false}, {"error", std::string("Command ") + key + " not allowed by ACL"}}));
  }
  // The command itself is granted, and the refusal comes from the check of the address. That is
  // why the message differs from the one above.
  EXPECT_EQ(app_->invoke("main", "plugin:opener|open_url", {{"url", "ftp://example.invalid/x"}}),
            json({{"ok", false}, {"error", "Not allowed to open url ftp://example.invalid/x"}}));
}

// The entry lands below the test home because the program is given that folder as XDG_CONFIG_HOME;
// the real desktop session is not touched.
TEST_F(BridgeTest, AutostartEntryIsWrittenAndRemoved) {
  auto entry = app_->config_dir() / "autostart" / "zelvo-all.desktop";
  EXPECT_EQ(app_->invoke("main", "plugin:autostart|is_enabled")["value"], false);
  EXPECT_TRUE(app_->invoke("main", "plugin:autostart|enable")["ok"].get<bool>());
  // Enabling a second time must succeed as well, not fail because the entry exists.
  EXPECT_TRUE(app_->invoke("main", "plugin:autostart|enable")["ok"].get<bool>());
  EXPECT_EQ(app_->invoke("main", "plugin:autostart|is_enabled")["value"], true);
  std::ifstream in(entry);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The folder of the program depends on the build, so the text is checked at both ends and the
  // middle of the Exec path is left open. The end includes the space after the program name.
  EXPECT_TRUE(
      text.starts_with("[Desktop Entry]\nType=Application\nVersion=1.0\nName=zelvo-all\n"
                       "Comment=zelvo-allstartup script\nExec=/"))
      << text;
  EXPECT_TRUE(text.ends_with("zelvo-all-fixture \nStartupNotify=false\nTerminal=false\n")) << text;
  EXPECT_TRUE(app_->invoke("main", "plugin:autostart|disable")["ok"].get<bool>());
  EXPECT_EQ(app_->invoke("main", "plugin:autostart|is_enabled")["value"], false);
}

TEST_F(BridgeTest, PageSchemeServesTheAssetTable) {
  // Each row holds path, status, three headers and the start of the body. The paths cover a query
  // that is ignored, an escaped space, and "/settings", which has no file type and gets the entry
  // page.
  json rows = app_->eval("main", R"JS(
    const paths = ['/', '/app.js?cache=1', '/settings', '/engine.wasm', '/my%20file.txt',
                   '/vite.svg', '/logo.png', '/style.css'];
    const out = [];
    for (const path of paths) {
      const r = await fetch(path);
      const body = await r.text();
      out.push([path, r.status, r.headers.get('content-type'),
                r.headers.get('content-security-policy'),
                r.headers.get('access-control-allow-origin'),
                body.includes('fixture page') ? 'entry' : body.slice(0, 12)]);
    }
    return out;
  )JS");
  // A null in the header columns means the header is absent. Bodies are cut to 12 characters, as
  // in "export const". The wasm text needs an explicit length of 8, because a C string would stop
  // at its first zero byte.
  json expected = json::array({
      {"/", 200, "text/html", nullptr, "ostrane://localhost", "entry"},
      {"/app.js?cache=1", 200, "text/javascript", nullptr, "ostrane://localhost", "export const"},
      {"/settings", 200, "text/html", nullptr, "ostrane://localhost", "entry"},
      {"/engine.wasm", 200, "application/wasm", nullptr, "ostrane://localhost",
       std::string("\0asm\x01\0\0\0", 8)},
      {"/my%20file.txt", 200, "text/plain", nullptr, "ostrane://localhost", "plain text w"},
      {"/vite.svg", 200, "image/svg+xml", nullptr, "ostrane://localhost", "<svg xmlns=\""},
      {"/logo.png", 200, "image/png", nullptr, "ostrane://localhost", nullptr},
      {"/style.css", 200, "text/css", nullptr, "ostrane://localhost", "body { font-"},
  });
  ASSERT_EQ(rows.size(), expected.size()) << rows;
  for (size_t i = 0; i < rows.size(); ++i) {
    for (size_t k = 0; k < 5; ++k) EXPECT_EQ(rows[i][k], expected[i][k]) << rows[i];
    // A null body means "do not compare": the image's bytes do not survive being read as text.
    if (!expected[i][5].is_null()) {
      EXPECT_EQ(rows[i][5], expected[i][5]) << rows[i];
    }
  }
}

TEST_F(BridgeTest, OnlyTheAppsTopFrameReachesTheBridge) {
  json r = app_->eval("main", R"JS(
    // A frame of the app's own origin gets no bridge of its own, and a message posted without the
    // page's token is not answered.
    const frame = document.createElement('iframe');
    frame.src = '/my%20file.txt';
    document.body.appendChild(frame);
    await new Promise((resolve) => frame.addEventListener('load', resolve));
    const inFrame = typeof frame.contentWindow.__OSTRANE_INTERNALS__;
    const channel = frame.contentWindow.webkit.messageHandlers.ostraneInvoke;
    const forged = await Promise.race([
      channel.postMessage({token: 'guess', cmd: 'tray_set_tooltip', payload: {text: 'forged'}})
          .then((v) => 'answered:' + v, (e) => 'rejected'),
      new Promise((resolve) => setTimeout(() => resolve('nothing'), 500)),
    ]);
    frame.remove();
    return [inFrame, forged];
  )JS");
  // The type is taken as text because an undefined value has no JSON form.
  EXPECT_EQ(r[0], "undefined");
  // rfind with position 0 can match only at the start, so this is a prefix test. Both "rejected"
  // and "nothing", the result after 500 ms of silence, are accepted.
  EXPECT_NE(r[1].get<std::string>().rfind("answered:{", 0), 0u) << r;
  // Whatever came back to the frame, the tooltip shows whether the command took effect.
  EXPECT_NE(app_->value({{"op", "tray"}, {"tray", "main-tray"}})["tooltip"], "forged");
}

// A large answer does not come back in the bridge's reply itself but through a fetch from an
// address that works a single time.
TEST_F(BridgeTest, ALargeAnswerIsReadOnceFromTheAppsOrigin) {
  // The repeated piece takes 1 + 2 + 3 + 1 = 7 bytes in UTF-8, so the text has 2,800,000 bytes.
  // Comparing it whole would reveal a character split between two chunks. window.fetch is wrapped
  // during the two reads to count requests, then put back before the address is tried again. The
  // file none.json does not exist and reads as an empty text.
  json r = app_->eval("main", R"JS(
    const p = window.__probe;
    // 3 MB of text with characters of one to three bytes, written and read back.
    const text = 'x\u00e9\u20ac\n'.repeat(400000);
    const path = (await p.call('get_cache_file_path', {username: 'large'})).value;
    const none = path.slice(0, path.lastIndexOf('/')) + '/none.json';
    const written = await p.call('write_cache_file', {filePath: path, content: text});
    const seen = [];
    const plainFetch = window.fetch;
    window.fetch = (url, init) => {
      seen.push(String(url));
      return plainFetch(url, init);
    };
    const read = await p.call('read_cache_file', {filePath: path});
    const small = await p.call('read_cache_file', {filePath: none});
    window.fetch = plainFetch;
    const again = seen.length === 1 ? (await fetch(seen[0])).status : -1;
    return [written.ok, read.ok, read.ok && read.value === text, small.ok && small.value === '',
            seen.length,
            seen.length === 1 && seen[0].startsWith('ostrane://localhost/__answer/'), again];
  )JS");
  // one fetch, for the large answer only; its address answers once
  EXPECT_EQ(r, json({true, true, true, true, 1, true, 404}));
}

}  // namespace
}  // namespace zelvo::test
