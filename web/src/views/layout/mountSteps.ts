/** One start-up step of the layout: run in order, each on its own. */
export interface MountStep {
  name: string
  run: () => unknown
}

/**
 * Runs the steps in order, awaiting each one's result; a failing step is logged and the next one
 * runs. A step that starts work without waiting for it returns nothing.
 */
export async function runMountSteps(steps: readonly MountStep[]): Promise<void> {
  for (const step of steps) {
    try {
      await step.run()
    } catch (err) {
      console.error(`[MainLayout] ${step.name} failed:`, err)
    }
  }
}
