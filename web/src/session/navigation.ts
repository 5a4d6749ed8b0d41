import type { RouteLocationRaw, Router } from 'vue-router'

let current: Router | null = null

/** Makes the page's router the target of `navigate`; the boot sets it once the router exists. */
export function setNavigator(router: Router): void {
  current = router
}

/**
 * Moves the page to a place, for the session's steps, which run outside any component and cannot
 * reach the router through one. Before a router exists nothing happens.
 */
export async function navigate(to: RouteLocationRaw): Promise<void> {
  if (!current) return
  await current.push(to)
}
