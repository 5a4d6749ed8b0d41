// Modified UTF-7 mailbox names and the folder roles that the folder list gives them.
#include <gtest/gtest.h>

#include "mail/imap/adapter_folders.h"
#include "mail/imap/mailbox_names.h"

#include <initializer_list>

namespace zelvo::mail {
namespace {

// A segment runs from "&" to the next "-", and the text around it is copied unchanged. An empty
// segment, "&-", stands for the ampersand itself, while an "&" with no "-" after it is ordinary
// text.
TEST(DecodeMailboxName, DecodesSegmentsAndKeepsEverythingElse) {
  struct Row {
    std::string raw;
    std::string decoded;
  };
  const std::vector<Row> rows = {
      {"INBOX", "INBOX"},
      {"Entw&APw-rfe", "Entwürfe"},
      {"Gel&APY-schte Elemente", "Gelöschte Elemente"},
      {"&AMQ-", "Ä"},
      {"A&-B", "A&B"},
      {"Tom & Jerry", "Tom & Jerry"},  // no "-" after the "&"
      {"x&", "x&"},
      {"&2D3eAA-", "\xf0\x9f\x98\x80"},      // a surrogate pair
      {"&ZeVnLIqe-/&AOgA,w-", "日本語/èÿ"},  // "," stands for "/"
      {"a&AMQ-b&APw-c", "aÄbüc"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(decode_mailbox_name(row.raw), row.decoded) << row.raw;
    // The two modes differ only for bad segments, so they must agree on every row here.
    EXPECT_EQ(decode_mailbox_name(row.raw, BadSegment::KeepRaw), row.decoded) << row.raw;
  }
}

// A bad segment is dropped as a whole, from its "&" to its "-", and the text on both sides is
// joined. "&AMR-" differs from the valid "&AMQ-" in one character: three base64 characters carry
// 18 bits, one UTF-16 unit takes 16, and the two left over must be zero.
TEST(DecodeMailboxName, BadSegmentsAreDroppedOrKeptRaw) {
  struct Row {
    std::string raw;
    std::string dropped;
  };
  const std::vector<Row> rows = {
      {"X&!!!-Y", "XY"},   // not base64
      {"X&2D0-Y", "XY"},   // an unpaired high surrogate
      {"X&3gA-Y", "XY"},   // an unpaired low surrogate
      {"X&AMR-Y", "XY"},   // bits left over by the padding are not zero
      {"X&A-Y", "XY"},     // one character is no base64 group
      {"X&AM=Q-Y", "XY"},  // padding inside the data
  };
  for (const auto& row : rows) {
    EXPECT_EQ(decode_mailbox_name(row.raw), row.dropped) << row.raw;
    // In this mode the name comes back exactly as it was received, delimiters included.
    EXPECT_EQ(decode_mailbox_name(row.raw, BadSegment::KeepRaw), row.raw) << row.raw;
  }
}

// The choice is made for the whole name. A name of ASCII characters passes unchanged, so "A&B"
// keeps its bare ampersand. One other character switches the name to the encoded form, in which
// "&" must be written "&-", as in the row with the check mark. Neighbouring characters share a
// segment: "öß" in "Größe" becomes a single one.
TEST(EncodeMailboxName, NonAsciiNamesGoInModifiedUtf7AndAsciiNamesStayRaw) {
  struct Case {
    const char* name;
    const char* raw;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"INBOX", "INBOX"},
           {"Caf&AOk-", "Caf&AOk-"},  // already a server name
           {"A&B", "A&B"},
           {"Café", "Caf&AOk-"},
           {"Größe", "Gr&APYA3w-e"},
           {"日本語", "&ZeVnLIqe-"},
           {"Tom & Jerry ✓", "Tom &- Jerry &JxM-"},
           {"Ordner/Übersicht", "Ordner/&ANw-bersicht"},
           {"😀", "&2D3eAA-"},
       }) {
    EXPECT_EQ(encode_mailbox_name(c.name), c.raw) << c.name;
    // "Caf&AOk-" has no round trip, because it decodes to "Café" and not to itself. The
    // string_view makes the comparison look at the text; two char pointers would be compared by
    // address.
    if (std::string_view(c.name) != "Caf&AOk-" && std::string_view(c.name) != "A&B") {
      EXPECT_EQ(decode_mailbox_name(c.raw), c.name) << c.raw;
    }
  }
}

// All leading backslashes go, not just the first, while "$" is part of the name and stays.
// Lower-casing reaches beyond ASCII, as the "Ä" shows.
TEST(MailboxAttributeNames, DropLeadingBackslashesAndLowerCase) {
  EXPECT_EQ(
      mailbox_attribute_names({"\\HasNoChildren", "\\Trash", "\\\\Odd", "$Custom", "\\ÄRCHIV"}),
      (std::vector<std::string>{"hasnochildren", "trash", "odd", "$custom", "ärchiv"}));
}

// The first attribute with a known role decides and unknown ones are passed over, so swapping
// "\Sent" and "\Flagged" changes the result. The name counts only when no attribute decides:
// "\Archive" wins over the name "Trash". Words match anywhere in the name, so "Presentations" is
// sent for the "sent" inside it, but inbox needs the whole name, in either case.
TEST(MailboxType, AttributesFirstInTheirOrderThenWordsInTheName) {
  struct Row {
    std::vector<std::string> attributes;
    std::string name;
    std::string type;
  };
  const std::vector<Row> rows = {
      {{"\\HasNoChildren"}, "INBOX", "inbox"},
      {{"\\HasNoChildren", "\\Trash"}, "Papierkorb", "trash"},
      {{}, "Papierkorb", "folder"},
      {{"\\Flagged", "\\Sent"}, "X", "important"},
      {{"\\Sent", "\\Flagged"}, "X", "sent"},
      {{"\\Important"}, "X", "important"},
      {{"\\All"}, "X", "all"},
      {{"\\Archive"}, "Trash", "archive"},
      {{"\\Junk"}, "X", "junk"},
      {{"\\Drafts"}, "X", "drafts"},
      {{}, "inbox", "inbox"},
      {{}, "INBOX/Projects", "folder"},
      {{}, "Sent/2023", "sent"},
      {{}, "Gesendete Objekte", "sent"},
      {{}, "Gesendet", "sent"},
      {{}, "Entwürfe", "drafts"},
      {{}, "Gelöschte Elemente", "trash"},
      {{}, "Presentations", "sent"},
      {{}, "Cabinet", "trash"},
      {{}, "Angelegenheiten", "trash"},
      {{}, "Spam", "junk"},
      {{}, "Archiv 2020", "archive"},
      {{}, "Deleted Items", "trash"},
  };
  for (const auto& row : rows) {
    // The attributes are normalised first, because the role is looked up by names without
    // backslash and in lower case.
    EXPECT_EQ(mailbox_type_for(mailbox_attribute_names(row.attributes), row.name), row.type)
        << row.name;
  }
}

// The path keeps the server's raw spelling, while the display name is decoded and cut down to its
// last segment.
TEST(MailboxInfoFromEntry, RawPathDecodedDisplayNameNoCounts) {
  platform::imap::ListEntry inbox{{"\\HasNoChildren"}, "/", "INBOX"};
  auto info = mailbox_info_from_entry(inbox);
  EXPECT_EQ(info.path, "INBOX");
  EXPECT_EQ(info.name, "INBOX");
  EXPECT_EQ(info.mailbox_type, "inbox");
  EXPECT_EQ(info.attributes, std::vector<std::string>{"hasnochildren"});
  EXPECT_EQ(info.total, 0u);
  EXPECT_EQ(info.unseen, 0u);
  EXPECT_TRUE(info.children.empty());

  struct Row {
    std::string raw;
    std::vector<std::string> attributes;
    std::string name;
    std::string type;
  };
  // An undecodable segment stays raw in the display name, so the user sees an odd name and not a
  // shortened one. A path that ends in "/" has an empty last segment and thus an empty name.
  const std::vector<Row> rows = {
      {"[Mail]/Sent Mail", {"\\Sent"}, "Sent Mail", "sent"},
      {"Entw&APw-rfe", {}, "Entwürfe", "drafts"},
      {"Gel&APY-schte Elemente", {}, "Gelöschte Elemente", "trash"},
      {"X&!!!-Y", {}, "X&!!!-Y", "folder"},
      {"Projects/", {}, "", "folder"},
      {"INBOX.Sent", {}, "INBOX.Sent", "sent"},  // only "/" splits the display name
  };
  for (const auto& row : rows) {
    // Every entry names "." as its delimiter, yet "[Mail]/Sent Mail" is still split at "/": the
    // display name does not follow the entry's delimiter.
    auto i = mailbox_info_from_entry({row.attributes, ".", row.raw});
    EXPECT_EQ(i.path, row.raw);
    EXPECT_EQ(i.name, row.name) << row.raw;
    EXPECT_EQ(i.mailbox_type, row.type) << row.raw;
  }
}

// Only the first entry is consulted. If it has no delimiter the answer is "/", even though the
// second entry offers ".". The entry with an empty name is the form in which an IMAP server
// answers a LIST with an empty pattern.
TEST(HierarchyDelimiter, FirstEntryElseSlash) {
  using platform::imap::ListEntry;
  EXPECT_EQ(hierarchy_delimiter_from({}), "/");
  EXPECT_EQ(hierarchy_delimiter_from({ListEntry{{"\\Noselect"}, ".", ""}}), ".");
  EXPECT_EQ(hierarchy_delimiter_from({ListEntry{{}, std::nullopt, ""}, ListEntry{{}, ".", "x"}}),
            "/");
}

}  // namespace
}  // namespace zelvo::mail
