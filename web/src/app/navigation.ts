import type { RouteLocationRaw, Router } from 'vue-router'

let current: Router | null = null

/** Makes the page's router the target of `navigate`; the boot sets it once the router exists. */
export function setNavigator(router: Router): void {
  current = router
}

/**
 * Moves the page to a place, for modules below the views (stores) that cannot reach the router
 * through a component. Before a router exists nothing happens.
 */
export async function navigate(to: RouteLocationRaw): Promise<void> {
  if (!current) return
  await current.push(to)
}
