// Account indexing: the headers of every mailbox of an account brought into its cache in one run
// on one pooled session (no time limit, no retry), and the listing of the selectable mailboxes
// that the watchers of a new account are started for.
#pragma once

#include <cstdint>
#include <stop_token>
#include <string>
#include <vector>

#include "base/expected.h"

namespace zelvo::mail {

class ImapAdapter;

// The number of new headers stored. A mailbox that cannot be selected or whose header fetch is
// refused is skipped; only a failed checkout or LIST ends the run ("LIST: {}", "LIST collect: {}").
// A stop asked on `stop` ends the run before the next mailbox, with the count so far.
Result<uint64_t> index_account_mailboxes(const ImapAdapter& adapter,
                                         const std::stop_token& stop = {});

// The raw names of the mailboxes not marked \Noselect, in the server's order.
Result<std::vector<std::string>> list_mailbox_names(const ImapAdapter& adapter);

}  // namespace zelvo::mail
