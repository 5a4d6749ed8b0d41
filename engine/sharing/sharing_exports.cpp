// The access-right and sharing exports.
#include "engine/exports/exports.h"
#include "engine/sharing/rights.h"
#include "engine/sharing/urls.h"

namespace zelvo::engine::exports {

// Exposes the access-right and link helpers as exports, each handing its arguments unchanged to
// one function of the `sharing` namespace and returning the result. Nothing is checked or stored
// at this level, so edge cases are settled below: empty rights give the preset "none", and an
// unknown preset name gives an empty text. The URL builders take four neighbouring arguments of
// one type, so a swapped pair would still compile; keep the order base, user, path, password.
Text parseRightsString(In rights) {
  return sharing::parse_rights(rights);
}
Text formatRights(In rights) {
  return sharing::format_rights(rights);
}
bool hasRight(In rights, In right) {
  return sharing::has_right(rights, right);
}
bool canRead(In rights) {
  return sharing::can_read(rights);
}
bool canWrite(In rights) {
  return sharing::can_write(rights);
}
bool canDelete(In rights) {
  return sharing::can_delete(rights);
}
bool isAdmin(In rights) {
  return sharing::is_admin(rights);
}
Text getPresetFromRights(In rights) {
  return sharing::preset_from_rights(rights);
}
Text getRightsFromPreset(In preset) {
  return sharing::rights_from_preset(preset);
}
bool isSharedPath(In path) {
  return sharing::is_shared_path(path);
}
Text getOwnerFromPath(In path) {
  return sharing::owner_of_path(path);
}

Text buildPublicUrl(In base, In user, In path, In password) {
  return sharing::public_url(base, user, path, password);
}
Text buildViewerUrl(In base, In user, In path, In password) {
  return sharing::viewer_url(base, user, path, password);
}
Text buildUploadUrl(In base, In user, In path, In password) {
  return sharing::upload_url(base, user, path, password);
}

}  // namespace zelvo::engine::exports
