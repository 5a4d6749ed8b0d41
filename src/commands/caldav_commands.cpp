/*
 * Serves the page's calendar commands by reading the arguments, running a callback on the
 * account's calendar backend and turning the result into JSON. Arguments are read before the
 * account is looked up, so a malformed request fails without reaching a backend. The PROPFIND
 * command differs: it finds the account entry itself, because it needs the configuration and the
 * concrete adapter rather than the backend interface.
 */
#include "commands/caldav_commands.h"

#include "app/dav_account_call.h"
#include "dav/caldav_adapter.h"
#include "dav/debug_propfind.h"
#include "records/calendar_event.h"

namespace zelvo::commands {

namespace {

using dav::CalendarBackend;
using nlohmann::json;

// Converts the "event" argument into a record. A conversion failure is reported through
// args.invalid, so the page sees it as a fault of that argument, like a missing one.
Result<records::CalendarEvent> read_event(const app::ArgReader& args) {
  ZELVO_ASSIGN_OR_RETURN(json value, args.value("event"));
  auto event = records::calendar_event_from_value(value);
  if (!event) return args.invalid("event", event.error());
  return event;
}

Result<json> get_calendars(app::CommandContext& context) {
  ZELVO_ASSIGN_OR_RETURN(std::string account_id, context.args.text("accountId"));
  return app::call_calendar_backend(
      context.state, account_id, [](CalendarBackend& calendar) -> Result<json> {
        ZELVO_ASSIGN_OR_RETURN(auto calendars, calendar.get_calendars());
        // Starts as an array so that an account without calendars answers [] and not null, which
        // is what a default json value would give.
        json reply = json::array();
        for (const auto& info : calendars) {
          // The nested braces become one object because each inner pair starts with a string. The
          // color key is present even without a colour:
          // {"color":null,"id":"a","name":"Home","writable":true}.
          reply.push_back({{"color", info.color ? json(*info.color) : json(nullptr)},
                           {"id", info.id},
                           {"name", info.name},
                           {"writable", info.writable}});
        }
        return reply;
      });
}

// from and to are passed on as the page's text, without parsing or an order check at this level.
// The callback captures the locals by reference, so it must have run by the time
// call_calendar_backend returns.
Result<json> get_events(app::CommandContext& context) {
  ZELVO_ASSIGN_OR_RETURN(std::string account_id, context.args.text("accountId"));
  ZELVO_ASSIGN_OR_RETURN(std::string calendar_id, context.args.text("calendarId"));
  ZELVO_ASSIGN_OR_RETURN(std::string from, context.args.text("from"));
  ZELVO_ASSIGN_OR_RETURN(std::string to, context.args.text("to"));
  return app::call_calendar_backend(
      context.state, account_id, [&](CalendarBackend& calendar) -> Result<json> {
        ZELVO_ASSIGN_OR_RETURN(auto events, calendar.get_events(calendar_id, from, to));
        json reply = json::array();
        for (const auto& event : events) reply.push_back(records::calendar_event_to_value(event));
        return reply;
      });
}

Result<json> create_event(app::CommandContext& context) {
  ZELVO_ASSIGN_OR_RETURN(std::string account_id, context.args.text("accountId"));
  ZELVO_ASSIGN_OR_RETURN(std::string calendar_id, context.args.text("calendarId"));
  ZELVO_ASSIGN_OR_RETURN(records::CalendarEvent event, read_event(context.args));
  return app::call_calendar_backend(
      context.state, account_id, [&](CalendarBackend& calendar) -> Result<json> {
        // The move empties the captured event, so the callback can do its work only once; a helper
        // that retried it would send a moved-from event.
        ZELVO_ASSIGN_OR_RETURN(std::string uid,
                               calendar.create_event(calendar_id, std::move(event)));
        // The reply is the UID the backend returned, which the page needs for a later update or
        // delete.
        return json(uid);
      });
}

// The uid argument says which event is changed, separately from the event data. As in
// create_event, the event is moved out, so the callback is good for a single run.
Result<json> update_event(app::CommandContext& context) {
  ZELVO_ASSIGN_OR_RETURN(std::string account_id, context.args.text("accountId"));
  ZELVO_ASSIGN_OR_RETURN(std::string calendar_id, context.args.text("calendarId"));
  ZELVO_ASSIGN_OR_RETURN(std::string uid, context.args.text("uid"));
  ZELVO_ASSIGN_OR_RETURN(records::CalendarEvent event, read_event(context.args));
  return app::call_calendar_backend(
      context.state, account_id, [&](CalendarBackend& calendar) -> Result<json> {
        ZELVO_RETURN_IF_ERROR(calendar.update_event(calendar_id, uid, std::move(event)));
        return json(nullptr);
      });
}

Result<json> delete_event(app::CommandContext& context) {
  ZELVO_ASSIGN_OR_RETURN(std::string account_id, context.args.text("accountId"));
  ZELVO_ASSIGN_OR_RETURN(std::string calendar_id, context.args.text("calendarId"));
  ZELVO_ASSIGN_OR_RETURN(std::string uid, context.args.text("uid"));
  // The page's copy: the version it read and the occurrence it removes, when it names them.
  dav::EventRemoval removal;
  // Both fields are optional: when the page leaves one out, the removal reaches the backend
  // without that detail and the command still goes ahead.
  ZELVO_ASSIGN_OR_RETURN(removal.etag, context.args.optional_text("etag"));
  ZELVO_ASSIGN_OR_RETURN(removal.recurrence_id, context.args.optional_text("recurrenceId"));
  return app::call_calendar_backend(
      context.state, account_id, [&](CalendarBackend& calendar) -> Result<json> {
        ZELVO_RETURN_IF_ERROR(calendar.delete_event(calendar_id, uid, removal));
        return json(nullptr);
      });
}

Result<json> debug_propfind(app::CommandContext& context) {
  ZELVO_ASSIGN_OR_RETURN(std::string account_id, context.args.text("accountId"));
  ZELVO_ASSIGN_OR_RETURN(std::string url, context.args.text("url"));
  ZELVO_ASSIGN_OR_RETURN(auto depth, context.args.optional_text("depth"));
  ZELVO_ASSIGN_OR_RETURN(auto body, context.args.optional_text("body"));
  // Held in a local until the function returns, because entry and adapter below point into the
  // accounts it gives access to.
  auto accounts = context.state.accounts->read();
  const app::AccountEntry* entry = app::bridge_find_account(*accounts, account_id);
  if (entry == nullptr) return err("account not found");
  // dynamic_cast yields null both for an absent backend and for one of another class, so either
  // case falls through to the contacts backend, which may be a CalDavAdapter too.
  const auto* adapter = dynamic_cast<const dav::CalDavAdapter*>(entry->calendar.get());
  if (adapter == nullptr) {
    adapter = dynamic_cast<const dav::CalDavAdapter*>(entry->contacts.get());
  }
  // adapter can still be null here, when neither backend is a CalDavAdapter; the call is made all
  // the same, with the entry's configuration.
  return dav::debug_propfind(entry->config, adapter, url, depth, body);
}

}  // namespace

// These names are what the page calls, so renaming one breaks its callers. All run as kAsync.
void register_caldav_commands(app::CommandTable& table) {
  table.add("caldav_get_calendars", app::Mode::kAsync, get_calendars);
  table.add("caldav_get_events", app::Mode::kAsync, get_events);
  table.add("caldav_create_event", app::Mode::kAsync, create_event);
  table.add("caldav_update_event", app::Mode::kAsync, update_event);
  table.add("caldav_delete_event", app::Mode::kAsync, delete_event);
  table.add("caldav_debug_propfind", app::Mode::kAsync, debug_propfind);
}

}  // namespace zelvo::commands
