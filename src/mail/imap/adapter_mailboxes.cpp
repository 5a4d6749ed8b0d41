#include "mail/imap/adapter_mailboxes.h"

#include <algorithm>

#include "mail/cache/mail_cache.h"
#include "mail/imap/adapter.h"
#include "mail/imap/mailbox_names.h"
#include "platform/imap/quoting.h"

namespace zelvo::mail {

namespace imap = platform::imap;

namespace {

// The delimiter of the first reply to LIST "" "", or "/" when there is none or it is NIL.
imap::ImapResult<std::string> hierarchy_delimiter(imap::Session& session) {
  auto entries = session.list("", "");
  if (!entries.ok()) {
    return std::move(entries).take_error();
  }
  if (entries->empty() || !entries->front().delimiter) {
    return std::string("/");
  }
  return *entries->front().delimiter;
}

imap::ImapResult<void> delete_descendants(imap::Session& session, const std::string& path) {
  auto delimiter = hierarchy_delimiter(session);
  if (!delimiter.ok()) {
    return std::move(delimiter).take_error();
  }
  auto entries = session.list("", path + *delimiter + "*");
  if (!entries.ok()) {
    return std::move(entries).take_error();
  }
  for (const auto& name : descendants_in_deletion_order(*entries, path, *delimiter)) {
    // A descendant the server keeps (its failure is ignored) stays subscribed too.
    if (session.remove(name).ok()) {
      (void)session.unsubscribe(name);  // a folder never subscribed answers NO
    }
  }
  return {};
}

// The subscribed folders strictly below `path` (LSUB), by name.
imap::ImapResult<std::vector<std::string>> subscribed_descendants(imap::Session& session,
                                                                  const std::string& path,
                                                                  const std::string& delimiter) {
  const std::string prefix = path + delimiter;
  auto safe = imap::refuse_line_breaks(prefix, "mailbox name");
  if (!safe.ok()) {
    return std::move(safe).take_error();
  }
  auto done = session.run("LSUB " + imap::quoted("") + " " + imap::quoted(prefix + "*"));
  if (!done.ok()) {
    return std::move(done).take_error();
  }
  std::vector<std::string> names;
  for (const auto& r : done->untagged) {
    if (!r.is("LSUB")) continue;
    auto entry = imap::list_entry_from(r);
    if (entry && entry->name.size() > prefix.size() &&
        entry->name.compare(0, prefix.size(), prefix) == 0) {
      names.push_back(entry->name);
    }
  }
  return names;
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

Status create_mailbox(const ImapAdapter& adapter, const std::string& name) {
  const std::string path = encode_mailbox_name(name);
  return adapter.run_with_retry([&](imap::Session& session) -> imap::ImapResult<void> {
    auto created = session.create(path);
    if (!created.ok()) {
      return created;
    }
    (void)session.subscribe(path);
    return {};
  });
}

Status delete_mailbox(const ImapAdapter& adapter, const std::string& name, bool recursive) {
  const std::string path = encode_mailbox_name(name);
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
    // Unsubscribed only once it is gone: a refused delete (a parent with children) leaves the
    // folder as the user saw it.
    auto removed = session.remove(path);
    if (!removed.ok()) {
      return removed;
    }
    (void)session.unsubscribe(path);  // a folder never subscribed answers NO
    return {};
  });
  if (!done.ok()) {
    return done;
  }
  delete_mailbox_tree_task(adapter.id(), path);
  return {};
}

Status rename_mailbox(const ImapAdapter& adapter, const std::string& old_name,
                      const std::string& new_name) {
  const std::string from = encode_mailbox_name(old_name);
  const std::string to = encode_mailbox_name(new_name);
  Status done = adapter.run_with_retry([&](imap::Session& session) -> imap::ImapResult<void> {
    // The server moves the folders below along, but not their subscriptions: those it had are
    // noted first and carried over to the new names.
    std::vector<std::string> subscribed;
    auto delimiter = hierarchy_delimiter(session);
    if (delimiter.ok()) {
      auto below = subscribed_descendants(session, from, *delimiter);
      if (below.ok()) subscribed = std::move(*below);
    }
    auto renamed = session.rename(from, to);
    if (!renamed.ok()) {
      return renamed;
    }
    // The answers are ignored: the rename itself is done, and a server may keep subscriptions
    // itself or refuse to unsubscribe a name that is gone.
    (void)session.unsubscribe(from);
    (void)session.subscribe(to);
    for (const auto& name : subscribed) {
      (void)session.unsubscribe(name);
      (void)session.subscribe(to + name.substr(from.size()));
    }
    return {};
  });
  if (!done.ok()) {
    return done;
  }
  delete_mailbox_tree_task(adapter.id(), from);
  return {};
}

}  // namespace zelvo::mail
