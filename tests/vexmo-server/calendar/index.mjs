// The calendar side of the test server: event calendars on top of the task side's calendar
// sessions, the shared mailboxes' rights, the Zoom stand-in, the seeded calendars and the control.
import '../mail/index.mjs'
import '../tasks/ops.mjs'
import '../src/ops/session.mjs'
import './ops.mjs'
import './mailboxes.mjs'
import './zoom.mjs'
import './seed.mjs'

export { handleCalendarControl } from './control.mjs'
export { calendarPart } from './routes.mjs'
export { seedCalendarDemo } from './demo.mjs'
