// @vitest-environment node
import type { Rollup } from 'vite'
import { describe, expect, it } from 'vitest'

import { createManualChunks } from '../../../scripts/chunkNames'

const SRC = '/repo/web/src/'
const ICONS = '/repo/web/node_modules/lucide-vue-next/dist/esm/icons/'

// A page: the entry with the router, two lazy views sharing a helper and icons, the layout shell
// with a part of its own, the autostart calls and an icon the entry itself shows.
const graph: Record<string, { imports: string[]; dynamic?: string[]; entry?: boolean }> = {
  '/repo/web/index.html': { imports: [`${SRC}app/main.ts`], entry: true },
  [`${SRC}app/main.ts`]: {
    imports: ['vue', `${ICONS}bell.js`],
    dynamic: [
      `${SRC}views/A.vue`,
      `${SRC}views/B.vue`,
      `${SRC}views/layout/MainLayout.vue`,
      `${SRC}bridge/autostart.ts`,
    ],
  },
  vue: { imports: [] },
  [`${SRC}views/A.vue`]: {
    imports: [
      'vue',
      `${SRC}services/h.ts`,
      `${SRC}services/onlyA.ts`,
      `${ICONS}mail.js`,
      `${ICONS}reply.js`,
      `${SRC}views/layout/MainLayout.vue`,
    ],
  },
  [`${SRC}views/B.vue`]: {
    imports: ['vue', `${SRC}services/h.ts`, `${ICONS}mail.js`, `${SRC}views/layout/MainLayout.vue`],
  },
  [`${SRC}services/h.ts`]: { imports: [] },
  [`${SRC}services/onlyA.ts`]: { imports: [] },
  [`${SRC}views/layout/MainLayout.vue`]: {
    imports: ['vue', `${SRC}views/layout/SideBar.vue`, `${SRC}services/h.ts`],
  },
  [`${SRC}views/layout/SideBar.vue`]: { imports: [] },
  [`${SRC}bridge/autostart.ts`]: { imports: [] },
  [`${ICONS}bell.js`]: { imports: [] },
  [`${ICONS}mail.js`]: { imports: [] },
  [`${ICONS}reply.js`]: { imports: [] },
}

function meta(): Rollup.ManualChunkMeta {
  const importers = (id: string) => Object.keys(graph).filter((k) => graph[k]!.imports.includes(id))
  const dynamicImporters = (id: string) =>
    Object.keys(graph).filter((k) => graph[k]!.dynamic?.includes(id))
  return {
    getModuleIds: () => Object.keys(graph)[Symbol.iterator](),
    getModuleInfo: (id: string) =>
      graph[id]
        ? ({
            id,
            isEntry: graph[id]!.entry === true,
            importedIds: graph[id]!.imports,
            importers: importers(id),
            dynamicImporters: dynamicImporters(id),
          } as unknown as Rollup.ModuleInfo)
        : null,
  }
}

describe('the files modules are built into', () => {
  const chunkOf = createManualChunks()
  const m = meta()
  it.each([
    ['/repo/web/index.html', 'app'],
    [`${SRC}app/main.ts`, 'app'],
    ['vue', 'app'],
    [`${ICONS}bell.js`, 'app'],
    [`${SRC}services/h.ts`, 'app'],
    [`${ICONS}mail.js`, 'reply'],
    [`${ICONS}reply.js`, 'reply'],
    [`${SRC}views/layout/MainLayout.vue`, 'MainLayout.vue_vue_type_script_setup_true_lang'],
    [`${SRC}views/layout/SideBar.vue`, 'MainLayout.vue_vue_type_script_setup_true_lang'],
    [`${SRC}bridge/autostart.ts`, 'index'],
    [`${SRC}services/onlyA.ts`, undefined],
    [`${SRC}views/A.vue`, undefined],
  ])('%s goes into %s', (id, chunk) => {
    expect(chunkOf(id, m)).toBe(chunk)
  })
})
