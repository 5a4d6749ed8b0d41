// The addresses of the office side: where the office server reaches a copy through the document
// bridge, and the editor page it shows for that copy.

/**
 * The host name by which the office server reaches the document bridge. The bridge and the
 * office server run side by side, so the office server knows the bridge by its service name
 * rather than by the address the groupware server uses (`WopiBridgeUrl`).
 */
export const WOPI_BRIDGE_HOST = 'wopi-bridge'
export const WOPI_BRIDGE_PORT = 8200
export const DISCOVERY_HASH = 'dist'

/** The bridge's address of a file of the user's storage. */
export const wopiSource = (path: string): string =>
  `http://${WOPI_BRIDGE_HOST}:${WOPI_BRIDGE_PORT}/${encodeURIComponent(path)}`

export interface EditorPage {
  collaboraUrl: string
  wopiSrc: string
  token: string
  readOnly: boolean
}

/** The office server's editor page for a copy. */
export function editorUrl(page: EditorPage): string {
  return (
    `${page.collaboraUrl.replace(/\/+$/, '')}/browser/${DISCOVERY_HASH}/cool.html` +
    `?WOPISrc=${encodeURIComponent(page.wopiSrc)}` +
    `&access_token=${encodeURIComponent(page.token)}` +
    `&permission=${page.readOnly ? 'readonly' : 'edit'}` +
    '&lang=en'
  )
}

/** The origin of the office server's pages: the only sender the page listens to. */
export function officeOrigin(collaboraUrl: string): string {
  try {
    return new URL(collaboraUrl).origin
  } catch {
    return ''
  }
}
