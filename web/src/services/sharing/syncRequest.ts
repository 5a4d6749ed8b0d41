// The subscribe request a sharing mail carries: which shared mailbox or file folder it offers.

export interface OfferedShare {
  /** The mail's title for it ("Subscribe: <name>"). */
  title: string
  kind: 'mailbox' | 'files'
  /** "~<sharer>/<path>" */
  path: string
}

/**
 * The share a message's sync request offers; null for anything else. Only another user's path
 * ("~<owner>/…") is offered: the request comes with mail from outside.
 */
export function offeredShareOf(syncRequest: unknown): OfferedShare | null {
  const r = syncRequest as { title?: unknown; request?: unknown; params?: unknown } | null
  if (!r || typeof r !== 'object') return null
  const path = typeof r.params === 'string' ? r.params.trim() : ''
  if (!/^~[^/\s]+\/\S/.test(path) || path.split('/').some((s) => s === '..' || s === '.'))
    return null
  const kind =
    r.request === 'filesSubscribe' ? 'files' : r.request === 'mailboxSubscribe' ? 'mailbox' : null
  if (!kind) return null
  return { title: typeof r.title === 'string' ? r.title : '', kind, path }
}
