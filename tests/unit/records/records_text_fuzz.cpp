// Fuzzes the readers with arbitrary text: they must never crash, and whatever reads must write
// and read back to the same record.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "records/account_config.h"
#include "records/calendar_event.h"
#include "records/contact.h"
#include "records/mail_records.h"
#include "records/notify_item.h"
#include "records/token_reply.h"

namespace {

using namespace zelvo::records;

// Input that is refused counts as a pass. Once something reads, its written form must read again
// and compare equal; otherwise the trap stops the process so the fuzzer records the input.
template <class T, class Write, class Read>
void expect_round_trip(const zelvo::Result<T>& read, Write write, Read read_again) {
  if (!read.ok()) return;
  auto again = read_again(write(*read));
  if (!again.ok() || !(*again == *read)) __builtin_trap();
}

}  // namespace

// The view covers exactly `size` bytes, with no terminating NUL to rely on. The text readers run
// first because they must cope with input that is not JSON.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  expect_round_trip(account_config_from_json(text), account_config_to_json,
                    account_config_from_json);
  expect_round_trip(address_list_from_json(text), address_list_to_json, address_list_from_json);
  expect_round_trip(attachment_infos_from_json(text), attachment_infos_to_json,
                    attachment_infos_from_json);
  (void)token_reply_from_json(text);

  // With exceptions turned off, a syntax error gives a discarded value, and the value readers are
  // skipped.
  const nlohmann::json value = nlohmann::json::parse(text, nullptr, false);
  if (value.is_discarded()) return 0;
  (void)send_request_from_value(value);
  expect_round_trip(calendar_event_from_value(value), calendar_event_to_value,
                    calendar_event_from_value);
  expect_round_trip(contact_from_value(value), contact_to_value, contact_from_value);
  // The item writer produces text while its reader takes a value, so the lambda parses in between.
  expect_round_trip(
      notify_item_from_value(value),
      [](const NotifyItem& n) { return nlohmann::json::parse(notify_item_to_json(n)); },
      notify_item_from_value);
  return 0;
}
