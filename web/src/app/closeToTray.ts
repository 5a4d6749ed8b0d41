/**
 * Closing the main window hides it to the tray: the page, its session and its listeners stay
 * alive, and the tray brings the same page back.
 */
export async function installCloseToTray(): Promise<void> {
  try {
    const { getCurrentWindow } = await import('@/bridge/window')
    const win = getCurrentWindow()
    await win.onCloseRequested(async () => {
      console.log('[Main] Close requested — minimizing to tray (session stays alive)')
      try {
        await win.hide()
      } catch (err) {
        console.warn('[Main] win.hide() failed:', err)
      }
    })
    console.log('[Main] Close-to-tray handler registered')
  } catch (err) {
    console.warn('[Main] could not register close handler (non-Ostrane build?):', err)
  }
}
