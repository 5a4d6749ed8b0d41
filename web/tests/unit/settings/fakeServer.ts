// A groupware server stand-in for the settings tests: answers by operation, records what was sent.
import { vi } from 'vitest'
import { fakeFetch, xml } from '../protocol/fakeHost'

export interface SentRequest {
  op: string
  /** The attributes of the request element as written (without the id). */
  attrs: Record<string, string>
  /** The text between the request element's tags. */
  body: string
}

export interface SettingsServer {
  sent: SentRequest[]
  /** Operations answered with `errorText`. */
  refuse: Map<string, string>
  prefs: string
  answers: Map<string, string>
  /** Runs after each answer has gone out, as the server's later asynchronous messages would. */
  afterAnswer: ((request: SentRequest) => void) | null
}

const unescape = (text: string): string =>
  text
    .replace(/&quot;/g, '"')
    .replace(/&apos;/g, "'")
    .replace(/&lt;/g, '<')
    .replace(/&gt;/g, '>')
    .replace(/&amp;/g, '&')

function parse(document: string): SentRequest {
  const match = /^<VEXMO><(\w+)([^>]*?)>([\s\S]*)<\/\1><\/VEXMO>$/.exec(document)
  if (!match) throw new Error(`unexpected request ${document}`)
  const attrs: Record<string, string> = {}
  for (const [, name, value] of (match[2] ?? '').matchAll(/(\w+)="([^"]*)"/g)) {
    if (name && name !== 'id') attrs[name] = unescape(value ?? '')
  }
  return { op: match[1] ?? '', attrs, body: match[3] ?? '' }
}

export function settingsServer(prefs = ''): SettingsServer {
  const server: SettingsServer = {
    sent: [],
    refuse: new Map(),
    prefs,
    answers: new Map(),
    afterAnswer: null,
  }
  const f = fakeFetch((_, init) => {
    const document = String(init.body)
    const id = /id="(req_\d+)"/.exec(document)?.[1] ?? ''
    const request = parse(document)
    server.sent.push(request)
    const after = server.afterAnswer
    if (after) setTimeout(() => after(request), 0)
    const refusal = server.refuse.get(request.op)
    if (refusal !== undefined) {
      return xml(`<VEXMO><response id="${id}" errorText="${refusal}"/></VEXMO>`)
    }
    if (request.op === 'prefsRead') {
      return xml(`<VEXMO><prefs id="${id}">${server.prefs}</prefs></VEXMO>`)
    }
    const answer = server.answers.get(request.op)
    if (answer !== undefined) return xml(answer.replace(/\$ID/g, id))
    return xml(`<VEXMO><response id="${id}"/></VEXMO>`)
  })
  vi.stubGlobal('fetch', f.fetch)
  return server
}

/** The requests of one operation. */
export const sentOf = (server: SettingsServer, op: string): SentRequest[] =>
  server.sent.filter((r) => r.op === op)
