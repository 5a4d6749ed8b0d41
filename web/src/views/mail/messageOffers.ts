// What an opened message offers beside its body: an invitation's table, an event invitation or a
// task request to answer, a share to subscribe to. The reading pane and the conversation share it.
import { computed, type Ref } from 'vue'
import { descriptionOf, eventInvitationOf, isInvitationRequest } from '@/services/mail/invitation'
import type { MailMessage } from '@/services/mail/types'
import { offeredShareOf } from '@/services/sharing/syncRequest'

/** The invitation a message without a text body shows as a table, with its description. */
export function invitationOf(m: MailMessage | null | undefined) {
  if (!m || m.htmlBody || m.textBody) return null
  const r = m.iCalendarRequest
  if (!isInvitationRequest(r)) return null
  const xml = (r as { iCalendarXml?: unknown }).iCalendarXml
  return { ...r, description: r.description || descriptionOf(typeof xml === 'string' ? xml : '') }
}

export function useMessageOffers(message: Ref<MailMessage | null | undefined>) {
  const invitation = computed(() => invitationOf(message.value))
  // An event invitation in a server folder can be answered.
  const eventInvitation = computed(() => {
    const m = message.value
    return m ? eventInvitationOf(m.iCalendarRequest, m.folder) : null
  })
  // A sharing mail offers to subscribe to what was shared.
  const offeredShare = computed(() => offeredShareOf(message.value?.syncRequest))
  // A task request or update in a server folder can be answered.
  const taskRequest = computed(() => {
    const m = message.value
    const r = m?.iCalendarRequest as
      | { type?: string; method?: string; uid?: string; iCalendarXml?: string }
      | undefined
    if (!m || !r || r.type !== 'vtodo' || !r.iCalendarXml || !r.uid) return null
    if (r.method !== 'REQUEST' && r.method !== 'PUBLISH') return null
    if (m.folder.startsWith('__imap__/') || m.folder.startsWith('__local__/')) return null
    return { uid: r.uid, iCalendarXml: r.iCalendarXml }
  })
  return { invitation, eventInvitation, offeredShare, taskRequest }
}
