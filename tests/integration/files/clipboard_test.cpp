// copy_to_clipboard under Xvfb: the text is read back by xclip while this program runs, exactly
// as given (empty, several lines, not ASCII).
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <atomic>
#include <thread>

#include "commands/clipboard_commands.h"
#include "support/command.h"
#include "support/peers.h"
#include "unit/files/command_harness.h"

namespace zelvo::commands {
namespace {

using nlohmann::json;

// Reads the CLIPBOARD selection with xclip while the GTK main loop serves it.
std::string read_clipboard_with_xclip() {
  std::atomic<bool> done{false};
  test::CommandResult result;
  std::thread reader([&] {
    result = test::run_command({"xclip", "-o", "-selection", "clipboard"});
    done = true;
  });
  while (!done) {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    g_usleep(1000);
  }
  reader.join();
  EXPECT_EQ(result.exit_code, 0) << result.err;
  return result.out;
}

TEST(Clipboard, TextIsReadBackWhileTheProgramRuns) {
  test::use_display_peer();
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display";
  test::CommandHarness harness;
  register_clipboard_commands(harness.table);

  for (const std::string text : {"plain text", "two\nlines\r\nand a tab\t", "Grüße, 世界 😀", ""}) {
    auto answer = harness.call("copy_to_clipboard", {{"text", text}});
    EXPECT_TRUE(answer.answered_within_call);
    EXPECT_EQ(answer.value, json(nullptr)) << answer.error.value_or("");
    EXPECT_EQ(read_clipboard_with_xclip(), text);
  }

  auto missing = harness.call("copy_to_clipboard", json::object());
  EXPECT_EQ(missing.error,
            "invalid args `text` for command `copy_to_clipboard`: command copy_to_clipboard "
            "missing required key text");
}

}  // namespace
}  // namespace zelvo::commands
