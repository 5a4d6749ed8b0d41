/*
 * Builds a nested folder tree from a flat list of paths or records. Each path is walked from the
 * root level by level, creating nodes as needed, and its record is stored at the last one. An
 * index by full path finds nodes made earlier, so a parent may come after its children in the
 * list. Once all are placed, the tree is sorted and turned into JSON from the top down.
 */
#include "engine/processors/mailbox_tree.h"

#include <algorithm>
#include <map>
#include <memory>

namespace zelvo::engine::processors {
namespace {

// Converting and destroying the tree recurse once per level, so this bound also limits the stack a
// very long path can use.
constexpr int kMaxDepth = 64;

struct Node {
  Json record;
  std::string path;
  std::string name;
  std::vector<std::unique_ptr<Node>> children;
};

// Returns the node for this full path, adding it under the parent if it is new. The index holds
// raw pointers, which stay valid when a children vector grows or is sorted because the nodes
// themselves live on the heap.
Node* child_of(Node& parent, const std::string& path, const std::string& name,
               std::map<std::string, Node*>& index) {
  auto it = index.find(path);
  if (it != index.end()) return it->second;
  auto node = std::make_unique<Node>();
  node->path = path;
  node->name = name;
  Node* raw = node.get();
  parent.children.push_back(std::move(node));
  index.emplace(path, raw);
  return raw;
}

std::string display_name(const Node& node) {
  std::string name = text_or(member(node.record, "name"));
  return name.empty() ? node.name : name;
}

Json to_json(Node& node, const std::map<std::string, std::size_t>& order) {
  std::sort(node.children.begin(), node.children.end(), [&](const auto& a, const auto& b) {
    auto x = order.find(a->path);
    auto y = order.find(b->path);
    if (x != order.end() || y != order.end()) {
      // A listed sibling goes before an unlisted one whichever way round the two are compared, as
      // std::sort needs a consistent order.
      if (x == order.end()) return false;
      if (y == order.end()) return true;
      return x->second < y->second;
    }
    return display_name(*a) < display_name(*b);
  });
  Json j = node.record.is_object() ? node.record : Json::object();
  // The record's own name wins over the path segment, while path and children are overwritten
  // whatever the record holds.
  if (text_or(member(j, "name")).empty()) j["name"] = node.name;
  j["path"] = node.path;
  if (!node.record.is_object()) j["virtual"] = true;
  Json children = Json::array();
  for (auto& c : node.children) children.push_back(to_json(*c, order));
  j["children"] = std::move(children);
  return j;
}

}  // namespace

Result<Json> mailbox_tree(const Json& mailboxes, const Json& sort_order) {
  if (!mailboxes.is_array()) {
    return err("invalid type: expected a list of mailboxes, found " +
               std::string(mailboxes.type_name()));
  }
  std::map<std::string, std::size_t> order;
  if (sort_order.is_array()) {
    for (const auto& p : sort_order) {
      // A repeated path keeps its first position and uses up no number: B, A, B gives B 0 and A 1.
      if (auto t = text_of(&p)) order.emplace(*t, order.size());
    }
  }
  Node root;
  std::map<std::string, Node*> index;
  for (const auto& m : mailboxes) {
    std::string path;
    if (m.is_string()) {
      path = m.get<std::string>();
    } else if (m.is_object()) {
      path = text_or(member(m, "path"));
      if (path.empty()) path = text_or(member(m, "mailbox"));
      if (path.empty()) path = text_or(member(m, "name"));
    } else {
      return err("invalid type: a mailbox is neither a path nor a record");
    }
    if (path.empty()) continue;
    Node* parent = &root;
    std::size_t start = 0;
    for (int level = 1;; ++level) {
      // Deeper levels than kMaxDepth stay together in the last name.
      const std::size_t slash = level < kMaxDepth ? path.find('/', start) : std::string::npos;
      // For "A/B" the first round yields prefix "A" and name "A", the second prefix "A/B" and name
      // "B". At the last level the prefix is the whole path.
      const std::string prefix = path.substr(0, slash);
      const std::string name =
          path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
      parent = child_of(*parent, prefix, name, index);
      if (slash == std::string::npos) break;
      start = slash + 1;
    }
    // A plain path stores an empty object, not null, since a null record is what marks a node as
    // virtual. When a path is listed twice, the later entry replaces the earlier record.
    parent->record = m.is_object() ? m : Json::object();
  }
  Json wrapper = to_json(root, order);
  return wrapper["children"];
}

}  // namespace zelvo::engine::processors
