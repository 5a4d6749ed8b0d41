type ResetFn = () => unknown | Promise<unknown>

const entries: { name: string; fn: ResetFn }[] = []

/**
 * Registers the reset that sign-out runs for a module. A name already present keeps its place
 * and takes the new function; a new name is appended.
 */
export function registerReset(name: string, fn: ResetFn): void {
  const existing = entries.find((e) => e.name === name)
  if (existing) existing.fn = fn
  else entries.push({ name, fn })
}

/** Runs every reset in registration order; a failing one is logged and the next still runs. */
export async function runResets(): Promise<void> {
  for (const { name, fn } of [...entries]) {
    try {
      await fn()
    } catch (err) {
      console.error(`[Cleanup] Error in ${name}:`, err)
    }
  }
}
