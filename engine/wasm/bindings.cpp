// Registers every export with embind under the page's name.
#include <emscripten/bind.h>

#include "engine/exports/export_list.h"

#define ZELVO_BIND_EXPORT(name) emscripten::function(#name, &zelvo::engine::exports::name);

EMSCRIPTEN_BINDINGS(zelvo_engine) {
  ZELVO_ENGINE_EXPORTS(ZELVO_BIND_EXPORT)
}
