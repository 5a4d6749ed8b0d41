// A control channel for the end-to-end tests of a test build: JSON lines over an inherited file
// descriptor that evaluate scripts in a page, read window and tray state, close windows, choose
// tray items and answer the file chooser. A production build never opens it.
#pragma once

namespace zelvo::host {

class Host;

// Serves requests read from `fd` on the main loop and announces each loaded page as
// {"event":"loaded","window":label}.
void start_test_control(Host& host, int fd);

}  // namespace zelvo::host
