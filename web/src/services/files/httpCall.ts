import { processHttpCallResponse } from '@/engine/facade'
import { getVEXMOClient } from '@/protocol/client'
import { escapeXml, escapeXmlText } from '@/protocol/xml'

export interface HttpCallOptions {
  timeout?: number
  method?: string
  contentType?: string
  contentSubtype?: string
  body?: string
  headers?: Record<string, string>
  signal?: AbortSignal
}

export interface HttpCallResult {
  responseCode: number
  body: string
}

/** Has the groupware server fetch a URL (the page cannot reach every service itself). */
export async function httpCall(
  url: string,
  options: HttpCallOptions = {},
): Promise<HttpCallResult> {
  let body = `<body>${escapeXmlText(options.body ?? '')}</body>`
  const headers = Object.entries(options.headers ?? {})
  if (headers.length > 0) {
    body +=
      '<supplFields>' +
      headers
        .map(([name, value]) => `<field name="${escapeXml(name)}">${escapeXmlText(value)}</field>`)
        .join('') +
      '</supplFields>'
  }
  const { data } = await getVEXMOClient().request(
    'retrieveURL',
    {
      url,
      timeout: options.timeout === undefined ? undefined : String(options.timeout),
      method: options.method,
      'Content-Type': options.contentType,
      'Content-Subtype': options.contentSubtype,
      body,
    },
    undefined,
    options.signal,
  )
  const answer = processHttpCallResponse<{ responseCode?: number; responseText?: string }>(data)
  return { responseCode: answer.responseCode ?? 0, body: answer.responseText ?? '' }
}
