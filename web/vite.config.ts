import { defineConfig } from 'vite'
import vue from '@vitejs/plugin-vue'
import tailwindcss from '@tailwindcss/vite'
import { fileURLToPath, URL } from 'node:url'

import { carriedFiles } from './scripts/carriedFiles'
import { createManualChunks } from './scripts/chunkNames'
import { lucideIconImports } from './scripts/lucideIcons'

// The build writes one flat folder without hashed names: the program carries it as its asset
// table. ZELVO_WEB_OUT names that folder; ZELVO_ENGINE_DIR the engine build's folder.
export default defineConfig({
  base: './',
  plugins: [vue(), tailwindcss(), lucideIconImports(), carriedFiles(process.env.ZELVO_ENGINE_DIR)],
  resolve: { alias: { '@': fileURLToPath(new URL('./src', import.meta.url)) } },
  // workers are modules with flat names too
  worker: { format: 'es', rollupOptions: { output: { entryFileNames: '[name].js' } } },
  build: {
    outDir: process.env.ZELVO_WEB_OUT ?? 'dist',
    emptyOutDir: true,
    assetsDir: '',
    target: 'es2022',
    modulePreload: { polyfill: false },
    chunkSizeWarningLimit: 1024,
    rollupOptions: {
      output: {
        entryFileNames: 'app.js',
        chunkFileNames: '[name].js',
        assetFileNames: '[name][extname]',
        manualChunks: createManualChunks(),
      },
    },
  },
})
