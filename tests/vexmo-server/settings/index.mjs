// The settings side of the test server: registers its requests and the "accessrights" helper;
// the control, the certificate download and the demo's part are exported for main.mjs,
// protocol.mjs and the demo seed.
import './prefsLog.mjs'
import './account.mjs'
import './rules.mjs'
import './smime.mjs'
import './totpScript.mjs'
import './accessRights.mjs'

export { certificateRoute } from './smime.mjs'
export { handleSettingsControl } from './control.mjs'
export { seedSettingsDemo } from './demo.mjs'
