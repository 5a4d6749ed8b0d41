// The messages between the page and the editor frames: what a frame said, and from which frame.

/** One message of the editor protocol. */
export interface EditorMessage {
  MessageId: string
  Values?: Record<string, unknown>
}

/** The message of a frame, or null for anything that is not one. */
export function readEditorMessage(data: unknown): EditorMessage | null {
  if (typeof data !== 'string') return null
  let parsed: unknown
  try {
    parsed = JSON.parse(data)
  } catch {
    // Frames post other texts too (the editor's own chatter): only the protocol's JSON counts.
    return null
  }
  if (typeof parsed !== 'object' || parsed === null) return null
  const id = (parsed as { MessageId?: unknown }).MessageId
  if (typeof id !== 'string') return null
  const values = (parsed as { Values?: unknown }).Values
  return {
    MessageId: id,
    Values:
      typeof values === 'object' && values !== null
        ? (values as Record<string, unknown>)
        : undefined,
  }
}

export interface FramedWindow {
  id: string
  frame: MessageEventSource | null
}

/**
 * The editor window a message came from: its frame must be the sender and the office server's
 * origin the message's origin; a message of any other window or origin belongs to none.
 */
export function senderOf<T extends FramedWindow>(
  event: Pick<MessageEvent, 'source' | 'origin'>,
  windows: readonly T[],
  origin: string,
): T | undefined {
  if (!origin || event.origin !== origin || !event.source) return undefined
  return windows.find((w) => w.frame === event.source)
}

export const isDocumentLoaded = (m: EditorMessage): boolean =>
  m.MessageId === 'App_LoadingStatus' && m.Values?.Status === 'Document_Loaded'

/** Whether the message ends a save's wait: the save's answer, or "not modified" after it. */
export const endsSaveWait = (m: EditorMessage): boolean =>
  m.MessageId === 'Action_Save_Resp' ||
  (m.MessageId === 'Doc_ModifiedStatus' && m.Values?.Modified === false)

export const READY_MESSAGE: EditorMessage = { MessageId: 'Host_PostmessageReady' }
export const SAVE_MESSAGE: EditorMessage = {
  MessageId: 'Action_Save',
  Values: { DontTerminateEdit: true, DontSaveIfUnmodified: false, Notify: true },
}

/** Posts a message to an editor frame, addressed to the office server's origin only. */
export function postToEditor(
  frame: MessageEventSource,
  message: EditorMessage,
  origin: string,
): void {
  if (!origin) return
  ;(frame as Window).postMessage(JSON.stringify(message), origin)
}
