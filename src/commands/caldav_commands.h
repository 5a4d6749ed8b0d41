// The calendar commands of the page: caldav_get_calendars, caldav_get_events,
// caldav_create_event, caldav_update_event, caldav_delete_event and caldav_debug_propfind.
#pragma once

#include "app/dispatcher.h"

namespace zelvo::commands {

void register_caldav_commands(app::CommandTable& table);

}  // namespace zelvo::commands
