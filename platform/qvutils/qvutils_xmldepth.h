// The deepest nesting of an XML tree, found without recursion: the trees come from users'
// files, and their depth must decide neither the stack nor (printed with indentation) the
// memory of whoever reads them. Header only, for every reader that holds pugixml trees.
#pragma once

#include <pugixml.hpp>

namespace qvutils {

// Elements nested deeper than this are no data any writer produces.
constexpr int kXmlMaxDepth = 256;

// True when no node lies more than limit levels below root.
inline bool bXmlDepthAtMost(pugi::xml_node root, int limit) {
  struct TWalker : pugi::xml_tree_walker {
    int limit = 0;
    bool for_each(pugi::xml_node&) override { return depth() < limit; }
  } walker;
  walker.limit = limit;
  return root.traverse(walker);
}

}  // namespace qvutils
