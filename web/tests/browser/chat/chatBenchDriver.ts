// Loaded into the page by the chat history benchmark: the chat driver plus timings taken inside
// the page, from a selection until the newest message is painted.
import { getVEXMOClient } from '@/protocol/client'
import { useIMStore } from '@/stores/im'

export { signIn, mountChat } from './chatDriver'

const frame = () => new Promise<void>((resolve) => requestAnimationFrame(() => resolve()))

async function painted(text: string): Promise<void> {
  for (;;) {
    await frame()
    if ([...document.querySelectorAll('.chat-text')].some((e) => e.textContent === text)) break
  }
  await frame()
}

const median = (values: number[]) => [...values].sort((a, b) => a - b)[values.length >> 1] ?? 0

/** Selecting a chat not opened before, until its newest message is painted (median of runs). */
export async function firstChunkTimes(peer: string, newest: string, runs: number) {
  const im = useIMStore()
  const times: number[] = []
  for (let i = 0; i < runs; i += 1) {
    im.deleteChat(peer)
    await frame()
    const start = performance.now()
    void im.selectChat(peer)
    await painted(newest)
    times.push(performance.now() - start)
  }
  return median(times)
}

/** Loads the whole log, then reopens the chat with all its lines (median of runs). */
export async function reopenTimes(peer: string, newest: string, runs: number) {
  const im = useIMStore()
  await im.selectChat(peer)
  let chat = im.chats.find((c) => c.peer === peer)
  while (chat && !chat.historyLoaded) {
    await im.loadChatHistory(peer)
    chat = im.chats.find((c) => c.peer === peer)
  }
  const lines = chat?.messages.length ?? 0
  const times: number[] = []
  for (let i = 0; i < runs; i += 1) {
    im.closeChat()
    await frame()
    const start = performance.now()
    void im.selectChat(peer)
    await painted(newest)
    times.push(performance.now() - start)
  }
  return { median: median(times), lines }
}

/** The bare read of the newest chunk of a log (median of runs). */
export async function bareChunkReadTimes(fileName: string, runs: number) {
  const client = getVEXMOClient()
  const size = Number(
    (await client.request('fileRead', { fileName, position: 0, limit: 1 })).data[0]?.fileSize,
  )
  const times: number[] = []
  for (let i = 0; i < runs; i += 1) {
    const start = performance.now()
    await client.request('fileRead', { fileName, position: Math.max(0, size - 4000), limit: 4000 })
    times.push(performance.now() - start)
  }
  return median(times)
}
