// copy_to_clipboard: puts the page's text on the desktop's CLIPBOARD selection. It runs within
// the dispatcher's call on the GTK main thread.
#pragma once

#include <string>

#include "app/dispatcher.h"
#include "base/expected.h"

namespace zelvo::commands {

// Sets the text (as is: empty, multi-line or not ASCII) as the clipboard's content and asks the
// desktop's clipboard manager, when there is one, to keep it after the program ends. Main thread
// only, with GTK initialised.
Status copy_text_to_clipboard(const std::string& text);

void register_clipboard_commands(app::CommandTable& table);

}  // namespace zelvo::commands
