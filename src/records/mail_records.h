// The records in which mail crosses the command interface and the mail cache's JSON columns.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/expected.h"
#include "records/json_reader.h"

namespace zelvo::records {

struct Address {
  std::string name;  // may be empty
  std::string email;

  bool operator==(const Address&) const = default;
};

// One message of a message list; only written.
struct MessageSummary {
  std::string uid;  // decimal text
  std::string mailbox;
  std::string subject;
  std::vector<Address> from;
  std::vector<Address> to;
  std::vector<Address> cc;
  std::string date;
  std::vector<std::string> flags;  // without the leading backslash
  uint64_t size = 0;
  bool has_attachments = false;
  std::string preview;

  bool operator==(const MessageSummary&) const = default;
};

// One node of a mailbox tree; only written.
struct MailboxInfo {
  std::string path;  // the server's raw name
  std::string name;  // display name
  std::string mailbox_type;
  uint32_t total = 0;
  uint32_t unseen = 0;
  std::vector<MailboxInfo> children;
  std::vector<std::string> attributes;

  bool operator==(const MailboxInfo&) const = default;
};

struct AttachmentInfo;

// An attached message. Its bodies come html first, unlike MessageDetail.
struct InnerEmail {
  std::string subject;
  std::string from;
  std::string to;
  std::string cc;
  std::string date;
  std::string html_body;
  std::string text_body;
  std::vector<AttachmentInfo> attachments;

  bool operator==(const InnerEmail&) const = default;
};

// One attachment of a received message.
struct AttachmentInfo {
  std::string id;  // the part id the attachment operations take back
  std::string filename;
  std::string content_type;
  uint64_t size = 0;
  std::optional<std::string> content_id;  // key left out when none
  bool is_inline = false;                 // key "inline", written only when true
  std::optional<InnerEmail> inner_email;  // key left out when none

  bool operator==(const AttachmentInfo&) const = default;
};

// One opened message; only written.
struct MessageDetail {
  std::string uid;
  std::string mailbox;
  std::string subject;
  std::vector<Address> from;
  std::vector<Address> to;
  std::vector<Address> cc;
  std::vector<Address> bcc;
  std::string date;
  std::vector<std::string> flags;
  std::string text_body;
  std::string html_body;
  std::vector<AttachmentInfo> attachments;
  std::vector<std::pair<std::string, std::string>> headers;  // (name, value), written as [n, v]

  bool operator==(const MessageDetail&) const = default;
};

// One attachment of a message to send; only read.
struct AttachmentData {
  std::string filename;
  std::string content_type;
  std::string data_base64;

  bool operator==(const AttachmentData&) const = default;
};

// A message to send or to save as a draft; only read.
struct SendRequest {
  Address from;
  std::vector<Address> to;
  std::vector<Address> cc;
  std::vector<Address> bcc;
  std::string subject;
  std::string text_body;
  std::string html_body;
  std::vector<AttachmentData> attachments;
  std::optional<std::string> in_reply_to;
  std::optional<std::string> references;
  bool save_to_sent = false;
  bool sign_message = false;
  bool encrypt_message = false;

  bool operator==(const SendRequest&) const = default;
};

// The cache columns to_json and cc_json: a compact array of {"name","email"} objects.
Result<std::vector<Address>> address_list_from_json(std::string_view text);
std::string address_list_to_json(const std::vector<Address>& list);
nlohmann::json address_to_value(const Address& address);

nlohmann::json message_summaries_to_value(const std::vector<MessageSummary>& list);
nlohmann::json mailbox_info_to_value(const std::vector<MailboxInfo>& list);
nlohmann::json message_detail_to_value(const MessageDetail& detail);

// The cache column attachments_json.
Result<std::vector<AttachmentInfo>> attachment_infos_from_json(std::string_view text);
std::string attachment_infos_to_json(const std::vector<AttachmentInfo>& list);
nlohmann::json attachment_infos_to_value(const std::vector<AttachmentInfo>& list);

// The msg argument of sending and draft saving; errors carry no position.
Result<SendRequest> send_request_from_value(const nlohmann::json& value);

ReadStatus read_value(Deserializer& d, Address& out);
ReadStatus read_value(Deserializer& d, InnerEmail& out);
ReadStatus read_value(Deserializer& d, AttachmentInfo& out);
ReadStatus read_value(Deserializer& d, AttachmentData& out);
ReadStatus read_value(Deserializer& d, SendRequest& out);

}  // namespace zelvo::records
