/*
 * Turns LIST replies into mailbox records and works out what each folder is for. Each reply passes
 * through the same steps: its name is decoded, its attributes are normalised, and both go into the
 * choice of a type, where an attribute outranks any word in the name. The server work is a single
 * LIST run through the adapter's retry; the rest is plain computation on the replies.
 */
#include "mail/imap/adapter_folders.h"

#include <array>
#include <utility>

#include "mail/imap/adapter.h"
#include "mail/imap/mailbox_names.h"

namespace zelvo::mail {

namespace {

namespace imap = platform::imap;

// Rules with fewer than four words leave the other slots as empty views.
struct NameRule {
  std::array<std::string_view, 4> words;
  std::string_view type;
};

// Tried in order after the INBOX test; the first rule with a word anywhere in the name wins.
constexpr std::array<NameRule, 5> kNameRules = {{
    {{"sent", "gesendet"}, "sent"},
    {{"draft", "entw"}, "drafts"},
    {{"trash", "deleted", "gel", "bin"}, "trash"},
    {{"junk", "spam"}, "junk"},
    {{"archive", "archiv"}, "archive"},
}};

// Expects names as mailbox_attribute_names makes them, lower-cased and without backslashes. An
// attribute that tells no role, such as "hasnochildren", gives an empty view, and the caller goes
// on to the next one.
std::string_view role_of_attribute(std::string_view name) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 9> kRoles = {{
      {"all", "all"},
      {"sent", "sent"},
      {"junk", "junk"},
      {"inbox", "inbox"},
      {"trash", "trash"},
      {"drafts", "drafts"},
      {"archive", "archive"},
      {"flagged", "important"},
      {"important", "important"},
  }};
  for (const auto& [attribute, role] : kRoles) {
    if (name == attribute) return role;
  }
  return {};
}

}  // namespace

std::vector<std::string> mailbox_attribute_names(const std::vector<std::string>& attributes) {
  std::vector<std::string> names;
  names.reserve(attributes.size());
  for (const auto& attribute : attributes) {
    std::string_view text = attribute;
    while (!text.empty() && text.front() == '\\') {
      text.remove_prefix(1);
    }
    names.push_back(unicode_lower(text));
  }
  return names;
}

std::string mailbox_type_for(const std::vector<std::string>& attribute_names,
                             std::string_view decoded_name) {
  for (const auto& name : attribute_names) {
    std::string_view role = role_of_attribute(name);
    if (!role.empty()) return std::string(role);
  }
  std::string lower = unicode_lower(decoded_name);
  // Only the whole name counts here: "INBOX/Sent" is not the inbox and goes on to the word rules,
  // which make it "sent".
  if (lower == "inbox") return "inbox";
  for (const auto& rule : kNameRules) {
    for (std::string_view word : rule.words) {
      // The empty slots must be skipped, because an empty word is found in every name and would
      // make the first rule win for each folder.
      if (!word.empty() && lower.find(word) != std::string::npos) {
        return std::string(rule.type);
      }
    }
  }
  return "folder";
}

records::MailboxInfo mailbox_info_from_entry(const imap::ListEntry& entry) {
  records::MailboxInfo info;
  info.path = entry.name;
  std::string decoded = decode_mailbox_name(entry.name, BadSegment::KeepRaw);
  size_t slash = decoded.rfind('/');
  info.name = slash == std::string::npos ? decoded : decoded.substr(slash + 1);
  info.attributes = mailbox_attribute_names(entry.attributes);
  // The type is taken from the full decoded path, not the short name: "Sent/2023" is shown as
  // "2023" and is still typed "sent".
  info.mailbox_type = mailbox_type_for(info.attributes, decoded);
  return info;
}

std::string hierarchy_delimiter_from(const std::vector<imap::ListEntry>& entries) {
  if (entries.empty() || !entries.front().delimiter) {
    return "/";
  }
  return *entries.front().delimiter;
}

Result<std::vector<records::MailboxInfo>> list_mailboxes(const ImapAdapter& adapter) {
  auto entries =
      adapter.run_with_retry([](imap::Session& session) { return session.list("", "*"); });
  if (!entries.ok()) {
    return std::move(entries).take_error();
  }
  std::vector<records::MailboxInfo> out;
  out.reserve(entries->size());
  for (const auto& entry : *entries) {
    out.push_back(mailbox_info_from_entry(entry));
  }
  return out;
}

Result<std::string> get_hierarchy_delimiter(const ImapAdapter& adapter) {
  auto entries =
      adapter.run_with_retry([](imap::Session& session) { return session.list("", ""); });
  if (!entries.ok()) {
    return std::move(entries).take_error();
  }
  return hierarchy_delimiter_from(*entries);
}

}  // namespace zelvo::mail
