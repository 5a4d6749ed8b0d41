/*
 * Reads the JSON body of a token reply through a three-entry field table; only access_token is
 * required, and the other two fill optionals that may stay empty.
 */
#include "records/token_reply.h"

#include <array>

namespace zelvo::records {
namespace {

using K = FieldKind;
using T = TokenReply;

constexpr std::array<Field<T>, 3> kFields = {
    field<&T::access_token>("access_token", K::required),
    field<&T::refresh_token>("refresh_token", K::optional),
    field<&T::expires_in>("expires_in", K::optional),
};

}  // namespace

ReadStatus read_value(Deserializer& d, TokenReply& out) {
  return read_record<T>(d, "R", kFields, out);
}

Result<TokenReply> token_reply_from_json(std::string_view text) {
  return from_json_text<TokenReply>(text);
}

}  // namespace zelvo::records
