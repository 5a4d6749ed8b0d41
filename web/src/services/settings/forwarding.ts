import { escapeXml } from '@/protocol/xml'

export const REDIRECT_RULE = '#Redirect'

export interface ForwardingSettings {
  enabled: boolean
  redirectTo: string
  keepCopy: boolean
  humanOnly: boolean
}

/** The body of the forwarding rule, or null when forwarding is off (the rule is removed). */
export function forwardingRuleBody(settings: ForwardingSettings): string | null {
  const address = settings.redirectTo.trim()
  if (!settings.enabled || address === '') return null
  return (
    '<comment>Forward incoming mail</comment>' +
    (settings.humanOnly ? '<condition opCode="Human Generated" operator="---"></condition>' : '') +
    `<action opCode="Forward to">${escapeXml(address)}</action>` +
    (settings.keepCopy ? '' : '<action opCode="Discard">---</action>')
  )
}
