// Imports of Lucide icons by name ("import { Bell } from 'lucide-vue-next'") become imports of
// each icon's own module, so the build sees which icons a file uses (the package's index
// re-exports all of them) and can place each icon with the files that use it.
import { readFileSync } from 'node:fs'
import path from 'node:path'
import { fileURLToPath } from 'node:url'
import type { Plugin } from 'vite'

const PACKAGE_DIR = fileURLToPath(
  new URL('../node_modules/lucide-vue-next/dist/esm/', import.meta.url),
)
const NAMED_IMPORT = /import\s*\{([^}]*)\}\s*from\s*(['"])lucide-vue-next\2;?/g
const ICON_EXPORT = /export \{ ([^}]*) \} from '\.\/(icons\/[\w-]+\.js)';/g

/** Every exported icon name (with its aliases) and the module that defines it. */
function iconModules(): Map<string, string> {
  const index = readFileSync(path.join(PACKAGE_DIR, 'lucide-vue-next.js'), 'utf8')
  const modules = new Map<string, string>()
  for (const [, names, file] of index.matchAll(ICON_EXPORT)) {
    for (const name of names!.split(',')) {
      modules.set(name.trim().replace(/^default as /, ''), path.join(PACKAGE_DIR, file!))
    }
  }
  return modules
}

export function rewriteIconImports(code: string, modules: Map<string, string>): string {
  return code.replace(NAMED_IMPORT, (whole, specifiers: string) => {
    const direct: string[] = []
    const rest: string[] = []
    for (const specifier of specifiers
      .split(',')
      .map((s) => s.trim())
      .filter(Boolean)) {
      const [imported, local = imported] = specifier.split(/\s+as\s+/)
      const file = modules.get(imported!)
      if (file) direct.push(`import ${local} from ${JSON.stringify(file)};`)
      else rest.push(specifier)
    }
    if (direct.length === 0) return whole
    const remaining = rest.length > 0 ? `import { ${rest.join(', ')} } from 'lucide-vue-next';` : ''
    return [...direct, remaining].join('')
  })
}

export function lucideIconImports(): Plugin {
  let modules: Map<string, string> | undefined
  return {
    name: 'zelvo-lucide-icons',
    apply: 'build',
    transform(code, id) {
      if (id.includes('/node_modules/') || !code.includes('lucide-vue-next')) return null
      modules ??= iconModules()
      return { code: rewriteIconImports(code, modules), map: null }
    },
  }
}
