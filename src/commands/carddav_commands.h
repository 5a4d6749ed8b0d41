// The contacts commands of the page: carddav_get_addressbooks, carddav_get_contacts,
// carddav_create_contact, carddav_update_contact and carddav_delete_contact.
#pragma once

#include "app/dispatcher.h"

namespace zelvo::commands {

void register_carddav_commands(app::CommandTable& table);

}  // namespace zelvo::commands
