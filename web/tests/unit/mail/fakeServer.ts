// An in-page stand-in for the groupware server: the protocol client's transport answers each
// operation from a handler table and logs every request.
import { initVEXMOClient, type VEXMOClient } from '@/protocol/client'

export interface Op {
  name: string
  attrs: Record<string, string>
  element: Element
  uids: string[]
}

export type Handler = (op: Op, id: string) => string | Promise<string>

export interface FakeServer {
  client: VEXMOClient
  log: Op[]
  names: () => string[]
}

export function fakeServer(handlers: Record<string, Handler>): FakeServer {
  const client = initVEXMOClient({ baseUrl: 'http://server.test' })
  client.session = {
    urlID: 'S1',
    userName: 'alice',
    x2authRequired: false,
    changePasswordRequired: false,
  }
  const log: Op[] = []
  client.transport.send = async (req) => {
    const doc = new DOMParser().parseFromString(String(req.body ?? ''), 'text/xml')
    const element = doc.documentElement.firstElementChild as Element
    const attrs: Record<string, string> = {}
    for (const a of Array.from(element.attributes)) attrs[a.name] = a.value
    const uids = Array.from(element.children)
      .filter((c) => c.tagName === 'UID')
      .map((c) => c.textContent ?? '')
    const op = { name: element.tagName, attrs, element, uids }
    log.push(op)
    const id = attrs.id ?? ''
    const handler = handlers[element.tagName]
    let inner: string
    try {
      inner = handler ? await handler(op, id) : ''
    } catch (err) {
      inner = `<response id="${id}" errorText="${(err as Error).message}"/>`
    }
    return { status: 200, statusText: 'OK', text: `<VEXMO>${inner}</VEXMO>` }
  }
  return { client, log, names: () => log.map((o) => o.name) }
}

/** A folderReport row as the server lists it. */
export function row(uid: number | string, subject = `Message ${uid}`, flags = ''): string {
  return (
    `<FLAGS>${flags}</FLAGS><E-From>Bob &lt;bob@example.test&gt;</E-From>` +
    `<E-To>alice@example.test</E-To><Subject>${subject}</Subject>` +
    `<INTERNALDATE>20261201T10${String(Number(uid) % 60).padStart(2, '0')}00</INTERNALDATE>` +
    `<SIZE>100</SIZE>`
  )
}
