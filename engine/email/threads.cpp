/*
 * Groups message summaries into conversations and keeps such groups up to date. Each entry point
 * reads its JSON into Message and Thread values, changes the groups, and ends in threads_json,
 * which sorts them and computes the totals anew. Messages belong together when their normalized
 * subjects are equal and their dates lie close enough. No state is kept between calls: the caller
 * passes the current threads in and gets the new list back.
 */
#include "engine/email/threads.h"

#include <algorithm>
#include <map>

#include "engine/email/addresses.h"
#include "engine/email/flags.h"
#include "engine/email/subject.h"
#include "engine/utils/dates.h"
#include "engine/utils/text_case.h"

namespace zelvo::engine::email {
namespace {

// 2592000 seconds are 30 days. The product, 2592000000, does not fit into a signed 32-bit integer,
// hence the LL.
constexpr std::int64_t kGapMs = 2592000LL * 1000;

// Keeps the original record, which is returned as it came; the other fields are read from it once
// for grouping, sorting and counting.
struct Message {
  Json record;
  std::string uid;
  std::string folder;
  std::string subject;
  std::string normalized;
  std::int64_t date = 0;
  bool unread = false;
  bool attachment = false;
};

struct Thread {
  std::string id;
  std::vector<Message> messages;
};

Result<Message> message_from(const Json& v) {
  if (!v.is_object()) {
    return err("invalid type: expected a message summary, found " + std::string(v.type_name()));
  }
  Message m;
  m.record = v;
  m.uid = text_or(member(v, "uid"));
  m.folder = text_or(member(v, "folder"));
  m.subject = text_or(member(v, "subject"));
  m.normalized = normalize_subject(m.subject);
  // A number is used as it stands and anything else is parsed as date text. A date that cannot be
  // read becomes 0, so the message sorts among the oldest.
  const Json* date = member(v, "date");
  if (date && date->is_number()) {
    m.date = integer_of(date).value_or(0);
  } else {
    m.date = utils::parse_any_date(text_or(date)).value_or(0);
  }
  // An explicit `read` value wins over the flags. With neither of them the message counts as
  // unread.
  if (auto read = bool_of(member(v, "read"))) {
    m.unread = !*read;
  } else {
    std::vector<std::string> flags;
    if (const Json* f = member(v, "flags"); f && f->is_array()) {
      for (const auto& x : *f) flags.push_back(text_or(&x));
    }
    m.unread = !has_flag(flags, "Seen");
  }
  m.attachment = bool_of(member(v, "hasAttachment")).value_or(false);
  return m;
}

// The first entry that is not an object fails the whole list; no partial result is returned.
Result<std::vector<Message>> messages_from(const Json& list) {
  if (!list.is_array()) {
    return err("invalid type: expected a list of messages, found " + std::string(list.type_name()));
  }
  std::vector<Message> out;
  for (const auto& v : list) {
    auto m = message_from(v);
    if (!m) return std::move(m).take_error();
    out.push_back(std::move(*m));
  }
  return out;
}

// Messages of equal date keep their order, so the same input gives the same result.
void sort_by_date(std::vector<Message>& messages) {
  std::stable_sort(messages.begin(), messages.end(),
                   [](const Message& a, const Message& b) { return a.date < b.date; });
}

// Prefers the display name, then the address between angle brackets, then the raw text. Double
// quotes are removed, so a quoted and an unquoted form of a name count as one participant.
std::string participant(const std::string& from) {
  std::string name = display_name_of(from);
  if (name.empty() && from.find('<') != std::string::npos) name = address_of(from);
  if (name.empty()) name = std::string(utils::trim(from));
  std::string cleaned;
  for (char c : name) {
    if (c != '"') cleaned.push_back(c);
  }
  return std::string(utils::trim(cleaned));
}

void add_unique(Json& list, const std::string& value) {
  if (value.empty()) return;
  for (const auto& v : list) {
    if (v.is_string() && v.get_ref<const std::string&>() == value) return;
  }
  list.push_back(value);
}

Json thread_json(Thread& t) {
  // Sorts the thread in place, which the code below relies on: the first message is the oldest and
  // gives the subject, the last one is the latest email.
  sort_by_date(t.messages);
  Json emails = Json::array();
  Json participants = Json::array();
  Json folders = Json::array();
  int unread = 0;
  bool attachment = false;
  for (const Message& m : t.messages) {
    emails.push_back(m.record);
    add_unique(participants, participant(text_or(member(m.record, "from"))));
    add_unique(folders, m.folder);
    unread += m.unread ? 1 : 0;
    attachment = attachment || m.attachment;
  }
  Json j = Json::object();
  j["id"] = t.id;
  j["subject"] = t.messages.empty() ? std::string() : t.messages.front().subject;
  j["normalizedSubject"] = t.messages.empty() ? std::string() : t.messages.front().normalized;
  j["emails"] = std::move(emails);
  j["latestEmail"] = t.messages.empty() ? Json(nullptr) : t.messages.back().record;
  j["unreadCount"] = unread;
  j["totalCount"] = t.messages.size();
  j["participants"] = std::move(participants);
  j["folders"] = std::move(folders);
  j["hasAttachment"] = attachment;
  return j;
}

std::int64_t latest(const Thread& t) {
  std::int64_t best = 0;
  bool any = false;
  for (const Message& m : t.messages) {
    // `any` lets the first message set the value, so a thread with only negative dates is not
    // reported as 0.
    if (!any || m.date > best) best = m.date;
    any = true;
  }
  return best;
}

Json threads_json(std::vector<Thread>& threads) {
  std::stable_sort(threads.begin(), threads.end(),
                   [](const Thread& a, const Thread& b) { return latest(a) > latest(b); });
  Json out = Json::array();
  for (Thread& t : threads) {
    // Threads that lost their last message are dropped here, so callers may leave empty ones
    // behind.
    if (!t.messages.empty()) out.push_back(thread_json(t));
  }
  return out;
}

// Built from uid and folder, because messages without a subject are never grouped: uid 7 in INBOX
// gives "_empty_7_INBOX".
std::string empty_id(const Message& m) {
  return "_empty_" + m.uid + "_" + m.folder;
}

std::vector<Thread> group(std::vector<Message> messages) {
  std::vector<Thread> threads;
  std::map<std::string, std::vector<Message>> by_subject;
  // The map iterates in alphabetical order; this list keeps the order in which subjects first
  // appeared, which decides between threads with equal latest dates.
  std::vector<std::string> order;
  for (Message& m : messages) {
    if (m.normalized.empty()) {
      Thread t{empty_id(m), {}};
      t.messages.push_back(std::move(m));
      threads.push_back(std::move(t));
      continue;
    }
    auto [it, inserted] = by_subject.try_emplace(m.normalized);
    if (inserted) order.push_back(m.normalized);
    it->second.push_back(std::move(m));
  }
  for (const std::string& subject : order) {
    std::vector<Message>& list = by_subject[subject];
    sort_by_date(list);
    int n = 0;
    Thread current{subject + ":0", {}};
    for (Message& m : list) {
      // The gap is measured from the previous message, not from the first. Messages on days 0, 25
      // and 50 stay in "offer:0"; one on day 81 is 31 days later and opens "offer:1". Exactly 30
      // days still belongs to the thread.
      if (!current.messages.empty() && m.date - current.messages.back().date > kGapMs) {
        threads.push_back(std::move(current));
        current = Thread{subject + ":" + std::to_string(++n), {}};
      }
      current.messages.push_back(std::move(m));
    }
    threads.push_back(std::move(current));
  }
  return threads;
}

// Only `id` and `emails` are read. Counts, participants and the other fields are computed again on
// output, so stale values in the input do no harm.
Result<std::vector<Thread>> threads_from(const Json& list) {
  if (!list.is_array()) {
    return err("invalid type: expected a list of threads, found " + std::string(list.type_name()));
  }
  std::vector<Thread> out;
  for (const auto& t : list) {
    if (!t.is_object()) return err("invalid type: a thread is not an object");
    Thread thread;
    thread.id = text_or(member(t, "id"));
    const Json* emails = member(t, "emails");
    if (emails != nullptr) {
      auto messages = messages_from(*emails);
      if (!messages) return std::move(messages).take_error();
      thread.messages = std::move(*messages);
    }
    out.push_back(std::move(thread));
  }
  return out;
}

bool same_message(const Message& m, std::string_view uid, std::string_view folder) {
  return m.uid == uid && m.folder == folder;
}

}  // namespace

Result<Json> build_threads(const Json& emails) {
  auto messages = messages_from(emails);
  if (!messages) return std::move(messages).take_error();
  auto threads = group(std::move(*messages));
  return threads_json(threads);
}

Result<Json> add_to_threads(const Json& threads_value, const Json& email) {
  auto threads = threads_from(threads_value);
  if (!threads) return std::move(threads).take_error();
  auto message = message_from(email);
  if (!message) return std::move(message).take_error();
  // An earlier copy with the same uid and folder is removed first, so adding a message again
  // replaces it. This has to come before `message` is moved from.
  for (Thread& t : *threads) {
    std::erase_if(t.messages,
                  [&](const Message& m) { return same_message(m, message->uid, message->folder); });
  }
  if (message->normalized.empty()) {
    Thread t{empty_id(*message), {}};
    t.messages.push_back(std::move(*message));
    threads->push_back(std::move(t));
    return threads_json(*threads);
  }
  Thread* target = nullptr;
  std::int64_t best_gap = 0;
  std::int64_t next = 0;
  const std::string prefix = message->normalized + ":";
  for (Thread& t : *threads) {
    // Finds the next free number for this subject: with "offer:0" and "offer:2" it is 3. It runs
    // before the check for empty threads, so a thread just emptied still reserves its number.
    if (t.id.compare(0, prefix.size(), prefix) == 0) {
      if (auto n = parse_integer(std::string_view(t.id).substr(prefix.size()))) {
        next = std::max(next, *n + 1);
      }
    }
    if (t.messages.empty() || t.messages.front().normalized != message->normalized) continue;
    for (const Message& m : t.messages) {
      // The thread with the message nearest in time wins, before or after the new one. With
      // messages on day 0 in one thread and day 50 in another, day 28 has gaps of 28 and 22 and
      // joins the second. On a tie the earlier thread in the list is kept.
      const std::int64_t gap =
          m.date > message->date ? m.date - message->date : message->date - m.date;
      if (gap <= kGapMs && (target == nullptr || gap < best_gap)) {
        target = &t;
        best_gap = gap;
      }
    }
  }
  // `target` points into the vector, so a thread is appended only in the other branch, where no
  // pointer is in use.
  if (target != nullptr) {
    target->messages.push_back(std::move(*message));
  } else {
    std::string id = prefix + std::to_string(next);
    Thread t{std::move(id), {}};
    t.messages.push_back(std::move(*message));
    threads->push_back(std::move(t));
  }
  return threads_json(*threads);
}

Result<Json> remove_from_threads(const Json& threads_value, std::string_view uid,
                                 std::string_view folder) {
  auto threads = threads_from(threads_value);
  if (!threads) return std::move(threads).take_error();
  // A message that is not found is no error. A thread is not split when the removal leaves a gap
  // of more than 30 days.
  for (Thread& t : *threads) {
    std::erase_if(t.messages, [&](const Message& m) { return same_message(m, uid, folder); });
  }
  return threads_json(*threads);
}

}  // namespace zelvo::engine::email
