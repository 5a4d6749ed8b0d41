import { failureOf } from '@/bridge/failure'
import { parseXmlDocument } from './xml'

export interface SessionRecord {
  urlID: string
  userName: string
  realName?: string
  x2authRequired: boolean
  changePasswordRequired: boolean
}

export interface X2AuthMethod {
  key: string
  humanTag?: string
  humanName?: string
  icon?: string
  address?: string | string[]
}

function directChildren(element: Element, tag: string): Element[] {
  return Array.from(element.children).filter((c) => c.tagName === tag)
}

function methodOf(entry: Element): X2AuthMethod {
  const method: X2AuthMethod = { key: entry.getAttribute('key') ?? '' }
  for (const sub of directChildren(entry, 'subKey')) {
    const key = sub.getAttribute('key')
    if (key === 'humanTag' || key === 'humanName' || key === 'icon') {
      method[key] = (sub.textContent ?? '').trim()
    } else if (key === 'address') {
      const values = Array.from(sub.getElementsByTagName('subValue')).map((v) =>
        (v.textContent ?? '').trim(),
      )
      method.address = values.length === 1 ? values[0] : values
    }
  }
  return method
}

/** Reads the sign-in answer: the session record and the offered second-factor methods. */
export function readLoginAnswer(text: string): { session: SessionRecord; methods: X2AuthMethod[] } {
  const doc = parseXmlDocument(text)
  const refusal = Array.from(doc.getElementsByTagName('response')).find((r) =>
    r.hasAttribute('errorText'),
  )
  if (refusal) throw failureOf(refusal.getAttribute('errorText') || 'Login failed')
  const element = doc.getElementsByTagName('session')[0]
  if (!element) throw new Error('No session in response')
  const realName = element.getAttribute('realName')
  const session: SessionRecord = {
    urlID: element.getAttribute('urlID') ?? '',
    userName: element.getAttribute('userName') ?? '',
    x2authRequired: element.getAttribute('x2auth') === '1',
    changePasswordRequired: element.getAttribute('changePassword') === '1',
  }
  if (realName) session.realName = realName
  let methods: X2AuthMethod[] = []
  if (session.x2authRequired) {
    const holder = doc.getElementsByTagName('x2auth')[0] ?? doc.getElementsByTagName('x2Auth')[0]
    methods = holder ? directChildren(holder, 'subKey').map(methodOf) : []
  }
  return { session, methods }
}
