// Lint for the web client: TypeScript and Vue's essential rules, and the layer direction of
// web/README.md. A module imports only from its own layer and the layers below it:
//   app -> session -> views -> components -> stores -> services -> protocol -> bridge, engine, texts
import js from '@eslint/js'
import tseslint from 'typescript-eslint'
import vue from 'eslint-plugin-vue'
import vueParser from 'vue-eslint-parser'

// Each layer with the layers it must not import (every layer above it).
const layers = {
  session: ['app'],
  views: ['app', 'session'],
  components: ['app', 'session', 'views'],
  stores: ['app', 'session', 'views', 'components'],
  services: ['app', 'session', 'views', 'components', 'stores'],
  protocol: ['app', 'session', 'views', 'components', 'stores', 'services'],
  bridge: ['app', 'session', 'views', 'components', 'stores', 'services', 'protocol'],
  engine: ['app', 'session', 'views', 'components', 'stores', 'services', 'protocol', 'bridge'],
  texts: ['app', 'session', 'views', 'components', 'stores', 'services', 'protocol', 'bridge'],
}

// The edges: only bridge/ calls native commands (through one wrapper each) or looks at the
// environment (everything else asks the chosen host); stores and views get domain types from the
// wrappers of services/ and protocol/, never the protocol client or its raw elements.
const nativeEdge = {
  name: '@/bridge/native',
  importNames: ['invoke', 'isDesktopHost', 'isDesktopBuild'],
  message: 'Call the bridge/ wrapper of the command; ask host() what differs outside the program.',
}
const protocolEdge = ['@/protocol/client', '@/protocol/xml'].map((name) => ({
  name,
  message: 'Use the services/ or protocol/ wrapper of the operation, which returns domain types.',
}))
const edges = {
  views: [nativeEdge, ...protocolEdge],
  components: [nativeEdge, ...protocolEdge],
  stores: [nativeEdge, ...protocolEdge],
  session: [nativeEdge],
  services: [nativeEdge],
  protocol: [nativeEdge],
}

const layerRules = Object.entries(layers).map(([layer, above]) => ({
  files: [`src/${layer}/**/*.{ts,vue}`],
  rules: {
    'no-restricted-imports': [
      'error',
      {
        paths: edges[layer] ?? [],
        patterns: above.map((name) => ({
          group: [`@/${name}`, `@/${name}/**`],
          message: `${layer}/ sits below ${name}/ and must not import from it.`,
        })),
      },
    ],
  },
}))
const appRules = {
  files: ['src/app/**/*.{ts,vue}'],
  rules: { 'no-restricted-imports': ['error', { paths: [nativeEdge] }] },
}

export default tseslint.config(
  { ignores: ['node_modules/**', 'dist/**', 'public/**'] },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  ...vue.configs['flat/essential'],
  {
    files: ['**/*.vue'],
    languageOptions: {
      parser: vueParser,
      parserOptions: {
        parser: tseslint.parser,
        extraFileExtensions: ['.vue'],
        sourceType: 'module',
      },
    },
  },
  {
    languageOptions: {
      globals: {
        window: 'readonly',
        document: 'readonly',
        console: 'readonly',
      },
    },
    rules: {
      // TypeScript checks names, including the browser's globals.
      'no-undef': 'off',
      // Mail and protocol text is cleaned of control characters on purpose.
      'no-control-regex': 'off',
    },
  },
  ...layerRules,
  appRules,
)
