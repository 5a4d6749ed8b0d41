// The document of the message frame: its own policy (no scripts at all; while images are hidden,
// pictures only from data, blob, attachment and the server's part addresses), fonts and theme.
import { escapeHtml } from './plainText'

export interface FrameOptions {
  body: string
  dark: boolean
  serverOrigin: string
  imagesAllowed: boolean
}

export function frameSecurityPolicy(serverOrigin: string, imagesAllowed: boolean): string {
  const parts = serverOrigin ? ` ${serverOrigin}/Session/` : ''
  const images = imagesAllowed
    ? `img-src data: blob: attachment: http: https:`
    : `img-src data: blob: attachment:${parts}`
  return [
    "default-src 'none'",
    "script-src 'none'",
    "object-src 'none'",
    "style-src 'unsafe-inline'",
    'font-src data:',
    images,
  ].join('; ')
}

// The frame is a document of its own: the colours repeat the app's surface, text, border and link
// tokens (styles/tokens.css) for the light and the dark theme.
const BASE_STYLE = `html,body{margin:0;padding:0}body{padding:16px;font-family:system-ui,-apple-system,'Segoe UI',Roboto,sans-serif;font-size:14px;line-height:1.5;color:#1b1f27;background:#fff;word-wrap:break-word;overflow-wrap:anywhere}img{max-width:100%;height:auto}img[data-blocked-src]{display:none}pre{white-space:pre-wrap}blockquote{margin:0 0 0 8px;padding-left:8px;border-left:2px solid #dcdfe5}a{color:#1d4ed8}html.dark body{color:#e4e7ec;background:#1d2025}html.dark blockquote{border-left-color:#3b414b}html.dark a{color:#8db5ff}`

export function frameDocument(o: FrameOptions): string {
  const policy = escapeHtml(frameSecurityPolicy(o.serverOrigin, o.imagesAllowed))
  const base = o.serverOrigin ? `<base href="${escapeHtml(o.serverOrigin)}/">` : ''
  return (
    `<!DOCTYPE html><html${o.dark ? ' class="dark"' : ''}><head><meta charset="utf-8">` +
    `<meta http-equiv="Content-Security-Policy" content="${policy}">` +
    `<meta name="referrer" content="no-referrer">${base}<style>${BASE_STYLE}</style></head>` +
    `<body>${o.body}</body></html>`
  )
}
