// Answer readers of the session, the account and its security settings.
#include <functional>

#include "engine/exports/exports.h"
#include "engine/processors/reader_helpers.h"
#include "engine/utils/reader.h"
#include "engine/utils/text_case.h"

namespace zelvo::engine::exports {
namespace {

using processors::Answer;
using processors::find_in;
using processors::first_field;
using processors::first_of;
using processors::first_record;
using processors::number_field;
using processors::read_answer;
using processors::record_of;
using processors::yes_field;

Json read_status(const Answer& a) {
  const Element& e = first_of(a);
  Json j = Json::object();
  // The same word serves as the field to look up and as the key of the result, so a name added
  // here is read and reported at once. All six keys are present even for an empty answer, with 0
  // for what is missing.
  for (const char* key : {"mailboxSize", "mailboxQuota", "messagesTotal", "messagesUnread",
                          "fileStorageSize", "fileStorageQuota"}) {
    j[key] = number_field(e, {key});
  }
  return j;
}

Json read_time(const Answer& a) {
  const Element& e = first_of(a);
  Json j = Json::object();
  // Times and zone are passed on as text, without parsing or conversion. The first spelling
  // present wins.
  j["gmtTime"] = first_field(e, {"gmtTime", "GMTTime", "time"}).value_or("");
  j["localTime"] = first_field(e, {"localTime", "LocalTime"}).value_or("");
  j["timeZone"] = first_field(e, {"timeZone", "TimeZone"}).value_or("");
  return j;
}

// Known values: name → value, from `subKey` entries (key and text) or from attributes.
Json known_values(const Answer& a) {
  Json j = Json::object();
  for (const Element& e : a) {
    // Attributes are read before the children, so a child of the same name replaces the attribute.
    // All elements write into one object, and a later element replaces equal names of an earlier
    // one.
    for (const auto& [k, v] : e.attrs) {
      if (k != "id") j[k] = v;
    }
    std::function<void(const Element&)> walk = [&](const Element& el) {
      for (const Element& c : el.children) {
        // A subKey with a key is taken whole: value_of turns it into a text or a record, and the
        // walk does not go below it.
        if (c.tag == "subKey" && c.attr("key")) {
          j[*c.attr("key")] = processors::value_of(c);
        } else if (c.children.empty()) {
          // Any other leaf is stored under its tag; a subKey without a key is treated this way
          // too.
          j[c.tag] = c.text_or_empty();
        } else {
          // Wrappers are flattened. A child "group" holding a leaf "lang" with text "en" gives
          // just lang "en", and the tag and attributes of "group" are not kept.
          walk(c);
        }
      }
    };
    walk(e);
  }
  return j;
}

}  // namespace

// The three readers here pass on the first element as a plain record, so the field names are the
// server's own and nested structures are left out.
Text processBalance(In answer) {
  return first_record(answer);
}
Text processCliExecute(In answer) {
  return first_record(answer);
}
Text processRunScript(In answer) {
  return first_record(answer);
}

Text processFallbackEmail(In answer) {
  return read_elements_input(answer, [](const Answer& a) -> Result<Json> {
    const Element& e = first_of(a);
    Json j = Json::object();
    std::string email = first_field(e, {"RecoverPassword", "email", "fallbackEmail"}).value_or("");
    // The address may also be the element's own text. This step runs both when none of the fields
    // is present and when the one found is empty.
    if (email.empty()) email = e.text_or_empty();
    j["email"] = email;
    return j;
  });
}

Text processGetSummary(In answer) {
  return read_elements_input(answer, [](const Answer& a) -> Result<Json> {
    const Element& e = first_of(a);
    Json j = Json::object();
    // Names later in each list are tried only when the earlier ones are absent. A missing count
    // becomes 0, so the result has the same keys for any answer.
    j["mailboxes"] = number_field(e, {"mailboxes", "mailboxCount"});
    j["storageUsed"] = number_field(e, {"storageUsed", "storage", "size"});
    j["storageQuota"] = number_field(e, {"storageQuota", "quota"});
    j["messages"] = number_field(e, {"messages", "messageCount"});
    j["contacts"] = number_field(e, {"contacts", "contactCount"});
    j["events"] = number_field(e, {"events", "eventCount"});
    j["tasks"] = number_field(e, {"tasks", "taskCount"});
    return j;
  });
}

Text processHttpCallResponse(In answer) {
  return read_elements_input(answer, [](const Answer& a) -> Result<Json> {
    // The result may be nested at any depth under retrievedURL; without one, the first top element
    // is read instead.
    const Element* r = find_in(a, "retrievedURL");
    const Element& e = r ? *r : first_of(a);
    Json j = Json::object();
    j["responseCode"] = number_field(e, {"responseCode", "code"});
    std::string body = first_field(e, {"responseText", "body"}).value_or("");
    // A body that is absent or empty as a field is taken from the element's own text. If that is
    // empty too, responseText is an empty string.
    if (body.empty()) body = e.text_or_empty();
    j["responseText"] = body;
    return j;
  });
}

Text processListKnownValues(In answer) {
  return read_answer(answer, known_values);
}

Text processSessionKnownValues(In answer) {
  return read_answer(answer, known_values);
}

Text processReadStatus(In answer) {
  return read_answer(answer, read_status);
}

Text processSessionReadStatus(In answer) {
  return read_answer(answer, read_status);
}

Text processReadTime(In answer) {
  return read_answer(answer, read_time);
}

Text processSessionReadTime(In answer) {
  return read_answer(answer, read_time);
}

Text processSMIMECert(In answer) {
  return read_elements_input(answer, [](const Answer& a) -> Result<Json> {
    // The certificate may be wrapped in other elements. When there is none, the fields are looked
    // for on the first top element.
    const Element* c = find_in(a, "certificate");
    const Element& e = c ? *c : first_of(a);
    Json j = Json::object();
    j["subject"] = first_field(e, {"subject", "Subject"}).value_or("");
    j["issuer"] = first_field(e, {"issuer", "Issuer"}).value_or("");
    // Both dates stay in the text form the server used. Nothing here checks whether the
    // certificate is in force.
    j["validFrom"] = first_field(e, {"validFrom", "notBefore", "ValidFrom"}).value_or("");
    j["validTill"] = first_field(e, {"validTill", "notAfter", "ValidTill"}).value_or("");
    j["email"] = first_field(e, {"email", "E-Mail", "emailAddress"}).value_or("");
    return j;
  });
}

Text processTotpSetup(In answer) {
  return read_elements_input(answer, [](const Answer& a) -> Result<Json> {
    const Element& e = first_of(a);
    Json j = Json::object();
    // Absence means that no setup is required. The code and the secret are empty strings when they
    // are not sent, so test them for content, not for presence.
    j["setupRequired"] = yes_field(e, {"setupRequired", "required"});
    j["qrCode"] = first_field(e, {"qrCode", "QRCode", "qr"}).value_or("");
    j["secret"] = first_field(e, {"secret"}).value_or("");
    return j;
  });
}

Text processTwoFactorInfo(In answer) {
  return read_elements_input(answer, [](const Answer& a) -> Result<Json> {
    const Element& e = first_of(a);
    Json j = Json::object();
    j["enabled"] = yes_field(e, {"enabled", "ready", "x2auth"});
    // The switch above is read from the first element only, while the methods are gathered from
    // the whole answer. A method is named by its name attribute or its text, and nameless ones are
    // dropped.
    j["methods"] = processors::names_of(processors::all_in(a, "method"), "name");
    return j;
  });
}

Text processVerifyIdentity(In answer) {
  return read_elements_input(answer, [](const Answer& a) -> Result<Json> {
    const Element& e = first_of(a);
    Json j = record_of(e);
    // Written after record_of, so a text such as "yes" copied from the answer is replaced by a
    // real boolean. A field that is present decides by its own words: result "no" gives false.
    j["verified"] = yes_field(e, {"verified", "result", "ok"}, !a.empty());
    return j;
  });
}

Text processWhoAmI(In answer) {
  return read_elements_input(answer, [](const Answer& a) -> Result<Json> {
    const Element& e = first_of(a);
    Json j = record_of(e);
    // Set after record_of, so both names exist even when the server sent neither. With only
    // account "x", the record keeps account and also gets userName "x".
    j["userName"] = first_field(e, {"userName", "user", "account"}).value_or("");
    j["realName"] = first_field(e, {"realName", "RealName"}).value_or("");
    return j;
  });
}

Text processSkinFileList(In answer) {
  return read_elements_input(answer, [](const Answer& a) -> Result<Json> {
    Json list = Json::array();
    // Searched at any depth, so a wrapper around the files makes no difference. An answer without
    // file elements gives an empty list.
    for (const Element* f : processors::all_in(a, "file")) {
      Json j = Json::object();
      // A file with neither name field is named by its text. A fileName that is present but empty
      // stays empty.
      j["name"] = first_field(*f, {"fileName", "name"}).value_or(f->text_or_empty());
      j["size"] = number_field(*f, {"size"});
      j["modified"] = first_field(*f, {"timeModified", "modified"}).value_or("");
      list.push_back(std::move(j));
    }
    return list;
  });
}

Text processSkinFileRead(In answer) {
  return read_elements_input(answer, [](const Answer& a) -> Result<Json> {
    const Element& e = first_of(a);
    Json j = Json::object();
    // Prefers the text of a base64 child and passes it on undecoded.
    j["content"] = processors::content_of(e);
    j["fileName"] = first_field(e, {"fileName", "name"}).value_or("");
    return j;
  });
}

}  // namespace zelvo::engine::exports
