// The test build's hand on the desktop's file chooser: the GTK dialog that a page's file input
// opens is answered as a user answers it, by typing a path into its location field and pressing
// Enter. A production build never links it.
#pragma once

#include <string>

#include "base/expected.h"

namespace zelvo::host {

// Types `path` into the location field of the open file chooser dialog and activates its default
// button, as a user types a path and presses Enter. Fails while no dialog is shown ("no file
// chooser open") or while its location field or its default button is not ready yet, so that a
// test asks until it is; what the dialog then makes of the path shows in the page.
Status type_into_file_chooser(const std::string& path);

}  // namespace zelvo::host
