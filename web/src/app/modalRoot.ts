/** The element that dialogs rendering outside their view attach to. */
export function ensureModalRoot(): void {
  if (document.getElementById('modal-root')) return
  const root = document.createElement('div')
  root.id = 'modal-root'
  document.body.appendChild(root)
}
