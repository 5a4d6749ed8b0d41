// Whether the page shows its dark theme: the root element's "dark" class, followed while mounted.
import { onBeforeUnmount, onMounted, ref } from 'vue'

export function useDarkClass() {
  const dark = ref(document.documentElement.classList.contains('dark'))
  const observer = new MutationObserver(() => {
    dark.value = document.documentElement.classList.contains('dark')
  })
  onMounted(() =>
    observer.observe(document.documentElement, { attributes: true, attributeFilter: ['class'] }),
  )
  onBeforeUnmount(() => observer.disconnect())
  return dark
}
