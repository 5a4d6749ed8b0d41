import type { RouteLocationNormalizedLoaded, Router } from 'vue-router'

/** After a complete sign-in: the page the guard sent to the sign-in (`redirect`), else "/". */
export async function afterSignIn(router: Router, route: RouteLocationNormalizedLoaded) {
  const redirect = route.query.redirect
  await router.push(typeof redirect === 'string' && redirect.startsWith('/') ? redirect : '/')
}
