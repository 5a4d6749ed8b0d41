// The message exports: summaries, full messages, search results, threads, addresses, composing.
#include <functional>

#include "engine/email/addresses.h"
#include "engine/email/compose.h"
#include "engine/email/flags.h"
#include "engine/email/full_message.h"
#include "engine/email/html_text.h"
#include "engine/email/icalendar_request.h"
#include "engine/email/mime_parts.h"
#include "engine/email/signature.h"
#include "engine/email/subject.h"
#include "engine/email/summary.h"
#include "engine/email/threads.h"
#include "engine/exports/exports.h"
#include "engine/host/host.h"
#include "engine/utils/reader.h"
#include "engine/utils/text_case.h"

namespace zelvo::engine::exports {
namespace {

// A value of a search-result message: a member of that name, else the text of a child element.
std::optional<std::string> result_value(const Json& message, std::string_view key) {
  // A direct member wins over a child. Among the children the first one with exactly this tag ends
  // the search, even when it holds no text.
  if (auto t = text_of(member(message, key))) return t;
  if (const Json* children = member(message, "_children"); children && children->is_array()) {
    for (const auto& c : *children) {
      if (text_or(member(c, "_tagName")) == key) return text_or(member(c, "_text"));
    }
  }
  return std::nullopt;
}

Json address_list(const std::vector<email::NamedAddress>& list, const char* name_key) {
  Json out = Json::array();
  for (const auto& a : list) {
    Json j = Json::object();
    // Compared as string_view because == on two char pointers would compare their addresses.
    // "name" gives {name, email}; any other key gives {email, realName}.
    if (std::string_view(name_key) == "name") {
      j["name"] = a.name;
      j["email"] = a.email;
    } else {
      j["email"] = a.email;
      j["realName"] = a.name;
    }
    out.push_back(std::move(j));
  }
  return out;
}

}  // namespace

Text parseEmailSummary(In item, In folder) {
  return read_element_input(item, [&](const Element& el) -> Result<Json> {
    auto summary = email::summary_from_element(el, folder);
    // An element that yields no summary answers null, not an error.
    return summary ? std::move(*summary) : Json(nullptr);
  });
}

Text parseEmailSummaries(In items, In folder) {
  return read_elements_input(items, [&](const std::vector<Element>& elements) -> Result<Json> {
    Json list = Json::array();
    for (const Element& el : elements) {
      // Elements without a summary are left out, so the list can be shorter than the input and
      // positions need not match.
      if (auto summary = email::summary_from_element(el, folder))
        list.push_back(std::move(*summary));
    }
    return list;
  });
}

Text parseFullEmail(In answer, In folder, In uid) {
  return read_elements_input(answer, [&](const std::vector<Element>& elements) -> Result<Json> {
    // The folder and uid go into the record as the caller gave them; they are not read from the
    // answer.
    return email::full_message(elements, folder, uid);
  });
}

Text processResultMessage(In message) {
  return read_json_input(message, [&](const Json& m) -> Result<Json> {
    if (!m.is_object()) {
      return err("invalid type: expected a search result message, found " +
                 std::string(m.type_name()));
    }
    // Two lists are kept: flags still holds removals such as "-Junk" and is what the page gets
    // back, while resolved drops them and drives the derived fields. "Seen,-Flagged,$Label1" gives
    // three flags, read true, flagged false and the label "$Label1".
    const auto flags = email::split_flags(result_value(m, "FLAGS").value_or(""));
    const auto resolved = email::resolve_flags(flags);
    Json labels = Json::array();
    for (const auto& f : resolved) {
      // rfind with position 0 tests only the start of the text. Labels here are just the "$Label"
      // flags, narrower than labels_of, which takes every flag that is not a system flag.
      if (f.rfind("$Label", 0) == 0) labels.push_back(f);
    }
    Json j = Json::object();
    j["uid"] = result_value(m, "UID").value_or("");
    // The lower-case name is tried first, then "Mailbox", then an empty text.
    j["mailbox"] = result_value(m, "mailbox").value_or(result_value(m, "Mailbox").value_or(""));
    j["from"] = result_value(m, "From").value_or("");
    j["to"] = result_value(m, "To").value_or("");
    j["subject"] = result_value(m, "Subject").value_or("");
    // A missing date is null, whereas the other missing texts become "".
    if (auto date = result_value(m, "Date"))
      j["date"] = *date;
    else
      j["date"] = nullptr;
    // A size that is absent or not a number counts as 0.
    j["size"] = parse_integer(utils::trim(result_value(m, "Size").value_or(""))).value_or(0);
    j["flags"] = flags;
    j["read"] = email::has_flag(resolved, "Seen");
    j["flagged"] = email::has_flag(resolved, "Flagged");
    j["hasAttachment"] =
        email::has_attachment(result_value(m, "Content-Type").value_or(""), resolved);
    j["labels"] = std::move(labels);
    return j;
  });
}

Text parseSearchAttachments(In message) {
  return read_element_input(message, [&](const Element& el) -> Result<Json> {
    // The message may be wrapped in an outer element; without an EMail inside, the given element
    // is walked as the message itself.
    const Element* holder = el.find("EMail");
    return email::walk_message(holder ? *holder : el).attachments;
  });
}

Text extractICalendarRequest(In element) {
  return read_element_input(element, [&](const Element& el) -> Result<Json> {
    // A multipart gives its calendar part, with the other parts as attachmentParts.
    std::function<std::optional<Json>(const Element&, const Element*)> search =
        [&](const Element& e, const Element* parent) -> std::optional<Json> {
      // Tested before the children, so the search runs depth first and the first text/calendar
      // part in document order wins. Its direct parent goes along because the other parts are
      // found there; for the outermost element it is null.
      if (utils::iequals_ascii(e.attr_or("type"), "text") &&
          utils::iequals_ascii(e.attr_or("subtype"), "calendar")) {
        return email::icalendar_request_of(e, parent);
      }
      for (const Element& c : e.children) {
        // Only MIME children are entered, so a calendar part below an element with another tag is
        // not reached.
        if (c.tag != "MIME") continue;
        if (auto r = search(c, &e)) return r;
      }
      return std::nullopt;
    };
    auto found = search(el, nullptr);
    // With no part marked as text/calendar, the outer element itself gets one try before the
    // answer becomes null.
    if (!found) found = email::icalendar_request_of(el, nullptr);
    return found ? std::move(*found) : Json(nullptr);
  });
}

Text resolveFlags(In flags) {
  return read_json_input(flags, [&](const Json& v) -> Result<Json> {
    std::vector<std::string> list;
    if (v.is_string()) {
      // A single text is split at commas, but entries of an array are taken whole: "Seen,Flagged"
      // as one array entry stays one flag.
      list = email::split_flags(v.get<std::string>());
    } else if (v.is_array()) {
      for (const auto& f : v) {
        auto t = text_of(&f);
        // One entry that is not a text rejects the whole list, so the page never gets a partly
        // read one.
        if (!t) return err("invalid type: a flag is not a text");
        list.push_back(*t);
      }
    } else {
      return err("invalid type: expected a list of flags, found " + std::string(v.type_name()));
    }
    return Json(email::resolve_flags(list));
  });
}

Text parseEmailSignature(In body, In senderName, In senderAddress) {
  return dump(email::parse_signature(body, senderName, senderAddress));
}

Text htmlToText(In html) {
  return email::html_to_text(html);
}

Text buildThreads(In emails) {
  return read_json_input(emails, [](const Json& v) { return email::build_threads(v); });
}

Text addEmailToThread(In threads, In email_json) {
  return read_json_input(threads, [&](const Json& t) -> Result<Json> {
    // Parsed inside the callback so that a malformed email leaves by the same error path as
    // malformed threads.
    auto e = parse_json(email_json);
    if (!e) return std::move(e).take_error();
    return email::add_to_threads(t, *e);
  });
}

Text removeEmailFromThread(In threads, In uid, In folder) {
  return read_json_input(threads,
                         [&](const Json& t) { return email::remove_from_threads(t, uid, folder); });
}

Text normalizeSubject(In subject) {
  return email::normalize_subject(subject);
}

Text parseAddresses(In text) {
  // Strict form: entries without a usable address are dropped.
  return dump(address_list(email::parse_addresses(text), "name"));
}

Text parseRecipients(In text) {
  // Lenient form: an entry such as "Jane" without an "@" is kept, with "Jane" as its email and an
  // empty realName.
  return dump(address_list(email::parse_recipients(text), "realName"));
}

Text splitAddresses(In text) {
  return dump(Json(email::split_addresses(text)));
}

Text buildMimeMessage(In message, In boundary) {
  auto parsed = parse_json(message);
  // Failure is an empty text, both for malformed JSON and for a message that can't be built. A
  // built message always holds its fixed headers, so "" can't be mistaken for one.
  if (!parsed) return "";
  auto built = email::build_mime_message(*parsed, boundary);
  return built ? std::move(*built) : std::string();
}

Text encodeQuotedPrintable(In text) {
  return email::encode_quoted_printable(text);
}

Text wrapLongLines(In html, double maxLength) {
  // Written as a negation so that NaN, for which every comparison is false, also returns the text
  // unchanged, like 0 and negative values.
  if (!(maxLength >= 1)) return html;
  // Capped before the cast, because converting a double that size_t can't hold is undefined. The
  // fraction is cut off, so 2.9 wraps at 2.
  const double capped = maxLength > 1e9 ? 1e9 : maxLength;
  return email::wrap_long_lines(html, static_cast<std::size_t>(capped));
}

Text extractInlineImages(In html) {
  // The clock is read here and passed in; it becomes part of each image's content id.
  return dump(email::extract_inline_images(html, host::now_ms()));
}

Text sanitizeFilename(In name) {
  return email::sanitize_filename(name);
}

}  // namespace zelvo::engine::exports
