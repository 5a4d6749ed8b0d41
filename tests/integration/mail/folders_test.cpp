// The folder list and the hierarchy delimiter against Dovecot: roles from SPECIAL-USE attributes
// and from names, modified UTF-7 names decoded for display, raw names kept as paths.
#include <map>

#include "integration/mail/mail_peer.h"
#include "mail/imap/adapter_folders.h"
#include "mail/imap/adapter_indexing.h"

namespace zelvo::mail {
namespace {

class Folders : public test::MailPeerTest {};

TEST_F(Folders, RolesFromAttributesAndNamesWithDecodedNames) {
  auto a = adapter(test::own_user("folders"));
  // The folders are created under their encoded names. None of them is a standard English role
  // name, so the roles checked below have to come from the names themselves.
  for (const char* name :
       {"Gel&APY-schte Elemente", "Entw&APw-rfe", "Archiv", "Projects/2024", "Spam Folder"}) {
    create(a, name);
  }
  auto list = list_mailboxes(a);
  ASSERT_TRUE(list.ok()) << list.error();
  std::map<std::string, records::MailboxInfo> by_path;
  // Keyed by the raw path, which is the name the server knows.
  for (const auto& info : *list) by_path[info.path] = info;

  struct Row {
    std::string path;
    std::string name;
    std::string type;
  };
  // The name is the last level of the path, decoded: "Projects/2024" shows as "2024", and
  // "Entw&APw-rfe" as "Entwürfe", where APw is base64 of 00 FC, the ü. Several folders may share
  // one role, as Trash and Gelöschte Elemente do.
  const std::vector<Row> rows = {
      {"INBOX", "INBOX", "inbox"},
      {"Sent", "Sent", "sent"},
      {"Drafts", "Drafts", "drafts"},
      {"Trash", "Trash", "trash"},
      {"Junk", "Junk", "junk"},
      {"Gel&APY-schte Elemente", "Gelöschte Elemente", "trash"},
      {"Entw&APw-rfe", "Entwürfe", "drafts"},
      {"Archiv", "Archiv", "archive"},
      {"Projects/2024", "2024", "folder"},
      {"Spam Folder", "Spam Folder", "junk"},
  };
  for (const auto& row : rows) {
    auto it = by_path.find(row.path);
    // Asserted, because the lines below read through the iterator.
    ASSERT_NE(it, by_path.end()) << row.path;
    EXPECT_EQ(it->second.name, row.name) << row.path;
    EXPECT_EQ(it->second.mailbox_type, row.type) << row.path;
    EXPECT_EQ(it->second.total, 0u);
    // The list is flat: even a folder below another one is an entry of its own.
    EXPECT_TRUE(it->second.children.empty());
  }
  const auto& trash = by_path["Trash"].attributes;
  // The attribute is kept without its backslash and in lower case.
  EXPECT_NE(std::find(trash.begin(), trash.end(), "trash"), trash.end());

  auto delimiter = get_hierarchy_delimiter(a);
  ASSERT_TRUE(delimiter.ok()) << delimiter.error();
  EXPECT_EQ(*delimiter, "/");

  // The parent Projects exists only as a \Noselect level: no watcher is started for it.
  auto names = list_mailbox_names(a);
  ASSERT_TRUE(names.ok()) << names.error();
  EXPECT_NE(std::find(names->begin(), names->end(), "Projects/2024"), names->end());
  // Whether the bare parent is listed is up to the server, so its absence from the names is
  // checked only when it was.
  if (by_path.count("Projects") > 0) {
    EXPECT_EQ(std::find(names->begin(), names->end(), "Projects"), names->end());
  }
}

TEST_F(Folders, AWrongPasswordIsTheLoginError) {
  // The prefix tells the caller that the login failed, not the listing.
  auto a = adapter(test::own_user("folders-login"), std::nullopt, "wrong password");
  auto list = list_mailboxes(a);
  ASSERT_FALSE(list.ok());
  EXPECT_EQ(list.error().rfind("IMAP login: ", 0), 0u) << list.error();
}

}  // namespace
}  // namespace zelvo::mail
