import { shallowRef } from 'vue'
import type { CommandArgs } from '@/bridge/commands'
import type { NoticeWindowCommand } from '@/bridge/notifyCenter'
import { readNotice, type Notice } from './noticeItem'

/** Sends one of the window's own commands; its failure is the sender's to handle. */
export type SendCommand = <K extends NoticeWindowCommand>(cmd: K, ...args: CommandArgs<K>) => void

/**
 * The notices of the window, newest first, with their auto-dismiss timers. Every change that the
 * host must know of goes out through `send`.
 */
export function createNoticeList(send: SendCommand) {
  const items = shallowRef<Notice[]>([])
  const timers = new Map<string, ReturnType<typeof setTimeout>>()

  function stopTimer(id: string): void {
    const timer = timers.get(id)
    if (timer !== undefined) clearTimeout(timer)
    timers.delete(id)
  }

  function startTimer(notice: Notice): void {
    stopTimer(notice.id)
    if (notice.persistent) return
    timers.set(
      notice.id,
      setTimeout(() => dismiss(notice.id), notice.autoDismissMs),
    )
  }

  /** A pushed notice: replaces one with the same id and goes to the top. */
  function push(payload: unknown): void {
    const notice = readNotice(payload, Date.now())
    if (!notice) return
    stopTimer(notice.id)
    items.value = [notice, ...items.value.filter((n) => n.id !== notice.id)]
    startTimer(notice)
  }

  /** Removes a shown notice and tells the host; the window hides when nothing is left. */
  function dismiss(id: string): void {
    stopTimer(id)
    if (!items.value.some((n) => n.id === id)) return
    items.value = items.value.filter((n) => n.id !== id)
    send('notify_center_dismiss', { id })
    if (items.value.length === 0) send('notify_center_hide')
  }

  function dropAll(): void {
    for (const timer of timers.values()) clearTimeout(timer)
    timers.clear()
    items.value = []
  }

  /** The user's "Clear": every window hears of it. */
  function clearAll(): void {
    dropAll()
    send('notify_center_clear')
    send('notify_center_hide')
  }

  /** Another window cleared the notices. */
  function cleared(): void {
    dropAll()
    send('notify_center_hide')
  }

  /** The pointer rests on a notice: it stays until the pointer leaves, then its full time. */
  function hold(id: string): void {
    stopTimer(id)
  }

  function release(id: string): void {
    const notice = items.value.find((n) => n.id === id)
    if (notice) startTimer(notice)
  }

  return { items, push, dismiss, clearAll, cleared, hold, release, dropAll }
}

export type NoticeList = ReturnType<typeof createNoticeList>
