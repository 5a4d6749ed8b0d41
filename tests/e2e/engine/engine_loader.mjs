// A small loader with the page's loading contract for the engine: import zelvo_engine.js from the
// script directory, fetch zelvo_engine_bg.wasm from the same directory, and create the module from
// those bytes (the loader never fetches by itself). Every caller shares the one initialisation;
// before it finishes the engine cannot be used.
export function createEngineLoader({ scriptDir, fetchBytes }) {
  let engine = null;
  let pending = null;

  function initEngine() {
    if (engine) return Promise.resolve(engine);
    if (!pending) {
      pending = (async () => {
        try {
          const binding = await import(scriptDir + 'zelvo_engine.js');
          const bytes = await fetchBytes(scriptDir + 'zelvo_engine_bg.wasm');
          engine = await binding.default({ wasmBinary: bytes });
          return engine;
        } catch (error) {
          console.error('[Engine] Failed to initialize WASM engine:', error);
          pending = null;
          throw error;
        }
      })();
    }
    return pending;
  }

  function getEngine() {
    if (!engine) throw new Error('WASM engine not initialized — call initEngine() first');
    return engine;
  }

  return { initEngine, isEngineReady: () => engine !== null, getEngine };
}
