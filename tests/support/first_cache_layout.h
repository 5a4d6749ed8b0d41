// The mail cache's tables as the first cache layout wrote them, before the folded search columns:
// tests that upgrade such a file make it from this text.
#pragma once

namespace zelvo::test {

inline constexpr const char* kFirstCacheLayout =
    "CREATE TABLE messages (mailbox TEXT NOT NULL, uid INTEGER NOT NULL, "
    "subject TEXT, from_name TEXT, from_email TEXT, to_json TEXT, cc_json "
    "TEXT, date TEXT, flags TEXT, size INTEGER, has_attachments INTEGER, "
    "preview TEXT, PRIMARY KEY (mailbox, uid));"
    "CREATE TABLE mailbox_state (mailbox TEXT PRIMARY KEY, uid_validity "
    "INTEGER, highest_uid INTEGER, highest_modseq INTEGER, last_sync TEXT);"
    "CREATE TABLE bodies (mailbox TEXT NOT NULL, uid INTEGER NOT NULL, "
    "text_body TEXT, html_body TEXT, attachments_json TEXT, headers_json "
    "TEXT, PRIMARY KEY (mailbox, uid));";

}  // namespace zelvo::test
