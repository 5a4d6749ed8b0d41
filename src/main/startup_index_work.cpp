/*
 * Ties account mail work to the IMAP bridge through three callables that index an account's
 * mailboxes, list their names and watch one mailbox.
 */
#include "main/startup_index_work.h"

#include "bridge/idle_watcher_registry.h"
#include "bridge/imap_adapter.h"
#include "bridge/imap_adapter_indexing.h"

namespace zelvo::app {

AccountMailWork imap_account_mail_work() {
  // The initializers fill the result by position; the lambdas capture nothing, and the first two
  // build a fresh adapter per call.
  return {[](const records::AccountConfig& config) {
            return bridge::index_account_mailboxes(bridge::ImapAdapter(config));
          },
          [](const records::AccountConfig& config) {
            return bridge::list_mailbox_names(bridge::ImapAdapter(config));
          },
          [](const records::AccountConfig& config, const std::string& mailbox,
             const platform::runtime::BroadcastSender& events) {
            return bridge::watch_mailbox(config, mailbox, events);
          }};
}

}  // namespace zelvo::app
