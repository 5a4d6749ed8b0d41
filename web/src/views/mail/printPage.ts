// The printable page of a message: escaped headers, the sanitized body, no script.
import { escapeHtml } from '@/services/sanitize/plainText'

export function printableHtml(o: {
  from: string
  to: string
  cc: string
  date: string
  subject: string
  body: string
  attachments: string[]
}): string {
  const row = (label: string, value: string) =>
    value ? `<tr><th>${escapeHtml(label)}</th><td>${escapeHtml(value)}</td></tr>` : ''
  const files = o.attachments.length
    ? `<hr><ul>${o.attachments.map((n) => `<li>${escapeHtml(n)}</li>`).join('')}</ul>`
    : ''
  return (
    `<!DOCTYPE html><html><head><meta charset="utf-8">` +
    `<meta http-equiv="Content-Security-Policy" content="script-src 'none'">` +
    `<title>${escapeHtml(o.subject)}</title><style>body{font-family:sans-serif;margin:24px}` +
    `th{text-align:left;padding-right:12px;color:#555}</style></head><body>` +
    `<table>${row('From:', o.from)}${row('To:', o.to)}${row('Cc:', o.cc)}${row('Date:', o.date)}` +
    `${row('Subject:', o.subject)}</table><hr>${o.body}${files}</body></html>`
  )
}
