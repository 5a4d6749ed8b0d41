// Loaded into the page by the area drivers: mounts views over the whole window beside the shared
// confirmation dialog, as the layout shows them, on the page's active store and texts.
import { createApp, defineComponent, h, type Component } from 'vue'
import { getActivePinia } from 'pinia'
import ConfirmDialog from '@/components/ConfirmDialog.vue'
import { confirmRequest, settle } from '@/stores/confirm'
import { installTexts } from '@/texts/i18n'

export function mountWithConfirm(...views: Component[]): true {
  const host = document.createElement('div')
  host.style.cssText = 'position:fixed;inset:0;display:flex'
  document.body.appendChild(host)
  const Root = defineComponent(() => () => {
    const asked = confirmRequest.value
    return h('div', { style: 'flex:1;display:flex;min-width:0' }, [
      ...views.map((view) => h(view)),
      asked
        ? h(ConfirmDialog, {
            message: asked.message,
            okLabel: asked.okLabel,
            cancelLabel: asked.cancelLabel,
            onSettle: settle,
          })
        : null,
    ])
  })
  const app = createApp(Root)
  app.use(getActivePinia()!)
  installTexts(app)
  app.mount(host)
  return true
}
