// What differs between the desktop program and a plain browser, as one object chosen at start.
// The page asks the chosen host, never the environment.
import { base64ToBytes, bytesToBase64 } from './base64'
import { getFileOpenProgram } from './fileOpenSettings'
import {
  copyToClipboard,
  downloadFileBase64,
  downloadToDisk,
  openUrl,
  saveToTempAndOpen,
} from './files'
import { isDesktopBuild, isDesktopHost } from './native'
import { proxyFetch, proxyFetchBase64 } from './proxy'
import { browserStagedBlobs, nativeStagedBlobs, type StagedBlobs } from './stagedBlobs'

export interface Host {
  /** Whether native commands answer: the page runs inside the desktop program. */
  readonly native: boolean
  /**
   * Whether the desktop client's features are offered (its preference node, the kept password):
   * inside the program, or a page marked as desktop.
   */
  readonly desktop: boolean
  /** The base of every request to the groupware server that the page builds by hand. */
  serverBaseUrl(): string
  /** The bytes at `url` as base64: the native download, or a fetch with the page's cookies. */
  downloadBase64(url: string): Promise<string>
  /** The bytes at `url` as base64: through the native proxy, or a plain fetch. */
  fetchBase64(url: string): Promise<string>
  /**
   * The text at `url` (GET, never from a cache): through the native proxy, or the page's own
   * fetch, which gives up after `timeoutMs`.
   */
  fetchText(url: string, timeoutMs: number): Promise<string>
  /** Saves the file at `url` where the user chooses: the native save dialog, or the browser's. */
  saveDownload(url: string, fileName: string): Promise<void>
  /**
   * Hands bytes the page made (a PDF) to the user: the browser's download, or, in the program,
   * the file written among the viewed files and opened with the desktop's application (the
   * program has no command that saves bytes from the page where the user chooses).
   */
  keepFile(base64: string, fileName: string, mimeType: string): Promise<void>
  /** Opens a link outside the page: the desktop's handler, or a new browser window. */
  openExternal(url: string): Promise<void>
  /** Puts text on the clipboard: the desktop's, or the web clipboard (else the copy command). */
  copyText(text: string): Promise<void>
  /** Where a composer's attachment bytes wait. */
  readonly stagedBlobs: StagedBlobs
}

function copyWithField(text: string): void {
  const field = document.createElement('textarea')
  field.value = text
  field.setAttribute('readonly', '')
  field.style.position = 'fixed'
  field.style.opacity = '0'
  document.body.appendChild(field)
  field.select()
  const copied = document.execCommand('copy')
  field.remove()
  if (!copied) throw new Error('Copy to clipboard failed')
}

async function responseBase64(response: Response, failure: string): Promise<string> {
  if (!response.ok) throw new Error(`${failure}${response.status} ${response.statusText}`)
  return bytesToBase64(new Uint8Array(await response.arrayBuffer()))
}

/** The page inside the desktop program. */
export const desktopHost: Host = {
  native: true,
  desktop: true,
  serverBaseUrl: () => window.localStorage.getItem('vexmo_server') || window.location.origin,
  downloadBase64: downloadFileBase64,
  fetchBase64: proxyFetchBase64,
  fetchText: (url) => proxyFetch({ url, method: 'GET', contentType: null, cookie: null }),
  saveDownload: async (url, fileName) => {
    await downloadToDisk(url, fileName)
  },
  keepFile: async (base64, fileName, mimeType) => {
    await saveToTempAndOpen(base64.replace(/\s+/g, ''), {
      filename: fileName,
      mimeType,
      program: getFileOpenProgram(fileName),
    })
  },
  openExternal: openUrl,
  copyText: copyToClipboard,
  stagedBlobs: nativeStagedBlobs,
}

/** The page in a browser; `desktop` for a page marked as the desktop client's. */
export function browserHost(desktop: boolean): Host {
  return {
    native: false,
    desktop,
    serverBaseUrl: () => window.location.origin,
    downloadBase64: async (url) =>
      responseBase64(await fetch(url, { credentials: 'include' }), 'Download failed: '),
    fetchBase64: async (url) => responseBase64(await fetch(url), ''),
    fetchText: async (url, timeoutMs) => {
      const abort = new AbortController()
      const timer = setTimeout(() => abort.abort(), timeoutMs)
      try {
        return await (await fetch(url, { cache: 'no-store', signal: abort.signal })).text()
      } finally {
        clearTimeout(timer)
      }
    },
    saveDownload: async (url, fileName) => {
      // a link's download name holds only for its own origin: the bytes are fetched and saved
      // from an address of the page's own, else the address is opened for the browser to save
      let bytes: Blob
      try {
        const response = await fetch(url, { credentials: 'omit' })
        if (!response.ok) throw new Error(`${response.status} ${response.statusText}`)
        bytes = await response.blob()
      } catch (err) {
        console.warn('[Host] download fetch failed, opening the address:', err)
        window.open(url, '_blank', 'noopener,noreferrer')
        return
      }
      const objectUrl = URL.createObjectURL(bytes)
      const link = document.createElement('a')
      link.href = objectUrl
      link.download = fileName
      link.rel = 'noopener'
      link.click()
      setTimeout(() => URL.revokeObjectURL(objectUrl), 60_000)
    },
    keepFile: async (base64, fileName, mimeType) => {
      const url = URL.createObjectURL(new Blob([base64ToBytes(base64)], { type: mimeType }))
      const link = document.createElement('a')
      link.href = url
      link.download = fileName
      link.click()
      setTimeout(() => URL.revokeObjectURL(url), 60000)
    },
    openExternal: async (url) => {
      window.open(url, '_blank', 'noopener,noreferrer')
    },
    copyText: async (text) => {
      if (navigator.clipboard?.writeText) {
        try {
          await navigator.clipboard.writeText(text)
          return
        } catch {
          // a page without the clipboard permission still has the copy command
        }
      }
      copyWithField(text)
    },
    stagedBlobs: browserStagedBlobs,
  }
}

let chosen: Host | null = null

/**
 * Chooses the host from the environment the page finds itself in. The start calls it first; a
 * test that changes the environment calls it again.
 */
export function chooseHost(): Host {
  chosen = isDesktopHost() ? desktopHost : browserHost(isDesktopBuild())
  return chosen
}

/** The chosen host; chosen on first use when nothing chose it yet. */
export function host(): Host {
  return chosen ?? chooseHost()
}
