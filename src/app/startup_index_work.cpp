#include "app/startup_index_work.h"

#include "mail/idle/watcher_registry.h"
#include "mail/imap/adapter.h"
#include "mail/imap/adapter_indexing.h"

namespace zelvo::app {

AccountMailWork imap_account_mail_work() {
  return {[](const records::AccountConfig& config, const std::stop_token& stop) {
            return mail::index_account_mailboxes(mail::ImapAdapter(config), stop);
          },
          [](const records::AccountConfig& config) {
            return mail::list_mailbox_names(mail::ImapAdapter(config));
          },
          // Whichever mailbox is named, the account is watched whole: INBOX with IDLE and the
          // other mailboxes, those made later included, on one more connection.
          [](const records::AccountConfig& config, const std::string& /*mailbox*/,
             const platform::runtime::BroadcastSender& events) {
            return mail::watch_account(config, events);
          }};
}

}  // namespace zelvo::app
