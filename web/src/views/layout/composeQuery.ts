import { watch } from 'vue'
import type { RouteLocationNormalizedLoaded, Router } from 'vue-router'

/**
 * Opens one composer for every navigation that carries `compose` = "1" (the tray's compose
 * request), also the one that brought the layout. The key is then taken out of the address, so
 * that the next request is a navigation of its own and nothing opens twice.
 */
export function watchComposeQuery(
  route: RouteLocationNormalizedLoaded,
  router: Router,
  open: () => void,
): void {
  watch(
    () => route.query.compose,
    (compose) => {
      if (compose !== '1') return
      open()
      const query = { ...route.query }
      delete query.compose
      // a refused replace only leaves the query in the address; the composer is open
      router.replace({ path: route.path, query, hash: route.hash }).catch(() => undefined)
    },
    { immediate: true },
  )
}
