#include "mail/imap/adapter_mailboxes.h"

#include <algorithm>

#include "mail/cache/mail_cache.h"
#include "mail/imap/adapter.h"
#include "platform/imap/quoting.h"

namespace zelvo::mail {

namespace imap = platform::imap;

namespace {

// The delimiter of the first reply to LIST "" "", or "/" when there is none or it is NIL.
imap::ImapResult<std::string> hierarchy_delimiter(imap::Session& session) {
  auto entries = session.list("", "");
  if (!entries.ok()) {
    return entries.take_error();
  }
  if (entries->empty() || !entries->front().delimiter) {
    return std::string("/");
  }
  return *entries->front().delimiter;
}

imap::ImapResult<void> delete_descendants(imap::Session& session, const std::string& path) {
  auto delimiter = hierarchy_delimiter(session);
  if (!delimiter.ok()) {
    return delimiter.take_error();
  }
  auto entries = session.list("", path + *delimiter + "*");
  if (!entries.ok()) {
    return entries.take_error();
  }
  for (const auto& name : descendants_in_deletion_order(*entries, path, *delimiter)) {
    (void)session.unsubscribe(name);
    (void)session.remove(name);
  }
  return {};
}

}  // namespace

std::vector<std::string> descendants_in_deletion_order(const std::vector<imap::ListEntry>& entries,
                                                       std::string_view path,
                                                       std::string_view delimiter) {
  std::string prefix = std::string(path) + std::string(delimiter);
  std::vector<std::string> names;
  for (const auto& entry : entries) {
    if (entry.name.size() > prefix.size() && entry.name.compare(0, prefix.size(), prefix) == 0) {
      names.push_back(entry.name);
    }
  }
  std::stable_sort(names.begin(), names.end(),
                   [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  return names;
}

Status create_mailbox(const ImapAdapter& adapter, const std::string& path) {
  return adapter.run_with_retry([&](imap::Session& session) -> imap::ImapResult<void> {
    auto created = session.create(path);
    if (!created.ok()) {
      return created;
    }
    (void)session.subscribe(path);
    return {};
  });
}

Status delete_mailbox(const ImapAdapter& adapter, const std::string& path, bool recursive) {
  // Refused before anything is sent, not only before the final DELETE.
  auto safe = imap::refuse_line_breaks(path, "mailbox name");
  if (!safe.ok()) {
    return err(safe.error().text());
  }
  Status done = adapter.run_with_retry([&](imap::Session& session) -> imap::ImapResult<void> {
    if (recursive) {
      auto children = delete_descendants(session, path);
      if (!children.ok()) {
        return children;
      }
    }
    (void)session.unsubscribe(path);
    return session.remove(path);
  });
  if (!done.ok()) {
    return done;
  }
  delete_mailbox_tree_task(adapter.id(), path);
  return {};
}

Status rename_mailbox(const ImapAdapter& adapter, const std::string& from, const std::string& to) {
  Status done = adapter.run_with_retry([&](imap::Session& session) -> imap::ImapResult<void> {
    auto renamed = session.rename(from, to);
    if (!renamed.ok()) {
      return renamed;
    }
    (void)session.unsubscribe(from);
    (void)session.subscribe(to);
    return {};
  });
  if (!done.ok()) {
    return done;
  }
  delete_mailbox_tree_task(adapter.id(), from);
  return {};
}

}  // namespace zelvo::mail
