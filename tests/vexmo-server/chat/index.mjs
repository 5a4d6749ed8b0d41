// The chat side of the test server: roster, presence, messages and signal bindings, the IM logs
// in the file requests, "/sessionadmin.wzqk", and the control commands under /control/chat/.
import './presence.mjs'
import './roster.mjs'
import './messages.mjs'
import './files.mjs'

export { handleChatControl } from './control.mjs'
export { sessionAdminRoute } from './admin.mjs'
export { seedChatDemo } from './demo.mjs'
