// The page fetches zelvo_engine_bg.wasm itself and hands the bytes in; the loader never fetches.
if (!Module['wasmBinary'] && !Module['instantiateWasm']) {
  throw new Error('zelvo_engine: pass the bytes of zelvo_engine_bg.wasm as { wasmBinary }');
}
