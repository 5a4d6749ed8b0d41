// One step back through a chat's history log: the file's size the first time, then the next
// older chunk of whole lines, merged before the messages already shown.
import { isMissingLog } from './failures'
import { historyFileName, readChunkBefore, type ReadLogBytes } from './historyLog'
import { historyMessages, mergeHistory } from './historyLines'
import { fileBytesReader } from './requests'
import type { Chat } from './types'

type HistoryState = Pick<
  Chat,
  'peer' | 'messages' | 'historyLoaded' | 'logFileSize' | 'logPosition' | 'sizeKnown'
>

/**
 * Loads the next older chunk into the chat. The history is complete (`historyLoaded`) at the
 * file's start, for a peer that names no file, and when the log does not exist.
 */
export async function loadOlderHistory(
  chat: HistoryState,
  self: string,
  reader: (fileName: string) => ReadLogBytes = fileBytesReader,
): Promise<void> {
  const fileName = historyFileName(chat.peer)
  if (!fileName) {
    chat.historyLoaded = true
    return
  }
  const read = reader(fileName)
  try {
    if (!chat.sizeKnown) {
      const { fileSize } = await read(0, 1)
      chat.logFileSize = fileSize
      chat.logPosition = fileSize
      chat.sizeKnown = true
    }
    if (chat.logPosition > 0) {
      const chunk = await readChunkBefore(read, chat.logPosition)
      chat.messages = mergeHistory(chat.messages, historyMessages(chunk.lines, chat.peer, self))
      chat.logPosition = chunk.start
    }
    if (chat.logPosition === 0) chat.historyLoaded = true
  } catch (err) {
    if (isMissingLog(err)) chat.historyLoaded = true
    else console.warn('[IM] Failed to load chat history:', err)
  }
}
