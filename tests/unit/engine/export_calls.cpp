/*
 * Looks up a C++ function by its name and runs it with a JSON array as its arguments. The first
 * use builds a table that hides each function's own signature behind one call type. A call then
 * checks the argument count, converts each argument to its parameter's type and wraps the return
 * value as JSON. An unknown name, a wrong count or an argument that does not convert gives an
 * error, and the function is not run.
 */
#include "export_calls.h"

#include <functional>
#include <map>
#include <type_traits>
#include <utility>

#include "engine/exports/export_list.h"

namespace zelvo::engine::testing {
namespace {

struct Entry {
  int arity;
  std::function<Result<Json>(const Json&)> call;
};

template <class T>
Result<T> convert(const Json& v) {
  // A text parameter takes any JSON value: a string is passed without quotes, anything else as its
  // dumped text.
  if constexpr (std::is_same_v<T, std::string>) {
    if (v.is_string()) return v.get<std::string>();
    return dump(v);
  } else {
    if (!v.is_number()) return err("expected a number argument");
    return v.get<double>();
  }
}

template <class R, class... A, std::size_t... I>
Result<Json> invoke(R (*fn)(A...), const Json& args, std::index_sequence<I...>) {
  std::tuple<Result<std::decay_t<A>>...> converted{convert<std::decay_t<A>>(args[I])...};
  // The fold visits every argument even after a failure, so with two bad arguments the error of
  // the second is reported.
  bool ok = true;
  std::string error;
  ((std::get<I>(converted).ok() ? void()
                                : (ok = false, error = std::get<I>(converted).error(), void())),
   ...);
  if (!ok) return err(error);
  if constexpr (std::is_void_v<R>) {
    fn(*std::get<I>(converted)...);
    return Json(nullptr);
  } else {
    return Json(fn(*std::get<I>(converted)...));
  }
}

template <class R, class... A>
Entry entry(R (*fn)(A...)) {
  return Entry{static_cast<int>(sizeof...(A)), [fn](const Json& args) -> Result<Json> {
                 if (!args.is_array() || args.size() != sizeof...(A)) {
                   return err("wrong number of arguments");
                 }
                 return invoke(fn, args, std::index_sequence_for<A...>{});
               }};
}

const std::map<std::string, Entry>& registry() {
  // Built once, on first use; the map's order makes export_names return the names sorted.
  static const std::map<std::string, Entry> table = [] {
    std::map<std::string, Entry> t;
#define ZELVO_REGISTER_EXPORT(name) t.emplace(#name, entry(&zelvo::engine::exports::name));
    ZELVO_ENGINE_EXPORTS(ZELVO_REGISTER_EXPORT)
#undef ZELVO_REGISTER_EXPORT
    return t;
  }();
  return table;
}

}  // namespace

Result<Json> call_export(const std::string& name, const Json& args) {
  auto it = registry().find(name);
  if (it == registry().end()) return err("no export named " + name);
  return it->second.call(args);
}

std::vector<std::string> export_names() {
  std::vector<std::string> out;
  for (const auto& [name, e] : registry()) out.push_back(name);
  return out;
}

int export_arity(const std::string& name) {
  auto it = registry().find(name);
  return it == registry().end() ? -1 : it->second.arity;
}

}  // namespace zelvo::engine::testing
