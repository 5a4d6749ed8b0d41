// This backend neither signs nor encrypts mail. A request that asks for S/MIME fails before
// anything is sent or stored, rather than going out unsigned and unencrypted as a success.
#pragma once

#include <string_view>

#include "base/expected.h"
#include "records/mail_records.h"

namespace zelvo::mail {

// `outcome` completes the error text: "the message was not sent", "the draft was not saved".
inline Status refuse_smime(const records::SendRequest& request, std::string_view outcome) {
  if (!request.sign_message && !request.encrypt_message) {
    return {};
  }
  std::string_view asked = request.sign_message && request.encrypt_message
                               ? "signing and encryption are"
                           : request.sign_message ? "signing is"
                                                  : "encryption is";
  return err("S/MIME " + std::string(asked) +
             " not supported by this account: " + std::string(outcome));
}

}  // namespace zelvo::mail
