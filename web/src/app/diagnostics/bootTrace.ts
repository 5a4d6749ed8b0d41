export interface BootStep {
  name: string
  t: number
}

declare global {
  var __boot: ((name: string) => void) | undefined
  var __bootSummary: (() => BootStep[]) | undefined
}

const loadedAt = performance.now()
const steps: BootStep[] = []

/** Records a start-up step with its time since the page's main module was loaded. */
export function bootStep(name: string): void {
  const t = Math.round(performance.now() - loadedAt)
  steps.push({ name, t })
  console.info(`[BOOT-TRACE] +${t}ms ${name}`)
}

export function bootSummary(): BootStep[] {
  return steps.map((s) => ({ ...s }))
}

/** Offers the trace on the global object, for modules that record their own steps. */
export function installBootTrace(): void {
  globalThis.__boot = bootStep
  globalThis.__bootSummary = bootSummary
}
