// Stands in for the desktop host in Chromium. At document start of the top frame it runs the very
// scripts the host injects (read from the host's source, so the two cannot drift apart), with the
// host's message channel replaced by a binding to this object: every call is recorded here and
// answered from a table the test gives; `plugin:event|listen` and `unlisten` keep a listener
// registry like the host's, and `emit` delivers an event the way the host does.
import type { Page } from 'playwright-core'
import { readFileSync } from 'node:fs'
import { dirname, resolve } from 'node:path'
import { fileURLToPath } from 'node:url'
import { EventEmitter } from 'node:events'

export interface BridgeCall {
  window: string
  // The page load the call came from (a reload starts a new one).
  document: string
  cmd: string
  args: Record<string, unknown>
}

// A value, an error text, or a function of the arguments (a thrown Error or text is the error).
export type Answer =
  | { value: unknown }
  | { error: string }
  | ((args: Record<string, unknown>, call: BridgeCall) => unknown)

export interface StandInOptions {
  // The window label the metadata reports; "main" unless given.
  label?: string
  // Sets `window.__zelvoWindowKind` before any page script, as the host does for that window.
  windowKind?: string
  answers?: Record<string, Answer>
}

interface Listener {
  document: string
  id: number
  event: string
  target: { any: boolean; label: string }
  handler: number
}

const bindingName = '__zelvoStandInPost'

const hostScriptsFile = resolve(
  process.env.ZELVO_SOURCE_DIR ?? resolve(dirname(fileURLToPath(import.meta.url)), '../../../..'),
  'src/host/page_scripts.cpp',
)

// The host's document-start scripts: the bridge and the link-click rule, in its order.
function hostScripts(): { bridge: string; linkClick: string } {
  const source = readFileSync(hostScriptsFile, 'utf8')
  const raw = (name: string): string => {
    const m = new RegExp(`constexpr std::string_view ${name} = R"JS\\(([\\s\\S]*?)\\)JS";`).exec(
      source,
    )
    if (!m?.[1]) throw new Error(`${name} not found in ${hostScriptsFile}`)
    return m[1]
  }
  return { bridge: raw('kBridge'), linkClick: raw('kLinkClick') }
}

const hostChannel =
  'const channel = window.webkit.messageHandlers[@CHANNEL@];\n  const post = channel.postMessage.bind(channel);'

// The bridge script of the host with its channel replaced by the stand-in's binding, whose answer
// settles the call as the host's delivery does; each call carries the page load's id, kept in the
// variable named `loadVariable`.
export function standInBridgeScript(label: string, loadVariable: string): string {
  const { bridge } = hostScripts()
  if (!bridge.includes(hostChannel)) throw new Error('the host bridge no longer posts as expected')
  return bridge
    .replace('@TOKEN@', JSON.stringify('stand-in'))
    .replace('@LABEL@', JSON.stringify(label))
    .replace(
      hostChannel,
      `const post = (message) => window[${JSON.stringify(bindingName)}](${loadVariable}, message)` +
        `.then((text) => settle(message.life, message.id, JSON.parse(text)));`,
    )
}

function initScript(label: string, windowKind: string | undefined): string {
  const { linkClick } = hostScripts()
  const kind =
    windowKind === undefined ? '' : `window.__zelvoWindowKind = ${JSON.stringify(windowKind)};\n`
  // The host injects into the top frame only. One id per page load tells the listeners of an
  // earlier load apart.
  return `if (window === window.top) {
const zelvoStandInLoad = Math.random().toString(36).slice(2) + Date.now().toString(36);
Object.defineProperty(window, '__zelvoStandIn', { value: Object.freeze({ document: zelvoStandInLoad }) });
${standInBridgeScript(label, 'zelvoStandInLoad')}${linkClick}${kind}}
`
}

export class BridgeStandIn {
  readonly calls: BridgeCall[] = []
  private readonly answers = new Map<string, Answer>()
  private readonly listeners: Listener[] = []
  private readonly events = new EventEmitter()
  private nextListenerId = 1

  private constructor(
    readonly page: Page,
    readonly label: string,
  ) {}

  // Installs the stand-in in `page`; call before the page's first navigation.
  static async install(page: Page, options: StandInOptions = {}): Promise<BridgeStandIn> {
    const label = options.label ?? 'main'
    const standIn = new BridgeStandIn(page, label)
    for (const [cmd, answer] of Object.entries(options.answers ?? {})) standIn.answer(cmd, answer)
    await page.exposeBinding(bindingName, (_source, document: string, message: unknown) =>
      standIn.handle(document, message),
    )
    await page.addInitScript({ content: initScript(label, options.windowKind) })
    return standIn
  }

  // Sets (or replaces) the answer to `cmd`.
  answer(cmd: string, answer: Answer): void {
    this.answers.set(cmd, answer)
  }

  callsOf(cmd: string): BridgeCall[] {
    return this.calls.filter((c) => c.cmd === cmd)
  }

  // Resolves with the first call of `cmd` (made already or still to come) that satisfies `test`.
  waitForCall(
    cmd: string,
    test: (call: BridgeCall) => boolean = () => true,
    timeoutMs = 20_000,
  ): Promise<BridgeCall> {
    return this.waitFor(
      'call',
      () => this.calls.find((c) => c.cmd === cmd && test(c)),
      timeoutMs,
      cmd,
    )
  }

  // Resolves once the current page load listens to `event`.
  async waitForListener(event: string, timeoutMs = 20_000): Promise<void> {
    const document = await this.currentDocument()
    await this.waitFor(
      'listen',
      () => this.listeners.find((l) => l.document === document && l.event === event),
      timeoutMs,
      `a listener of ${event}`,
    )
  }

  // Delivers `event` to the current page load as the host does: to every listener of that event
  // when sent to all windows, else to those whose target takes the window `toLabel`. Returns the
  // number of handlers run.
  async emit(event: string, payload: unknown, toLabel?: string): Promise<number> {
    const document = await this.currentDocument()
    const matching = this.listeners.filter(
      (l) =>
        l.document === document &&
        l.event === event &&
        (toLabel === undefined ||
          (l.target.any ? this.label === toLabel : l.target.label === toLabel)),
    )
    for (const l of matching) {
      await this.page.evaluate(
        ({ handler, event, id, payload }) => {
          const internals = (window as unknown as Record<string, unknown>)
            .__OSTRANE_INTERNALS__ as {
            runCallback(id: number, data: unknown): void
          }
          internals.runCallback(handler, { event, id, payload })
        },
        { handler: l.handler, event, id: l.id, payload },
      )
    }
    return matching.length
  }

  private async currentDocument(): Promise<string> {
    return this.page.evaluate(
      () =>
        ((window as unknown as Record<string, unknown>).__zelvoStandIn as { document: string })
          .document,
    )
  }

  private waitFor<T>(
    event: string,
    find: () => T | undefined,
    timeoutMs: number,
    what: string,
  ): Promise<T> {
    const found = find()
    if (found !== undefined) return Promise.resolve(found)
    return new Promise((done, fail) => {
      const timer = setTimeout(() => {
        this.events.off(event, check)
        fail(new Error(`${what} did not come within ${timeoutMs} ms`))
      }, timeoutMs)
      const check = () => {
        const hit = find()
        if (hit === undefined) return
        clearTimeout(timer)
        this.events.off(event, check)
        done(hit)
      }
      this.events.on(event, check)
    })
  }

  // Answers one posted call with the host's reply text {ok, value} or {ok: false, error}.
  private async handle(document: string, message: unknown): Promise<string> {
    const m = (message ?? {}) as { cmd?: unknown; payload?: unknown }
    const cmd = String(m.cmd)
    const args = (m.payload ?? {}) as Record<string, unknown>
    const call: BridgeCall = { window: this.label, document, cmd, args }
    this.calls.push(call)
    this.events.emit('call')
    const ok = (value: unknown) => JSON.stringify({ ok: true, value: value ?? null })
    const fail = (error: string) => JSON.stringify({ ok: false, error })

    if (cmd === 'plugin:event|listen') {
      const target = (args.target ?? {}) as { kind?: unknown; label?: unknown }
      if (typeof args.event !== 'string' || typeof args.handler !== 'number')
        return fail('invalid args for command plugin:event|listen')
      const any = target.kind === 'Any'
      if (!any && typeof target.label !== 'string') return fail('invalid event target')
      const id = this.nextListenerId++
      this.listeners.push({
        document,
        id,
        event: args.event,
        target: { any, label: any ? '' : String(target.label) },
        handler: args.handler,
      })
      this.events.emit('listen')
      return ok(id)
    }
    if (cmd === 'plugin:event|unlisten') {
      const at = this.listeners.findIndex(
        (l) => l.document === document && l.event === args.event && l.id === args.eventId,
      )
      if (at >= 0) this.listeners.splice(at, 1)
      return ok(null)
    }
    const answer = this.answers.get(cmd)
    if (answer === undefined) return fail(`Command ${cmd} not found`)
    if (typeof answer === 'function') {
      try {
        return ok(await answer(args, call))
      } catch (e) {
        return fail(e instanceof Error ? e.message : String(e))
      }
    }
    return 'error' in answer ? fail(answer.error) : ok(answer.value)
  }
}
