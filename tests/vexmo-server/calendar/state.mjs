// The calendar side's settings that a world reset drops: publishes set to fail and the Zoom
// stub's behaviour and the requests it received.
const states = new WeakMap()

export const ZOOM_BASES = ['http://127.0.0.1:5001', 'http://localhost:5001']

export function calendarState(world) {
  let s = states.get(world.users)
  if (!s) {
    s = {
      failPublish: [], // [{user, count, error}]
      zoom: { mode: 'ok', bases: [...ZOOM_BASES], requests: [], meetings: 0 },
    }
    states.set(world.users, s)
  }
  return s
}
