// The running record of a cross-system move, with cancel and subscribers.

export interface MoveError {
  uid: string
  folder: string
  message: string
}

export interface CrossProgress {
  total: number
  processed: number
  succeeded: number
  failed: number
  cancelled: boolean
  errors: MoveError[]
  currentMail: { from: string; subject: string } | null
}

export type ProgressListener = (p: CrossProgress) => void

export interface CrossHandle {
  cancel: () => void
  subscribe: (listener: ProgressListener) => () => void
  result: Promise<CrossProgress>
}

export class ProgressRecord {
  readonly state: CrossProgress
  private readonly listeners = new Set<ProgressListener>()

  constructor(total: number) {
    this.state = {
      total,
      processed: 0,
      succeeded: 0,
      failed: 0,
      cancelled: false,
      errors: [],
      currentMail: null,
    }
  }

  copy(): CrossProgress {
    return {
      ...this.state,
      errors: [...this.state.errors],
      currentMail: this.state.currentMail ? { ...this.state.currentMail } : null,
    }
  }

  tell(): void {
    for (const listener of this.listeners) this.call(listener)
  }

  subscribe(listener: ProgressListener): () => void {
    this.listeners.add(listener)
    this.call(listener)
    return () => this.listeners.delete(listener)
  }

  private call(listener: ProgressListener): void {
    try {
      listener(this.copy())
    } catch (err) {
      console.error('[Move] progress subscriber failed:', err)
    }
  }
}
