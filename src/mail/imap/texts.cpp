/*
 * Checks caller text and turns it into the arguments of IMAP commands. Flags and UIDs are held to
 * a strict character set and joined, while mailbox names and search texts are quoted after line
 * breaks are refused. The first bad item ends the call with an error, so no partial list is
 * returned.
 */
#include "mail/imap/texts.h"

#include "platform/imap/quoting.h"

namespace zelvo::mail {

namespace {

// The match is case-sensitive: "seen" stays a plain keyword, and "\Seen" passes through as it is.
std::string_view system_flag(std::string_view name) {
  if (name == "Seen") return "\\Seen";
  if (name == "Answered") return "\\Answered";
  if (name == "Flagged") return "\\Flagged";
  if (name == "Deleted") return "\\Deleted";
  if (name == "Draft") return "\\Draft";
  return name;
}

// An IMAP atom: one or more characters from ! to ~ other than ( ) { % * " \ ] (RFC 3501).
bool is_atom(std::string_view text) {
  if (text.empty()) {
    return false;
  }
  for (char ch : text) {
    // Bytes from 0x80 up are refused whether char is signed (negative, so below the blank) or
    // unsigned (above ~).
    if (ch <= ' ' || ch > '~' || ch == '(' || ch == ')' || ch == '{' || ch == '%' || ch == '*' ||
        ch == '"' || ch == '\\' || ch == ']') {
      return false;
    }
  }
  return true;
}

// A keyword (an atom) or a system flag (one backslash, then an atom).
bool is_flag(std::string_view name) {
  // One backslash is taken off at most: "\\Seen" with two fails on the second, and a lone
  // backslash leaves an empty name, which is no atom.
  if (!name.empty() && name.front() == '\\') {
    name.remove_prefix(1);
  }
  return is_atom(name);
}

// The digits are never converted to a number, so a long UID cannot overflow here.
bool is_decimal(std::string_view text) {
  if (text.empty()) {
    return false;
  }
  for (char ch : text) {
    if (ch < '0' || ch > '9') {
      return false;
    }
  }
  return true;
}

}  // namespace

imap::ImapResult<std::string> flag_list_text(const std::vector<std::string>& flags) {
  std::string out = "(";
  for (size_t i = 0; i < flags.size(); ++i) {
    auto safe = imap::refuse_line_breaks(flags[i], "flag");
    if (!safe.ok()) {
      return std::move(safe).take_error();
    }
    if (!is_flag(flags[i])) {
      return imap::imap_error(imap::ErrorKind::Validate, "invalid flag `" + flags[i] + "`");
    }
    if (i > 0) {
      out += ' ';
    }
    out += system_flag(flags[i]);
  }
  out += ')';
  return out;
}

imap::ImapResult<std::string> uid_set_text(const std::vector<std::string>& uids) {
  std::string out;
  for (size_t i = 0; i < uids.size(); ++i) {
    if (!is_decimal(uids[i])) {
      return imap::imap_error(imap::ErrorKind::Validate, "invalid UID `" + uids[i] + "`");
    }
    if (i > 0) {
      out += ',';
    }
    out += uids[i];
  }
  return out;
}

imap::ImapResult<std::string> quote_mailbox_name(std::string_view name) {
  // Quoting escapes backslashes and double quotes alone, so line breaks have to be refused before
  // it.
  auto safe = imap::refuse_line_breaks(name, "mailbox name");
  if (!safe.ok()) {
    return std::move(safe).take_error();
  }
  return imap::quoted(name);
}

imap::ImapResult<std::string> quote_search_text(std::string_view text) {
  auto safe = imap::refuse_line_breaks(text, "search text");
  if (!safe.ok()) {
    return std::move(safe).take_error();
  }
  return imap::quoted(text);
}

}  // namespace zelvo::mail
