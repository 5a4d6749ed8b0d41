import { getVEXMOClient, type ElementObject } from '@/protocol/client'

/** One server rule of the incoming mail, as the rule list names it. */
export interface MailRule {
  name: string
  type: 'mailIn'
  priority: number
  comment?: string
  conditions: unknown[]
  actions: unknown[]
}

/** One entry of the account's access list. */
export interface AclEntry {
  pattern: string
  rights: string
}

/** Stores preferences given as a ready `prefsStore` body. */
export async function storePrefs(body: string): Promise<void> {
  await getVEXMOClient().request('prefsStore', { body })
}

export async function listMailRules(): Promise<MailRule[]> {
  const { data } = await getVEXMOClient().request('ruleList', { type: 'mailIn' })
  return data
    .filter((element) => element._tagName === 'rule' || typeof element.name === 'string')
    .map((element) => {
      const priority = Number.parseInt(String(element.priority ?? ''), 10)
      const rule: MailRule = {
        name: String(element.name ?? ''),
        type: 'mailIn',
        priority: Number.isNaN(priority) ? 0 : priority,
        conditions: [],
        actions: [],
      }
      if (typeof element.comment === 'string') rule.comment = element.comment
      return rule
    })
}

/** Sets a rule of the incoming mail; without a body the server keeps the rule's content. */
export async function setMailRule(name: string, priority: string, body?: string): Promise<void> {
  await getVEXMOClient().request('ruleSet', {
    type: 'mailIn',
    name,
    priority,
    ...(body === undefined ? {} : { body }),
  })
}

export async function removeMailRule(name: string): Promise<void> {
  await getVEXMOClient().request('ruleRemove', { type: 'mailIn', name })
}

export async function listAccountAcl(): Promise<AclEntry[]> {
  const { data } = await getVEXMOClient().request('accountACLList', {})
  const children: ElementObject[] = data[0]?._children ?? []
  return children
    .filter((child) => child._tagName === 'aclElem' && typeof child.pattern === 'string')
    .map((child) => ({ pattern: String(child.pattern), rights: child._text ?? '' }))
}

/** Sends `accountACLUpdate` with ready `aclElem` elements. */
export async function updateAccountAcl(body: string): Promise<void> {
  await getVEXMOClient().request('accountACLUpdate', { body })
}

export async function modifyPassword(oldPassword: string, newPassword: string): Promise<void> {
  await getVEXMOClient().request('passwordModify', { oldPassword, newPassword })
}
