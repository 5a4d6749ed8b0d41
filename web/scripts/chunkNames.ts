// How the build splits the page into files. The main module app.js holds the page's UI runtime,
// router, stores and every module that two files share, so that one instance of each serves the
// whole page and app.js imports nothing when it loads. A module reached only through one dynamic
// import stays in that import's file, named after its source; the table below names the shared
// files the page is split into on purpose (icon groups, the layout shell, single components) and
// the dynamic imports whose file name differs from their source's.
import type { Rollup } from 'vite'

type ManualChunkMeta = Rollup.ManualChunkMeta

const lucideIcon = (icons: string[]) =>
  new RegExp(`/node_modules/lucide-vue-next/dist/esm/icons/(${icons.join('|')})\\.js$`)
const source = (path: string) => new RegExp(`/web/src/${path.replace(/\./g, '\\.')}(\\?.*)?$`)
// A component by its file name, in whichever folder of the page it lies.
const component = (name: string) => new RegExp(`/web/src/(?:.+/)?${name}\\.vue(\\?.*)?$`)

export const CHUNK_NAMES: ReadonlyArray<readonly [RegExp, string]> = [
  // Icons shared by several views, grouped as the page loads them.
  [lucideIcon(['bell']), 'bell'],
  [lucideIcon(['chevron-left']), 'chevron-left'],
  [lucideIcon(['circle-check']), 'circle-check'],
  [lucideIcon(['ellipsis-vertical']), 'ellipsis-vertical'],
  [lucideIcon(['hard-drive']), 'hard-drive'],
  [lucideIcon(['phone']), 'phone'],
  [lucideIcon(['mail', 'message-circle', 'reply']), 'reply'],
  [lucideIcon(['save']), 'save'],
  [lucideIcon(['shield-check']), 'shield-check'],
  [lucideIcon(['square']), 'square'],
  [lucideIcon(['map-pin', 'star']), 'star'],
  [lucideIcon(['tag']), 'tag'],
  [lucideIcon(['loader-circle', 'triangle-alert']), 'triangle-alert'],
  // Components and modules with a file of their own.
  [component('MainLayout'), 'MainLayout.vue_vue_type_script_setup_true_lang'],
  [component('EventModal'), 'EventModal.vue_vue_type_script_setup_true_lang'],
  [component('EmailAutocomplete'), 'EmailAutocomplete.vue_vue_type_style_index_0_lang'],
  [component('ShareDialog'), 'ShareDialog.vue_vue_type_script_setup_true_lang'],
  [component('SubscribeDialog'), 'SubscribeDialog.vue_vue_type_script_setup_true_lang'],
  [component('ResizeHandle'), 'ResizeHandle'],
  [source('bridge/window.ts'), 'window'],
  [source('bridge/autostart.ts'), 'index'],
  [source('bridge/oauth.ts'), 'oauth'],
]

export const MAIN_CHUNK = 'app'

function tableName(id: string): string | undefined {
  return CHUNK_NAMES.find(([pattern]) => pattern.test(id))?.[1]
}

// The files each module is loaded with: the main module for everything the entry reaches through
// static imports; otherwise each dynamic import and each named file from which static imports
// reach the module (a named file's own imports count for it alone).
function loadedWith(meta: ManualChunkMeta): Map<string, Set<string>> {
  const labels = new Map<string, Set<string>>()
  const visit = (start: string, label: string, throughNamed: boolean) => {
    const stack = [start]
    const seen = new Set<string>()
    while (stack.length > 0) {
      const id = stack.pop()!
      if (seen.has(id)) continue
      seen.add(id)
      if (id !== start && !throughNamed && tableName(id) !== undefined) continue
      const set = labels.get(id) ?? new Set<string>()
      set.add(label)
      labels.set(id, set)
      stack.push(...(meta.getModuleInfo(id)?.importedIds ?? []))
    }
  }
  for (const id of meta.getModuleIds()) {
    const info = meta.getModuleInfo(id)
    if (!info) continue
    if (info.isEntry) visit(id, MAIN_CHUNK, true)
    else if (tableName(id) !== undefined) visit(id, tableName(id)!, false)
    else if (info.dynamicImporters.length > 0) visit(id, id, false)
  }
  return labels
}

export function createManualChunks() {
  let labels: Map<string, Set<string>> | undefined
  return (id: string, meta: ManualChunkMeta): string | undefined => {
    labels ??= loadedWith(meta)
    const reached = labels.get(id) ?? new Set<string>()
    if (reached.has(MAIN_CHUNK)) return MAIN_CHUNK
    const named = tableName(id)
    if (named !== undefined) return named
    if (reached.size > 1) return MAIN_CHUNK
    const [only] = reached
    return only !== undefined && CHUNK_NAMES.some(([, name]) => name === only) ? only : undefined
  }
}
