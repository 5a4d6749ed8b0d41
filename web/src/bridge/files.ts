// The native file commands: downloads and opening files with the desktop's programs.
import { invoke } from './native'

/** The bytes at `url`, downloaded by the native side with the session's cookies, as base64. */
export const downloadFileBase64 = (url: string) => invoke('download_file_base64', { url })
/** Asks the user where to save, then downloads there; the path, or '' when cancelled. */
export const downloadToDisk = (url: string, suggestedFilename: string) =>
  invoke('download_to_disk', { url, suggestedFilename })

/** A file the page names by the program that opens it (see `getFileOpenProgram`). */
export interface FileToOpen {
  filename: string
  mimeType: string
  program: string
}

/** Downloads `url` to the view-files folder and opens it; resolves with the file's path. */
export const downloadAndOpen = (url: string, file: FileToOpen) =>
  invoke('download_and_open', { url, ...file })

/** Writes the bytes to the view-files folder and opens them; resolves with the file's path. */
export const saveToTempAndOpen = (base64Data: string, file: FileToOpen) =>
  invoke('save_to_temp_and_open', { base64Data, ...file })

/** Opens an http, https, mailto or tel address with the desktop's handler. */
export async function openUrl(url: string): Promise<void> {
  await invoke('open_url', { url })
}

/** Puts the text on the desktop's clipboard. */
export async function copyToClipboard(text: string): Promise<void> {
  await invoke('copy_to_clipboard', { text })
}
