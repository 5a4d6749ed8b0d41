/**
 * Where a request for a new blank composer goes (the tray's compose item, the "New Email" entry).
 * The composer windows install their opener when they join the layout; before that there is no
 * composer, and a request opens nothing and says so in the log.
 */
let opener: (() => void) | null = null

export function installComposerOpener(open: () => void): void {
  opener = open
}

export function openNewComposer(): void {
  if (opener) opener()
  else console.warn('[MainLayout] compose requested, but no composer is installed')
}
