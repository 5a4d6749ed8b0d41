// The internal date an append takes from a message's own Date header.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "mail/message/internal_date.h"

namespace zelvo::mail {
namespace {

// Checks how the date of an append is taken from the text of a message. Each row pairs a raw
// message with the quoted date expected from it, or with none. The rows cover how the header is
// found, how its value is read, and what happens with 8-bit bytes. The second test looks closely
// at the end of the scanned range, where a letter may be cut in two.
struct Row {
  const char* what;
  std::string message;
  std::optional<std::string> date;
};

// The line is n + 9 bytes long with its name and line end, so 9000 puts what follows beyond byte
// 8192.
std::string padding(size_t n) {
  return "X-Pad: " + std::string(n, 'a') + "\r\n";
}

TEST(InternalDate, FromTheDateHeaderOfTheHeaderSection) {
  // The quotes belong to the value, and the day is padded to two digits although the header says
  // 5.
  const std::string plus = "\"05-Mar-2024 09:07:03 +0100\"";
  // The time is kept in the sender's own offset, never converted, and a zone name such as EST
  // becomes -0500. Bytes outside ASCII do no harm in other headers, in the body or in a
  // parenthesised comment, even a nested or unclosed one; in the value outside a comment they
  // leave no date.
  const Row rows[] = {
      {"plain", "Date: Tue, 5 Mar 2024 09:07:03 +0100\r\nSubject: x\r\n\r\nbody", plus},
      {"own offset kept", "Date: Tue, 5 Mar 2024 09:07:03 -0500\r\n\r\n",
       "\"05-Mar-2024 09:07:03 -0500\""},
      {"zone name", "Date: Tue, 5 Mar 2024 09:07:03 EST\r\n\r\n", "\"05-Mar-2024 09:07:03 -0500\""},
      {"two-digit day", "Date: Sun, 17 Nov 2024 23:59:59 +0000\r\n\r\n",
       "\"17-Nov-2024 23:59:59 +0000\""},
      {"folded with a tab", "Subject: x\r\nDate: Tue, 5 Mar 2024\r\n\t09:07:03 +0100\r\n\r\n",
       plus},
      {"folded with blanks", "Date: Tue,\r\n   5 Mar 2024 09:07:03\r\n +0100\r\n\r\n", plus},
      {"upper-case name", "DATE: Tue, 5 Mar 2024 09:07:03 +0100\r\n\r\n", plus},
      {"lower-case name", "date: Tue, 5 Mar 2024 09:07:03 +0100\r\n\r\n", plus},
      {"first Date wins",
       "Date: Tue, 5 Mar 2024 09:07:03 +0100\r\nDate: Wed, 6 Mar 2024 "
       "09:07:03 +0100\r\n\r\n",
       plus},
      {"line feeds only", "Subject: x\nDate: Tue, 5 Mar 2024 09:07:03 +0100\n\nbody", plus},
      {"no empty line", "Date: Tue, 5 Mar 2024 09:07:03 +0100", plus},
      {"X-Date is another header", "X-Date: Tue, 5 Mar 2024 09:07:03 +0100\r\n\r\n", std::nullopt},
      {"only in the body", "Subject: x\r\n\r\nDate: Tue, 5 Mar 2024 09:07:03 +0100\r\n",
       std::nullopt},
      {"not a date", "Date: next Tuesday\r\n\r\n", std::nullopt},
      {"impossible day", "Date: Sat, 31 Feb 2024 09:07:03 +0000\r\n\r\n", std::nullopt},
      {"empty value", "Date:\r\n\r\n", std::nullopt},
      {"no Date", "Subject: x\r\n\r\n", std::nullopt},
      {"empty message", "", std::nullopt},
      {"beyond the first 8192 bytes",
       padding(9000) + "Date: Tue, 5 Mar 2024 09:07:03 +0100\r\n\r\n", std::nullopt},
      {"8-bit bytes in another header",
       "Subject: \xff\r\nDate: Tue, 5 Mar 2024 09:07:03 +0100\r\n\r\n", plus},
      {"8-bit body",
       "Date: Tue, 5 Mar 2024 09:07:03 +0100\r\n\r\nGr\xfc\xdf"
       "e \x80\xff",
       plus},
      {"8-bit bytes in the value", "Date: Tue, 5 Mar 2024 09:07:03 +0100 \xff\r\n\r\n",
       std::nullopt},
      {"Latin-1 zone comment",
       "Date: Tue, 5 Mar 2024 09:07:03 +0100 (Mitteleurop\xe4ische Normalzeit)\r\n\r\n", plus},
      {"8-bit comment on a folded line",
       "Date: Tue, 5 Mar 2024 09:07:03 +0100\r\n (heure de l'Europe \xe9t\xe9)\r\n\r\n", plus},
      {"nested comment with a quoted parenthesis",
       "Date: Tue, 5 Mar 2024 09:07:03 +0100 (a (\xfc) \\) \xfc)\r\n\r\n", plus},
      {"comment inside the date", "Date: Tue, 5 Mar 2024 (\xe4) 09:07:03 +0100\r\n\r\n", plus},
      {"UTF-8 comment", "Date: Tue, 5 Mar 2024 09:07:03 +0100 (\xc3\xa4)\r\n\r\n", plus},
      {"unclosed 8-bit comment", "Date: Tue, 5 Mar 2024 09:07:03 +0100 (\xe4\r\n\r\n", plus},
      {"8-bit bytes after a comment", "Date: Tue, 5 Mar 2024 09:07:03 +0100 (x) \xe4\r\n\r\n",
       std::nullopt},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(internal_date_from_header(row.message), row.date) << row.what;
  }
}

TEST(InternalDate, ACharacterCutByTheScanLimitDoesNotMatter) {
  std::string head = "Date: Tue, 5 Mar 2024 09:07:03 +0100\r\nX-Pad: ";
  // Fills the pad so that head is exactly 8191 bytes, one short of the limit; the check below
  // guards that sum.
  head += std::string(8191 - head.size(), 'a');
  ASSERT_EQ(head.size(), 8191u);
  EXPECT_EQ(internal_date_from_header(head + "\xc3\xa4\r\n\r\n"), "\"05-Mar-2024 09:07:03 +0100\"")
      << "the two-byte letter straddles byte 8192";
  // Here the extra 'a' is byte 8192, so the two-byte letter starts just past the limit and is not
  // cut.
  EXPECT_EQ(internal_date_from_header(head + "a\xc3\xa4\r\n\r\n"),
            "\"05-Mar-2024 09:07:03 +0100\"");
}

}  // namespace
}  // namespace zelvo::mail
