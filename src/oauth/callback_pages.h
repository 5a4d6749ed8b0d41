// What the loopback listener answers the browser.
#pragma once

#include <string>
#include <string_view>

namespace zelvo::oauth {

// The "Sign-in complete" page (547 bytes of HTML on one line).
std::string_view sign_in_complete_page();

// 200 with the "Sign-in complete" page: only for the flow's own redirect carrying a code.
std::string sign_in_complete_answer();

// The page for a redirect that did not sign in (a provider error, a wrong or missing state),
// under the given status line ("400 Bad Request"), and for any other path ("404 Not Found").
std::string sign_in_not_completed_answer(std::string_view status);

}  // namespace zelvo::oauth
