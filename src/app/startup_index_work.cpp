#include "app/startup_index_work.h"

#include "mail/idle/watcher_registry.h"
#include "mail/imap/adapter.h"
#include "mail/imap/adapter_indexing.h"

namespace zelvo::app {

AccountMailWork imap_account_mail_work() {
  return {[](const records::AccountConfig& config) {
            return mail::index_account_mailboxes(mail::ImapAdapter(config));
          },
          [](const records::AccountConfig& config) {
            return mail::list_mailbox_names(mail::ImapAdapter(config));
          },
          [](const records::AccountConfig& config, const std::string& mailbox,
             const platform::runtime::BroadcastSender& events) {
            return mail::watch_mailbox(config, mailbox, events);
          }};
}

}  // namespace zelvo::app
