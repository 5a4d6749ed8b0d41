// Waiting for an editor to write its document to the copy before the copy is taken.
import { endsSaveWait, type EditorMessage } from './editorMessages'

export const SAVE_TIMEOUT_MS = 15000
/** After the editor's answer, the bridge still writes the copy: a short pause covers it. */
export const SETTLE_MS = 500

export type FlushEnd = 'answered' | 'timeout' | 'dropped'

/**
 * One save's wait: it ends 500 ms after the editor answers the save (or reports the document
 * unmodified), else after 15 s, when the editor is taken as having written what it could.
 */
export class SaveFlush {
  private timer: ReturnType<typeof setTimeout> | null = null
  private settle: ReturnType<typeof setTimeout> | null = null
  private resolve: ((end: FlushEnd) => void) | null = null

  /** Starts waiting; a wait still running is dropped first. */
  wait(): Promise<FlushEnd> {
    this.drop()
    return new Promise<FlushEnd>((resolve) => {
      this.resolve = resolve
      this.timer = setTimeout(() => {
        console.warn('Save: flush timeout, continuing anyway')
        this.finish('timeout')
      }, SAVE_TIMEOUT_MS)
    })
  }

  get waiting(): boolean {
    return this.resolve !== null
  }

  /** A message of the editor: the save's answer ends the wait shortly after. */
  receive(message: EditorMessage): void {
    if (!this.resolve || this.settle || !endsSaveWait(message)) return
    this.settle = setTimeout(() => this.finish('answered'), SETTLE_MS)
  }

  /** Ends a running wait without a save (the window closes). */
  drop(): void {
    this.finish('dropped')
  }

  private finish(end: FlushEnd): void {
    if (this.timer) clearTimeout(this.timer)
    if (this.settle) clearTimeout(this.settle)
    this.timer = null
    this.settle = null
    const resolve = this.resolve
    this.resolve = null
    resolve?.(end)
  }
}
