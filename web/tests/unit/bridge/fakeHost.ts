import { chooseHost } from '@/bridge/host'
import type { OstraneInternals } from '@/bridge/hostGlobals'

export interface FakeHost {
  calls: { cmd: string; args: Record<string, unknown> }[]
  /** Answers by command name: a value, or a function of the arguments; throwing rejects. */
  answers: Record<string, unknown>
  /** Delivers an event to every listener of that name, as the host's event layer does. */
  emit(event: string, payload: unknown): void
  uninstall(): void
}

/**
 * Installs a stand-in of the host's page interface that records calls and answers from a table,
 * and chooses the host again, as a start inside the program would; `uninstall` undoes both.
 */
export function installFakeHost(label = 'main'): FakeHost {
  const callbacks = new Map<number, (data: unknown) => void>()
  const listeners: { event: string; id: number; handler: number }[] = []
  let nextCallback = 1
  let nextEvent = 1
  const fake: FakeHost = {
    calls: [],
    answers: {},
    emit(event, payload) {
      for (const l of listeners.filter((x) => x.event === event)) {
        callbacks.get(l.handler)?.({ event, id: l.id, payload })
      }
    },
    uninstall() {
      delete window.__OSTRANE_INTERNALS__
      delete window.__OSTRANE_EVENT_PLUGIN_INTERNALS__
      chooseHost()
    },
  }
  const internals: OstraneInternals = {
    async invoke(cmd, args = {}) {
      fake.calls.push({ cmd, args })
      if (cmd === 'plugin:event|listen') {
        const id = nextEvent++
        listeners.push({ event: String(args.event), id, handler: Number(args.handler) })
        return id
      }
      if (cmd === 'plugin:event|unlisten') {
        const at = listeners.findIndex((l) => l.id === args.eventId && l.event === args.event)
        if (at >= 0) listeners.splice(at, 1)
        return null
      }
      const answer = fake.answers[cmd]
      return typeof answer === 'function' ? answer(args) : (answer ?? null)
    },
    transformCallback(callback) {
      const id = nextCallback++
      callbacks.set(id, callback as (data: unknown) => void)
      return id
    },
    metadata: { currentWindow: { label }, currentWebview: { label, windowLabel: label } },
  }
  window.__OSTRANE_INTERNALS__ = internals
  window.__OSTRANE_EVENT_PLUGIN_INTERNALS__ = {
    unregisterListener(_event, eventId) {
      const l = listeners.find((x) => x.id === eventId)
      if (l) callbacks.delete(l.handler)
    },
  }
  chooseHost()
  return fake
}
