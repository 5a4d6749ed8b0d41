/*
 * Serves the page's contacts commands: arguments are read first, then a callback runs on the
 * account's contacts backend and its result is turned into JSON. The account id selects the
 * backend, the address book id and uid select what it works on, and nothing is remembered between
 * commands. An error from an argument, the account lookup or the backend ends the command and
 * becomes its reply.
 */
#include "commands/carddav_commands.h"

#include "app/dav_account_call.h"
#include "records/contact.h"

namespace zelvo::commands {

namespace {

using dav::ContactsBackend;
using nlohmann::json;

// Turns the "contact" argument into a record before any backend is involved. The converter's own
// error text is kept but tied to the argument's name, so the page can tell which input was
// refused.
Result<records::Contact> read_contact(const app::ArgReader& args) {
  ZELVO_ASSIGN_OR_RETURN(json value, args.value("contact"));
  auto contact = records::contact_from_value(value);
  if (!contact) return args.invalid("contact", contact.error());
  return contact;
}

// The callback captures nothing, since the account id is used up by the lookup; the handlers below
// capture their locals by reference and so rely on the callback running before the call returns.
Result<json> get_addressbooks(app::CommandContext& context) {
  ZELVO_ASSIGN_OR_RETURN(std::string account_id, context.args.text("accountId"));
  return app::call_contacts_backend(
      context.state, account_id, [](ContactsBackend& contacts) -> Result<json> {
        ZELVO_ASSIGN_OR_RETURN(auto books, contacts.get_addressbooks());
        // An explicit array keeps the reply a list when there are no address books: [] instead of
        // null.
        json reply = json::array();
        for (const auto& book : books) {
          // Three string-led pairs make one object per book, such as
          // {"id":"a","name":"Work","writable":false}.
          reply.push_back({{"id", book.id}, {"name", book.name}, {"writable", book.writable}});
        }
        return reply;
      });
}

// Each contact goes through contact_to_value, the counterpart of the contact_from_value used in
// read_contact, so the page gets and sends contacts by way of the same record type.
Result<json> get_contacts(app::CommandContext& context) {
  ZELVO_ASSIGN_OR_RETURN(std::string account_id, context.args.text("accountId"));
  ZELVO_ASSIGN_OR_RETURN(std::string addressbook_id, context.args.text("addressbookId"));
  return app::call_contacts_backend(
      context.state, account_id, [&](ContactsBackend& contacts) -> Result<json> {
        ZELVO_ASSIGN_OR_RETURN(auto list, contacts.get_contacts(addressbook_id));
        json reply = json::array();
        for (const auto& contact : list) reply.push_back(records::contact_to_value(contact));
        return reply;
      });
}

Result<json> create_contact(app::CommandContext& context) {
  ZELVO_ASSIGN_OR_RETURN(std::string account_id, context.args.text("accountId"));
  ZELVO_ASSIGN_OR_RETURN(std::string addressbook_id, context.args.text("addressbookId"));
  ZELVO_ASSIGN_OR_RETURN(records::Contact contact, read_contact(context.args));
  return app::call_contacts_backend(
      context.state, account_id, [&](ContactsBackend& contacts) -> Result<json> {
        // The captured contact is moved into the backend, so this callback must not run twice: the
        // second run would create a contact from a moved-from record.
        ZELVO_ASSIGN_OR_RETURN(std::string uid,
                               contacts.create_contact(addressbook_id, std::move(contact)));
        // Returns the backend's UID, by which the page names this contact in update_contact and
        // delete_contact.
        return json(uid);
      });
}

Result<json> update_contact(app::CommandContext& context) {
  ZELVO_ASSIGN_OR_RETURN(std::string account_id, context.args.text("accountId"));
  ZELVO_ASSIGN_OR_RETURN(std::string addressbook_id, context.args.text("addressbookId"));
  ZELVO_ASSIGN_OR_RETURN(std::string uid, context.args.text("uid"));
  ZELVO_ASSIGN_OR_RETURN(records::Contact contact, read_contact(context.args));
  return app::call_contacts_backend(
      context.state, account_id, [&](ContactsBackend& contacts) -> Result<json> {
        // The target is given by addressbook_id and uid, not taken from the contact's own data at
        // this level. Success carries no data, hence the null reply.
        ZELVO_RETURN_IF_ERROR(contacts.update_contact(addressbook_id, uid, std::move(contact)));
        return json(nullptr);
      });
}

// Without an etag the backend receives nullopt and the deletion is still attempted; the page is
// not obliged to name a version.
Result<json> delete_contact(app::CommandContext& context) {
  ZELVO_ASSIGN_OR_RETURN(std::string account_id, context.args.text("accountId"));
  ZELVO_ASSIGN_OR_RETURN(std::string addressbook_id, context.args.text("addressbookId"));
  ZELVO_ASSIGN_OR_RETURN(std::string uid, context.args.text("uid"));
  // The version the page read, when it names it.
  ZELVO_ASSIGN_OR_RETURN(std::optional<std::string> etag, context.args.optional_text("etag"));
  return app::call_contacts_backend(
      context.state, account_id, [&](ContactsBackend& contacts) -> Result<json> {
        ZELVO_RETURN_IF_ERROR(contacts.delete_contact(addressbook_id, uid, etag));
        return json(nullptr);
      });
}

}  // namespace

// The registered names are the page's interface and must stay in step with it; the handler
// functions can be renamed freely, being local to this file.
void register_carddav_commands(app::CommandTable& table) {
  table.add("carddav_get_addressbooks", app::Mode::kAsync, get_addressbooks);
  table.add("carddav_get_contacts", app::Mode::kAsync, get_contacts);
  table.add("carddav_create_contact", app::Mode::kAsync, create_contact);
  table.add("carddav_update_contact", app::Mode::kAsync, update_contact);
  table.add("carddav_delete_contact", app::Mode::kAsync, delete_contact);
}

}  // namespace zelvo::commands
