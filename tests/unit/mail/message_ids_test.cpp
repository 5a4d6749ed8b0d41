// The message ids of a reply's In-Reply-To and References, read from the page's text: only whole
// ids travel, so that page text can neither add a header nor break one.
#include <gtest/gtest.h>

#include "mail/message/message_ids.h"

namespace zelvo::mail {
namespace {

using Ids = std::vector<std::string>;

TEST(MessageIds, KeepsWellFormedIdsInOrderAndLeavesOutTheRest) {
  struct Row {
    const char* text;
    Ids ids;
  };
  const Row rows[] = {
      {"<a@x>", {"<a@x>"}},
      {"  <a@x>\t<b@y>,c@z ", {"<a@x>", "<b@y>", "<c@z>"}},
      {"<a@x>\r\nBcc: evil@y", {"<a@x>", "<evil@y>"}},
      {"<a@x\r\nBcc: evil@y>", {}},
      {"<no-at> <@x> <x@> <a<b@c> \"q\"@x <caf\xc3\xa9@x>", {}},
      {"", {}},
  };
  for (const auto& row : rows) EXPECT_EQ(message_ids(row.text), row.ids) << row.text;
}

}  // namespace
}  // namespace zelvo::mail
