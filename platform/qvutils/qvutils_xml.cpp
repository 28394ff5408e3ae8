#include "qvutils_xml.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "TextCodec.h"
#include "qvexception.h"
#include "qvutils_guard.h"
#include "qvutils_ini.h"
#include "qvutils_text.h"
#include "qvutils_xmldepth.h"

namespace {

constexpr uint32_t kMagic = 0x584D4C48;  // "XMLH"

struct XmlTree {
  uint32_t magic = kMagic;
  pugi::xml_document doc;
  pugi::xml_node current;   // the node whose children the index calls count
  pugi::xml_node selected;  // the node the value calls work on
  std::string language = "DEU";
  XmlTree() : current(doc), selected(doc) {}
};

XmlTree* treeOf(QVXMLHANDLE h) {
  auto* t = static_cast<XmlTree*>(h);
  return t && t->magic == kMagic ? t : nullptr;
}

using qvutils::fail;
uint32_t badHandle() { return fail(kXmlErrHandle, "Invalid XML handle"); }
uint32_t badBuffer() { return fail(kXmlErrBuffer, "XML: buffer too small"); }

// A name XML allows for an element or attribute (so the tree written reads again): a letter,
// '_' or ':' first, then also digits, '-' and '.'; bytes of UTF-8 characters beyond ASCII
// count as letters.
bool isXmlName(const char* name) {
  if (!name || !*name) return false;
  for (const char* p = name; *p; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    const bool start = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' || c >= 0x80;
    if (!start && (p == name || !((c >= '0' && c <= '9') || c == '-' || c == '.'))) return false;
  }
  return true;
}

// "items" holds a group's members; it has no type of its own.
bool isItems(pugi::xml_node n) {
  return n.type() == pugi::node_element && std::strcmp(n.name(), "items") == 0 &&
         !n.attribute("type");
}

// A step of a path names an element; "name[k]" the k-th of the elements of that name among
// its siblings (k from 1), so that same-named siblings each have a path of their own.
pugi::xml_node childAt(pugi::xml_node parent, std::string_view step) {
  unsigned k = 1;
  const size_t open = step.find('[');
  if (open != std::string_view::npos) {
    const std::string_view digits = step.substr(open + 1, step.size() - open - 1);
    if (open == 0 || digits.size() < 2 || digits.back() != ']') return {};
    const auto r = std::from_chars(digits.data(), digits.data() + digits.size() - 1, k);
    if (r.ec != std::errc() || r.ptr != digits.data() + digits.size() - 1 || k == 0) return {};
    step = step.substr(0, open);
  }
  const std::string name(step);
  for (pugi::xml_node c = parent.child(name.c_str()); c; c = c.next_sibling(name.c_str()))
    if (c.type() == pugi::node_element && --k == 0) return c;
  return {};
}

pugi::xml_node resolve(XmlTree* t, const char* path) {
  if (!path) return {};
  std::string_view p(path);
  pugi::xml_node n;
  if (!p.empty() && p[0] == '~') {
    n = t->selected;
    p.remove_prefix(1);
  } else {
    n = t->doc;
  }
  while (!p.empty()) {
    while (!p.empty() && p[0] == '/') p.remove_prefix(1);
    size_t end = p.find('/');
    std::string seg(p.substr(0, end));
    p = end == std::string_view::npos ? std::string_view() : p.substr(end);
    if (seg.empty()) break;
    n = childAt(n, seg);
    if (!n) return {};
  }
  return n;
}

// The members of a node: a group's "items", else its element children.
pugi::xml_node memberParent(pugi::xml_node n) {
  if (n.type() == pugi::node_element && !isItems(n)) {
    pugi::xml_node items = n.child("items");
    if (items && isItems(items)) return items;
  }
  return n;
}

std::vector<pugi::xml_node> members(pugi::xml_node n) {
  std::vector<pugi::xml_node> out;
  for (pugi::xml_node c : memberParent(n).children())
    if (c.type() == pugi::node_element) out.push_back(c);
  return out;
}

uint32_t typeOf(pugi::xml_node n) {
  if (n.type() != pugi::node_element) return kXmlGroup;
  if (auto a = n.attribute("type")) return a.as_uint();
  return members(n).empty() ? kXmlNoValue : kXmlGroup;
}

std::string pathOf(pugi::xml_node n) {
  std::vector<std::string> parts;
  for (; n && n.type() == pugi::node_element; n = n.parent()) {
    size_t k = 1;
    for (pugi::xml_node s = n.previous_sibling(n.name()); s; s = s.previous_sibling(n.name()))
      k += s.type() == pugi::node_element;
    parts.emplace_back(k == 1 ? std::string(n.name()) : qv::format("%s[%zu]", n.name(), k));
  }
  std::string p;
  for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
    p += '/';
    p += *it;
  }
  return p.empty() ? std::string("/") : p;
}

uint32_t putNarrow(const std::string& s, char* buf, uint32_t size) {
  if (!buf || size == 0) return badBuffer();
  size_t n = std::min<size_t>(s.size(), size - 1);
  std::memcpy(buf, s.data(), n);
  buf[n] = 0;
  return 0;
}

uint32_t putWide(const std::string& s, char16_t* buf, uint32_t size) {
  if (!buf || size == 0) return badBuffer();
  std::u16string w = qvutils::toUtf16(s);
  size_t n = std::min<size_t>(w.size(), size - 1);
  std::memcpy(buf, w.data(), n * sizeof(char16_t));
  buf[n] = 0;
  return 0;
}

// The selected node as an element (the root has no value).
pugi::xml_node valueNode(XmlTree* t) {
  return t->selected.type() == pugi::node_element ? t->selected : pugi::xml_node();
}

uint32_t noNode() { return fail(kXmlErrPath, "XML: no node selected"); }

std::string textOf(pugi::xml_node n) { return n.text().get(); }

double numberOf(pugi::xml_node n) {
  auto v = qv::parseDouble(textOf(n));
  return v ? *v : 0.0;
}

void typeLimits(uint32_t type, double& lo, double& hi) {
  switch (type) {
    case kXmlFlag:
      lo = 0;
      hi = 1;
      break;
    case kXmlLong:
      lo = INT32_MIN;
      hi = INT32_MAX;
      break;
    case kXmlULong:
      lo = 0;
      hi = UINT32_MAX;
      break;
    case kXmlFloat:
      lo = -FLT_MAX;
      hi = FLT_MAX;
      break;
    default:
      lo = -DBL_MAX;
      hi = DBL_MAX;
      break;
  }
}

void rangeOf(pugi::xml_node n, double& lo, double& hi) {
  typeLimits(typeOf(n), lo, hi);
  std::string r = n.attribute("range").value();
  size_t semi = r.find(';');
  if (semi == std::string::npos) return;
  if (auto a = qv::parseDouble(r.substr(0, semi))) lo = *a;
  if (auto b = qv::parseDouble(r.substr(semi + 1))) hi = *b;
}

void setText(pugi::xml_node n, const std::string& s) { n.text().set(s.c_str()); }

template <class F>
uint32_t guarded(F f) {
  try {
    return f();
  } catch (const std::bad_alloc&) {
    return fail(0xE0000000, "Out of memory");
  }
}

// The selected node of a valid handle, for the value calls.
template <class F>
uint32_t onValueNode(QVXMLHANDLE h, F f) {
  XmlTree* t = treeOf(h);
  if (!t) return badHandle();
  pugi::xml_node n = valueNode(t);
  if (!n) return noNode();
  return guarded([&]() -> uint32_t { return f(n); });
}

}  // namespace

uint32_t ulXML_CreateHandle(QVXMLHANDLE* h) {
  if (!h) return fail(kXmlErrHandle, "No pointer for the XML handle");
  return guarded([&] {
    *h = new XmlTree;
    return 0u;
  });
}

uint32_t ulXML_DeleteHandle(QVXMLHANDLE* h) {
  if (!h) return fail(kXmlErrHandle, "No pointer for the XML handle");
  XmlTree* t = treeOf(*h);
  if (*h && !t) return badHandle();
  if (t) {
    t->magic = 0;
    delete t;
  }
  *h = nullptr;
  return 0;
}

uint32_t ulXML_SetPath(QVXMLHANDLE h, const char* path, uint32_t* found) {
  XmlTree* t = treeOf(h);
  if (!t) return badHandle();
  pugi::xml_node n = resolve(t, path);
  if (found) *found = n ? 1 : 0;
  if (!n) return found ? 0 : fail(kXmlErrPath, qv::format("XML: no node '%s'", path ? path : ""));
  t->current = t->selected = n;
  return 0;
}

uint32_t ulXML_GetNumberOfNodes(QVXMLHANDLE h, uint32_t* count) {
  XmlTree* t = treeOf(h);
  if (!t) return badHandle();
  if (count) *count = static_cast<uint32_t>(members(t->current).size());
  return 0;
}

uint32_t ulXML_SelectNodeByIndex(QVXMLHANDLE h, uint32_t index, uint32_t* found) {
  XmlTree* t = treeOf(h);
  if (!t) return badHandle();
  auto m = members(t->current);
  if (found) *found = index < m.size() ? 1 : 0;
  if (index >= m.size()) return found ? 0 : fail(kXmlErrPath, qv::format("XML: no node %u", index));
  t->selected = m[index];
  return 0;
}

uint32_t ulXML_SelectNodeByPath(QVXMLHANDLE h, const char* path, uint32_t* found) {
  XmlTree* t = treeOf(h);
  if (!t) return badHandle();
  pugi::xml_node n = path && path[0] == '~' ? pugi::xml_node() : resolve(t, path);
  if (found) *found = n ? 1 : 0;
  if (!n) return found ? 0 : fail(kXmlErrPath, qv::format("XML: no node '%s'", path ? path : ""));
  t->selected = n;
  return 0;
}

uint32_t ulXML_GetCurrentPath(QVXMLHANDLE h, char* buffer, uint32_t size, void*) {
  XmlTree* t = treeOf(h);
  return t ? putNarrow(pathOf(t->current), buffer, size) : badHandle();
}

uint32_t ulXML_GetCurrentNodePath(QVXMLHANDLE h, char* buffer, uint32_t size, void*) {
  XmlTree* t = treeOf(h);
  return t ? putNarrow(pathOf(t->selected), buffer, size) : badHandle();
}

uint32_t ulXML_GetName(QVXMLHANDLE h, char16_t* buffer, uint32_t size, void*) {
  XmlTree* t = treeOf(h);
  if (!t) return badHandle();
  pugi::xml_node n = valueNode(t);
  if (!n) return putWide("", buffer, size);
  const char* other = t->language == "ENU" ? "DEU" : "ENU";
  std::string name = n.attribute(t->language.c_str()).value();
  if (name.empty()) name = n.attribute(other).value();
  if (name.empty()) name = n.name();
  return putWide(name, buffer, size);
}

uint32_t ulXML_GetNodeName(QVXMLHANDLE h, char* buffer, uint32_t size, void*) {
  XmlTree* t = treeOf(h);
  if (!t) return badHandle();
  pugi::xml_node n = valueNode(t);
  return putNarrow(n ? n.name() : "", buffer, size);
}

uint32_t ulXML_SetLanguage(QVXMLHANDLE h, const char* language) {
  XmlTree* t = treeOf(h);
  if (!t) return badHandle();
  if (!language || (std::strcmp(language, "DEU") != 0 && std::strcmp(language, "ENU") != 0))
    return fail(kXmlErrValue, "XML: unknown language");
  t->language = language;
  return 0;
}

const char* cpXML_GetLanguage(QVXMLHANDLE h) {
  XmlTree* t = treeOf(h);
  return t ? t->language.c_str() : "";
}

uint32_t ulXML_GetNodeDataType(QVXMLHANDLE h, uint32_t* type) {
  XmlTree* t = treeOf(h);
  if (!t) return badHandle();
  if (type) *type = typeOf(t->selected);
  return 0;
}

uint32_t ulXML_GetNodeAccess(QVXMLHANDLE h, uint32_t* access, void*) {
  XmlTree* t = treeOf(h);
  if (!t) return badHandle();
  pugi::xml_node n = valueNode(t);
  if (access) *access = n && n.attribute("access") ? n.attribute("access").as_uint() : 2;
  return 0;
}

uint32_t ulXML_SetNodeAccess(QVXMLHANDLE h, uint32_t access) {
  return onValueNode(h, [&](pugi::xml_node n) -> uint32_t {
    (n.attribute("access") ? n.attribute("access") : n.append_attribute("access"))
        .set_value(access);
    return 0u;
  });
}

uint32_t ulXML_GetNodeAttribByName(QVXMLHANDLE h, const char* name, char16_t* buffer, uint32_t size,
                                   void*, uint32_t* found) {
  XmlTree* t = treeOf(h);
  if (!t) return badHandle();
  pugi::xml_node n = valueNode(t);
  pugi::xml_attribute a = n && name ? n.attribute(name) : pugi::xml_attribute();
  if (found) *found = a ? 1 : 0;
  return putWide(a ? a.value() : "", buffer, size);
}

uint32_t ulXML_SetNodeAttribByName(QVXMLHANDLE h, const char* name, const char16_t* value) {
  XmlTree* t = treeOf(h);
  if (!t) return badHandle();
  pugi::xml_node n = valueNode(t);
  if (!n) return noNode();
  if (!isXmlName(name)) return fail(kXmlErrValue, qv::format("XML: invalid attribute name '%s'", name ? name : ""));
  return guarded([&] {
    pugi::xml_attribute a = n.attribute(name) ? n.attribute(name) : n.append_attribute(name);
    a.set_value(qvutils::fromUtf16(value).c_str());
    return 0u;
  });
}

uint32_t ulXML_GetNodeDataString(QVXMLHANDLE h, char16_t* buffer, uint32_t size, uint32_t* needed) {
  XmlTree* t = treeOf(h);
  if (!t) return badHandle();
  pugi::xml_node n = valueNode(t);
  std::u16string w = qvutils::toUtf16(n ? textOf(n) : std::string());
  if (needed) *needed = static_cast<uint32_t>(w.size() + 1);
  if (!buffer) return 0;
  if (size < w.size() + 1) return badBuffer();
  std::memcpy(buffer, w.c_str(), (w.size() + 1) * sizeof(char16_t));
  return 0;
}

uint32_t ulXML_GetNodeDataLong(QVXMLHANDLE h, int32_t* value) {
  return onValueNode(h, [&](pugi::xml_node n) -> uint32_t {
    if (value)
      *value = static_cast<int32_t>(
          std::llround(std::clamp(numberOf(n), double(INT32_MIN), double(INT32_MAX))));
    return 0;
  });
}

uint32_t ulXML_GetNodeDataULong(QVXMLHANDLE h, uint32_t* value) {
  return onValueNode(h, [&](pugi::xml_node n) -> uint32_t {
    if (value)
      *value =
          static_cast<uint32_t>(std::llround(std::clamp(numberOf(n), 0.0, double(UINT32_MAX))));
    return 0;
  });
}

uint32_t ulXML_GetNodeDataFloat(QVXMLHANDLE h, float* value) {
  return onValueNode(h, [&](pugi::xml_node n) -> uint32_t {
    if (value) *value = static_cast<float>(numberOf(n));
    return 0;
  });
}

uint32_t ulXML_GetNodeDataDouble(QVXMLHANDLE h, double* value) {
  return onValueNode(h, [&](pugi::xml_node n) -> uint32_t {
    if (value) *value = numberOf(n);
    return 0;
  });
}

uint32_t ulXML_GetNodeRange(QVXMLHANDLE h, double* min, double* max, void*) {
  return onValueNode(h, [&](pugi::xml_node n) -> uint32_t {
    double lo = 0, hi = 0;
    rangeOf(n, lo, hi);
    if (min) *min = lo;
    if (max) *max = hi;
    return 0;
  });
}

uint32_t ulXML_SetNodeDataString(QVXMLHANDLE h, const char16_t* text, uint32_t* range) {
  XmlTree* t = treeOf(h);
  if (!t) return badHandle();
  if (range) *range = 0;
  pugi::xml_node n = valueNode(t);
  if (!n) return noNode();
  const std::string s = qvutils::fromUtf16(text);
  const uint32_t type = typeOf(n);
  return guarded([&]() -> uint32_t {
    if (type == kXmlText || type == kXmlMultiLineText) {
      setText(n, s);
      return 0;
    }
    if (type == kXmlGroup || type == kXmlNoValue)
      return fail(kXmlErrValue, qv::format("XML: node '%s' holds no value", n.name()));
    std::optional<double> v = qv::parseDouble(s);
    if (type == kXmlFlag && !v) {
      if (qv::iequals(qv::trim(s), "true")) v = 1.0;
      if (qv::iequals(qv::trim(s), "false")) v = 0.0;
    }
    bool integral = type == kXmlFlag || type == kXmlLong || type == kXmlULong;
    if (!v || !std::isfinite(*v) || (integral && *v != std::floor(*v)))
      return fail(kXmlErrValue,
                  qv::format("XML: '%s' is not a value for '%s'", s.c_str(), n.name()));
    double lo = 0, hi = 0;
    rangeOf(n, lo, hi);
    if (*v < lo || *v > hi) {
      if (range) *range = *v < lo ? 1 : 2;
      return fail(kXmlErrValue,
                  qv::format("XML: '%s' is outside the range of '%s'", s.c_str(), n.name()));
    }
    setText(n, type == kXmlFloat ? qv::formatFloat(static_cast<float>(*v)) : qv::formatDouble(*v));
    return 0;
  });
}

uint32_t ulXML_SetNodeDataLong(QVXMLHANDLE h, int32_t value, void*) {
  return onValueNode(h, [&](pugi::xml_node n) -> uint32_t {
    setText(n, std::to_string(value));
    return 0u;
  });
}

uint32_t ulXML_SetNodeDataULong(QVXMLHANDLE h, uint32_t value, void*) {
  return onValueNode(h, [&](pugi::xml_node n) -> uint32_t {
    setText(n, std::to_string(value));
    return 0u;
  });
}

uint32_t ulXML_SetNodeDataFloat(QVXMLHANDLE h, float value, void*) {
  return onValueNode(h, [&](pugi::xml_node n) -> uint32_t {
    setText(n, qv::formatFloat(value));
    return 0u;
  });
}

uint32_t ulXML_SetNodeDataDouble(QVXMLHANDLE h, double value, void*) {
  return onValueNode(h, [&](pugi::xml_node n) -> uint32_t {
    setText(n, qv::formatDouble(value));
    return 0u;
  });
}

uint32_t ulXML_WriteToBuffer(QVXMLHANDLE h, const char* path, char* buffer, uint32_t size,
                             uint32_t* needed) {
  XmlTree* t = treeOf(h);
  if (!t) return badHandle();
  pugi::xml_node n = resolve(t, path ? path : "/");
  if (!n) return fail(kXmlErrPath, qv::format("XML: no node '%s'", path ? path : ""));
  return guarded([&] {
    std::ostringstream out;
    if (n == t->doc)
      t->doc.save(out, "  ", pugi::format_default, pugi::encoding_utf8);
    else
      n.print(out, "  ", pugi::format_default, pugi::encoding_utf8);
    std::string s = out.str();
    if (needed) *needed = static_cast<uint32_t>(s.size() + 1);
    if (!buffer) return 0u;
    if (size < s.size() + 1) return badBuffer();
    std::memcpy(buffer, s.c_str(), s.size() + 1);
    return 0u;
  });
}

namespace {

// The text an empty tree is written as: an XML declaration with nothing but comments and blank
// space beside it (no element, no text).
bool bEmptyTreeText(const char* text, size_t size) {
  pugi::xml_document doc;
  if (!doc.load_buffer(text, size, pugi::parse_fragment | pugi::parse_declaration | pugi::parse_comments,
                       pugi::encoding_utf8))
    return false;
  bool declared = false;
  for (pugi::xml_node n : doc.children()) {
    if (n.type() == pugi::node_declaration)
      declared = true;
    else if (n.type() != pugi::node_comment)
      return false;
  }
  return declared;
}

}  // namespace

uint32_t ulXML_ParseBuffer(QVXMLHANDLE h, const char* buffer) {
  XmlTree* t = treeOf(h);
  if (!t) return badHandle();
  return guarded([&] {
    pugi::xml_document doc;
    const size_t size = buffer ? std::strlen(buffer) : 0;
    pugi::xml_parse_result r = doc.load_buffer(buffer ? buffer : "", size, pugi::parse_default, pugi::encoding_utf8);
    // What an empty tree is written as reads again as an empty tree.
    if (r.status == pugi::status_no_document_element && bEmptyTreeText(buffer ? buffer : "", size))
      r.status = pugi::status_ok;
    if (!r)
      return fail(kXmlErrParse, qv::format("XML: %s at offset %lld", r.description(),
                                           static_cast<long long>(r.offset)));
    if (!qvutils::bXmlDepthAtMost(doc, qvutils::kXmlMaxDepth))
      return fail(kXmlErrParse, qv::format("XML: nested deeper than %d levels", qvutils::kXmlMaxDepth));
    t->doc.reset(doc);
    t->current = t->selected = t->doc;
    return 0u;
  });
}

uint32_t ulXML_CopyFromHandle(QVXMLHANDLE target, QVXMLHANDLE source) {
  XmlTree* d = treeOf(target);
  XmlTree* s = treeOf(source);
  if (!d || !s) return badHandle();
  if (d == s) return 0;
  return guarded([&] {
    pugi::xml_node from = s->selected, to = d->selected;
    bool toRoot = to == d->doc;
    if (toRoot) {
      d->doc.reset();
      if (from == s->doc)
        d->doc.reset(s->doc);
      else
        d->doc.append_copy(from);
      d->current = d->selected = d->doc;
      return 0u;
    }
    // Element: take over name, attributes and content of the source, in place.
    while (to.first_attribute()) to.remove_attribute(to.first_attribute());
    while (to.first_child()) to.remove_child(to.first_child());
    if (from != s->doc) {
      to.set_name(from.name());
      for (pugi::xml_attribute a : from.attributes()) to.append_copy(a);
    }
    for (pugi::xml_node c : from.children()) to.append_copy(c);
    d->current = to.parent() ? to.parent() : pugi::xml_node(d->doc);
    return 0u;
  });
}

uint32_t ulXML_AddNode(QVXMLHANDLE h, const char* tag, uint32_t type) {
  XmlTree* t = treeOf(h);
  if (!t) return badHandle();
  if (!isXmlName(tag) || std::strcmp(tag, "items") == 0)
    return fail(kXmlErrValue, qv::format("XML: invalid node name '%s'", tag ? tag : ""));
  return guarded([&] {
    pugi::xml_node parent = t->selected;
    if (parent.type() == pugi::node_element && !isItems(parent)) {
      pugi::xml_node items = parent.child("items");
      if (!items) items = parent.append_child("items");
      parent = items;
      if (!parent.parent().attribute("type"))
        parent.parent().append_attribute("type").set_value(kXmlGroup);
    }
    pugi::xml_node n = parent.append_child(tag);
    n.append_attribute("type").set_value(type);
    t->current = parent.type() == pugi::node_document ? parent : parent.parent();
    t->selected = n;
    return 0u;
  });
}

uint32_t ulXML_DeleteNode(QVXMLHANDLE h) {
  XmlTree* t = treeOf(h);
  if (!t) return badHandle();
  pugi::xml_node n = valueNode(t);
  if (!n) return noNode();
  pugi::xml_node parent = n.parent();
  // The current node may lie inside the subtree: asked before the subtree is gone, when its
  // nodes can still be read.
  bool currentGoes = false;
  for (pugi::xml_node c = t->current; c && !currentGoes; c = c.parent()) currentGoes = c == n;
  parent.remove_child(n);
  if (isItems(parent) && parent.parent()) parent = parent.parent();
  t->selected = parent;
  if (currentGoes) t->current = t->doc;
  return 0;
}

namespace {

// Visits the members of a node and, below each group, its members, in document order:
// event 1 before a group's members, 2 for a node whose type is in the mask, 3 after a
// group's members. The walk keeps its own stack, so no nesting of a file can exhaust the
// thread's.
struct Walk {
  XmlTree* tree;
  QVXML_PASS_FN callback;
  void* user1;
  void* user2;
  uint32_t mask;

  struct TFrame {
    pugi::xml_node group;  // null for the start node, whose own events are not sent
    int depth;
    int index;  // the group's index among its siblings
    std::vector<pugi::xml_node> members;
    size_t next = 0;
  };

  uint32_t visit(pugi::xml_node start, int depth) {
    std::vector<TFrame> stack;
    stack.push_back({pugi::xml_node(), depth, 0, members(start)});
    while (!stack.empty()) {
      TFrame& f = stack.back();
      if (f.next == f.members.size()) {
        const TFrame done = std::move(stack.back());
        stack.pop_back();
        if (done.group)
          if (uint32_t r = event(3, done.group, kXmlGroup, done.depth - 1, done.index)) return r;
        continue;
      }
      const int index = static_cast<int>(f.next);
      const pugi::xml_node c = f.members[f.next++];
      const int d = f.depth;
      const uint32_t type = typeOf(c);
      if (type == kXmlGroup)
        if (uint32_t r = event(1, c, type, d, index)) return r;
      if ((type & mask) != 0)
        if (uint32_t r = event(2, c, type, d, index)) return r;
      if (type == kXmlGroup) stack.push_back({c, d + 1, index, members(c)});
    }
    return 0;
  }
  uint32_t event(uint32_t ev, pugi::xml_node n, uint32_t type, int depth, int index) {
    tree->selected = n;
    return callback(ev, user1, user2, tree, type, depth, index);
  }
};

}  // namespace

uint32_t ulXML_PassGroup(QVXMLHANDLE h, const char* path, QVXML_PASS_FN callback, void* user1,
                         void* user2, uint32_t mask) {
  XmlTree* t = treeOf(h);
  if (!t) return badHandle();
  if (!callback) return fail(kXmlErrValue, "XML: no callback");
  pugi::xml_node start = resolve(t, path ? path : "/");
  if (!start) return fail(kXmlErrPath, qv::format("XML: no node '%s'", path ? path : ""));
  struct Restore {
    XmlTree* t;
    pugi::xml_node current, selected;
    ~Restore() {
      t->current = current;
      t->selected = selected;
    }
  } restore{t, t->current, t->selected};
  Walk walk{t, callback, user1, user2, mask};
  uint32_t r = walk.visit(start, 1);
  return r ? fail(r, "XML: the walk was ended by its callback") : 0;
}
