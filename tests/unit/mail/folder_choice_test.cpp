// Which folder an operation picks from a folder list: the trash of a delete, the drafts candidates
// of a save, the descendants of a recursive delete; and the UID of an APPENDUID answer.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "mail/imap/adapter_drafts.h"
#include "mail/imap/adapter_flags.h"
#include "mail/imap/adapter_mailboxes.h"

namespace zelvo::mail {
namespace {

namespace imap = platform::imap;

// Checks the choices made from a folder list without any connection. The helper builds list
// entries with "/" as the usual delimiter, and the functions under test pick from them: one folder
// for the trash, an ordered list of candidates for drafts, and the folders below a path in the
// order they are to be deleted. Folder names are returned in the spelling the server sent, even
// where they were decoded for the comparison. The last test reads the UID of an appended message
// out of the server's completion code.
imap::ListEntry entry(std::string name, std::vector<std::string> attributes = {},
                      std::optional<std::string> delimiter = "/") {
  return imap::ListEntry{std::move(attributes), std::move(delimiter), std::move(name)};
}

TEST(TrashFolder, SpecialUseFirstThenNamesInCandidateOrder) {
  struct Row {
    const char* what;
    std::vector<imap::ListEntry> entries;
    std::optional<std::string> trash;
  };
  // Names are compared by their last segment, decoded from modified UTF-7 and lower-cased: "&APY-"
  // is ö and "&ANY-" is Ö, so both spellings match. The segment is split at '.' as well as '/',
  // whatever delimiter the entry names; "INBOX.Trash" matches here although its entry says "/".
  const Row rows[] = {
      {"\\Trash wins over names",
       {entry("INBOX.Trash"), entry("Deleted Items"),
        entry("Archive", {"\\HasNoChildren", "\\Trash"})},
       "Archive"},
      {"attribute letter case", {entry("Bin", {"\\TRASH"})}, "Bin"},
      {"first \\Trash in reply order", {entry("A", {"\\Trash"}), entry("B", {"\\Trash"})}, "A"},
      {"trash before deleted items, whatever the order",
       {entry("Deleted Items"), entry("INBOX.Trash")},
       "INBOX.Trash"},
      {"only a whole last segment matches",
       {entry("Trash2"), entry("MyTrash"), entry("Old/Trash")},
       "Old/Trash"},
      {"dot separator", {entry("INBOX.trash", {}, ".")}, "INBOX.trash"},
      {"other separators do not count", {entry("Old-Trash"), entry("Old:Trash")}, std::nullopt},
      {"decoded and lower-cased", {entry("Gel&APY-scht")}, "Gel&APY-scht"},
      {"full Unicode lower-casing", {entry("GEL&ANY-SCHT")}, "GEL&ANY-SCHT"},
      {"deleted messages", {entry("Deleted Messages")}, "Deleted Messages"},
      {"papierkorb before gelöscht", {entry("Gel&APY-scht"), entry("Papierkorb")}, "Papierkorb"},
      {"Mülleimer", {entry("INBOX/M&APw-lleimer")}, "INBOX/M&APw-lleimer"},
      {"nothing matches", {entry("INBOX"), entry("Sent")}, std::nullopt},
      {"empty list", {}, std::nullopt},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(trash_folder_from(row.entries), row.trash) << row.what;
  }
}

// No decoding takes place here. The two middle names differ only in case once decoded, but as
// ASCII text "&APY-" and "&ANY-" are different letters, so they do not match.
TEST(TrashFolder, TheMailboxItselfIsComparedInAsciiLettersOnly) {
  EXPECT_TRUE(same_mailbox_ignoring_ascii_case("inbox.trash", "INBOX.Trash"));
  EXPECT_FALSE(same_mailbox_ignoring_ascii_case("Gel&APY-scht", "GEL&ANY-SCHT"));
  EXPECT_FALSE(same_mailbox_ignoring_ascii_case("Trash", "Trash/Old"));
}

// A child's name is longer than its parent's, so sorting by length deletes "Projects.2024.Q1"
// before "Projects.2024". The path itself is not in the result.
TEST(Descendants, LongestNameFirstAndOnlyBelowThePath) {
  const std::vector<imap::ListEntry> replies = {
      entry("Projects.2024", {}, "."), entry("Projects.2024.Q1", {}, "."),
      entry("Projects.Old", {}, "."), entry("Projects", {}, ".")};
  EXPECT_EQ(descendants_in_deletion_order(replies, "Projects", "."),
            (std::vector<std::string>{"Projects.2024.Q1", "Projects.2024", "Projects.Old"}));

  // A wildcard inside the path widens the LIST pattern; the folders it pulls in are not
  // descendants and stay.
  const std::vector<imap::ListEntry> wide = {entry("A%/x"), entry("AB/y"), entry("A%/x/z")};
  EXPECT_EQ(descendants_in_deletion_order(wide, "A%", "/"),
            (std::vector<std::string>{"A%/x/z", "A%/x"}));
  // The path followed by a bare delimiter has nothing below it and does not count as a descendant.
  EXPECT_TRUE(descendants_in_deletion_order({entry("Projects/")}, "Projects", "/").empty());
}

TEST(DraftsCandidates, SpecialUseFolderFirstThenTheFixedNames) {
  using V = std::vector<std::string>;
  // Without a folder list the fixed names are still tried.
  EXPECT_EQ(drafts_folder_candidates(std::nullopt),
            (V{"Drafts", "Entwürfe", "INBOX.Drafts", "INBOX/Drafts", "Brouillons", "Bozze"}));
  // Only the first folder marked \Drafts is put in front, so "Other" is missing. The encoded and
  // the plain spelling of Entwürfe both stay, as they are compared without decoding.
  EXPECT_EQ(drafts_folder_candidates(std::vector{
                entry("INBOX"), entry("Entw&APw-rfe", {"\\Drafts"}), entry("Other", {"\\Drafts"})}),
            (V{"Entw&APw-rfe", "Drafts", "Entwürfe", "INBOX.Drafts", "INBOX/Drafts", "Brouillons",
               "Bozze"}));
  // "drafts" already covers "Drafts", so the fixed name is not repeated; letter case is ignored in
  // that check.
  EXPECT_EQ(drafts_folder_candidates(std::vector{entry("drafts", {"\\Drafts"})}),
            (V{"drafts", "Entwürfe", "INBOX.Drafts", "INBOX/Drafts", "Brouillons", "Bozze"}));
  EXPECT_EQ(drafts_folder_candidates(std::vector{entry("Drafts")}).front(), "Drafts");
}

// The code carries two numbers, UIDVALIDITY and then the UID, so 3955 is the answer and not 38505.
TEST(AppendUid, TakenFromTheCompletionCode) {
  imap::Response done;
  done.kind = imap::Response::Kind::Tagged;
  done.name = "OK";
  EXPECT_EQ(appended_uid(done), std::nullopt);
  done.code =
      imap::ResponseCode{"APPENDUID", {imap::Value::num(38505), imap::Value::num(3955)}, ""};
  EXPECT_EQ(appended_uid(done), 3955u);
  // 2^32 does not fit a 32-bit UID and gives no value instead of a cut-off one.
  done.code->args[1] = imap::Value::num(1ull << 32);
  EXPECT_EQ(appended_uid(done), std::nullopt);
  // With a single number there is no UID to take, and a code of another name is ignored even if it
  // has two numbers.
  done.code = imap::ResponseCode{"APPENDUID", {imap::Value::num(1)}, ""};
  EXPECT_EQ(appended_uid(done), std::nullopt);
  done.code = imap::ResponseCode{"UIDNEXT", {imap::Value::num(1), imap::Value::num(2)}, ""};
  EXPECT_EQ(appended_uid(done), std::nullopt);
}

}  // namespace
}  // namespace zelvo::mail
