/*
 * Keeps named, typed properties in containers that callers reach only through opaque handles. A
 * declaration table is read into private records first and checked there, then moved into the
 * container under its lock, so a refused table changes nothing. Each lookup resolves the handle in
 * one global table and then locks the container found; the typed accessors go through
 * ulData_FindProperty and return an address inside the record. The lock covers the name map and
 * the order list, not the values, which callers read and write through these addresses after it is
 * released.
 */
#include "qvutils_data.h"

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "qvexception.h"
#include "qvutils_guard.h"
#include "qvutils_handles.h"
#include "qvutils_ini.h"

namespace {

using qvutils::kBadParam;
// Kept apart from kBadParam so that a caller can tell an undeclared name from a wrong type or an
// invalid handle.
constexpr uint32_t kNotDeclared = 0x900000;
using qvutils::kNullPointer;
// Limit for one table, not for a container. It bounds the search for the end entry, which must be
// among entries 0 to 4095, so a table declares at most 4095 properties.
constexpr size_t kMaxEntries = 4096;

// Looks names up without making a string of them: cameras read properties for every image.
struct TNameHash {
  using is_transparent = void;
  // A std::string and a string_view with the same characters hash alike, so a stored key and a
  // looked-up view meet in the same bucket. The lookup also needs the transparent std::equal_to<>
  // of the map.
  size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
};

// byName owns the records and order lists the same ones as declared. Records are allocated singly
// and never removed on their own, so their addresses survive a rehash of the map and growth of the
// vector; the pointers handed out depend on that.
struct TContainer {
  std::mutex mutex;
  std::unordered_map<std::string, std::unique_ptr<QVDataProperty>, TNameHash, std::equal_to<>> byName;
  std::vector<QVDataProperty*> order;
};

qvutils::THandleTable<TContainer> gContainers;

TContainer* container(QVDATAHANDLE h) { return gContainers.find(h); }

}  // namespace

size_t qvutils::sizePropertyElement(int32_t type) {
  switch (type) {
    case kPropertyU8:
    case kPropertyI8:
    case kPropertyText:
      return 1;
    case kPropertyU16:
    case kPropertyI16:
    case kPropertyWideText:
      return 2;
    case kPropertyU32:
    case kPropertyI32:
    case kPropertyF32:
      return 4;
    case kPropertyF64:
      return 8;
    case kPropertyPointer:
      return sizeof(void*);
    default:
      return 0;
  }
}

namespace {

using qvutils::sizePropertyElement;

// The table is plain bytes without promised alignment, so the integer is copied out instead of
// read through a cast pointer.
int32_t readInt(const unsigned char* entry, size_t offset) {
  int32_t v;
  std::memcpy(&v, entry + offset, sizeof v);
  return v;
}

// One declaration entry read field by field from its bytes; the text is why it is bad.
std::string readEntry(const unsigned char* entry, size_t index, QVDataProperty& out) {
  // Zeroing first also terminates the name, since only the characters before its zero are copied;
  // bytes behind that zero in the entry do not reach the record.
  std::memset(&out, 0, sizeof out);
  const void* end = std::memchr(entry, 0, kPropertyNameSize);
  if (!end) return qv::format("Property name of declaration entry %zu has no end", index);
  const size_t nameLength = size_t(static_cast<const unsigned char*>(end) - entry);
  for (size_t i = 0; i < nameLength; ++i)
    if (entry[i] < 0x21 || entry[i] > 0x7E)
      return qv::format("Property name of declaration entry %zu is not printable", index);
  std::memcpy(out.name, entry, nameLength);
  out.type = readInt(entry, 32);
  out.count = readInt(entry, 36);
  out.flag = readInt(entry, 40);
  std::memcpy(out.german, entry + 44, kPropertyTextSize);
  std::memcpy(out.english, entry + 76, kPropertyTextSize);
  std::memcpy(out.unit, entry + 108, kPropertyTextSize);
  out.reserved = readInt(entry, 140);
  std::memcpy(out.value, entry + 144, kPropertyValueSize);
  const size_t size = sizePropertyElement(out.type);
  if (!size) return qv::format("Property %s has the unknown type code %d", out.name, out.type);
  // With 1040 bytes, 130 elements of kPropertyF64 fit (130 * 8 = 1040) and 131 (1048) are refused.
  // A count of 0, as texts have, passes.
  if (out.count < 0 || size_t(out.count) * size > kPropertyValueSize)
    return qv::format("Property %s: %d elements do not fit the value area", out.name, out.count);
  if (out.reserved != 0) return qv::format("Property %s: reserved field not zero", out.name);
  return {};
}

// An empty type list accepts every type; otherwise the first match wins, and an error names just
// the first type of the list. A failed lookup has already registered its error, so null is
// returned without a second one. The value area starts at offset 144 in a record aligned to 8,
// which suits doubles and pointers too.
template <class T>
T* typed(QVDATAHANDLE h, const char* name, std::initializer_list<int32_t> types) {
  QVDataProperty* p = nullptr;
  if (ulData_FindProperty(h, name, &p)) return nullptr;
  if (types.size() == 0) return reinterpret_cast<T*>(p->value);
  for (int32_t t : types)
    if (p->type == t) return reinterpret_cast<T*>(p->value);
  ulError_Set(kBadParam, qv::format("Property %s is of type %d, not %d", name, p->type, *types.begin()).c_str());
  return nullptr;
}

}  // namespace

uint32_t ulData_CreateHandle(QVDATAHANDLE* h) {
  if (!h) return ulError_Set(kNullPointer, "No handle variable");
  *h = gContainers.add(std::make_unique<TContainer>());
  return 0;
}

uint32_t ulData_DeleteHandle(QVDATAHANDLE* h) {
  if (!h) return ulError_Set(kNullPointer, "No handle variable");
  if (!gContainers.remove(*h)) return ulError_Set(kBadParam, "Invalid data handle");
  *h = nullptr;
  return 0;
}

uint32_t ulData_IsHandleValid(QVDATAHANDLE h) { return container(h) ? 1u : 0u; }

uint32_t ulData_SupplementProperties(QVDATAHANDLE* handle, const void* table) {
  if (!handle || !table) return ulError_Set(kNullPointer, "No container or declaration table");
  TContainer* c = container(*handle);
  if (!c) return ulError_Set(kBadParam, "Invalid data handle");
  const auto* bytes = static_cast<const unsigned char*>(table);
  std::vector<std::unique_ptr<QVDataProperty>> entries;
  for (size_t i = 0;; ++i) {
    if (i == kMaxEntries) return ulError_Set(kBadParam, "Declaration table without its end entry (empty name)");
    const unsigned char* entry = bytes + i * kPropertyEntrySize;
    // Just the first byte of the end entry is looked at; the rest of it may hold anything.
    if (entry[0] == 0) break;
    auto p = std::make_unique<QVDataProperty>();
    const std::string bad = readEntry(entry, i, *p);
    if (!bad.empty()) return ulError_Set(kBadParam, bad.c_str());
    // Without this check the second of two equal names would be dropped silently by the insertion
    // loop below, even with another type.
    for (const auto& e : entries)
      if (std::strcmp(e->name, p->name) == 0)
        return ulError_Set(kBadParam, qv::format("Property %s declared twice in one table", p->name).c_str());
    entries.push_back(std::move(p));
  }
  // Held over both loops, so no other thread can declare one of these names between the comparison
  // and the insertion. The first loop must finish before the second starts, or a conflict in a
  // late entry would leave the earlier ones added.
  std::lock_guard<std::mutex> lock(c->mutex);
  for (const auto& e : entries) {
    auto it = c->byName.find(e->name);
    if (it != c->byName.end() && (it->second->type != e->type || it->second->count != e->count))
      return ulError_Set(kBadParam, qv::format("Property %s declared before as type %d with %d elements", e->name,
                                               it->second->type, it->second->count)
                                        .c_str());
  }
  for (auto& e : entries) {
    // The existing record stays with its current value, flag and texts; the new one is freed with
    // the local list.
    if (c->byName.count(e->name)) continue;
    // Taken before the move, which leaves e empty. The name passed to emplace lies in the record
    // itself, and that does not move.
    QVDataProperty* raw = e.get();
    c->byName.emplace(e->name, std::move(e));
    c->order.push_back(raw);
  }
  return 0;
}

uint32_t ulData_FindProperty(QVDATAHANDLE h, const char* name, QVDataProperty** property) {
  if (!name || !property) return ulError_Set(kNullPointer, "No property name or result");
  TContainer* c = container(h);
  if (!c) return ulError_Set(kBadParam, "Invalid data handle");
  std::lock_guard<std::mutex> lock(c->mutex);
  auto it = c->byName.find(std::string_view(name));
  if (it == c->byName.end()) return ulError_Set(kNotDeclared, name);
  *property = it->second.get();
  return 0;
}

uint32_t ulData_GetPropertyNumber(QVDATAHANDLE h, uint32_t* number) {
  if (!number) return ulError_Set(kNullPointer, "No result");
  TContainer* c = container(h);
  if (!c) return ulError_Set(kBadParam, "Invalid data handle");
  std::lock_guard<std::mutex> lock(c->mutex);
  *number = uint32_t(c->order.size());
  return 0;
}

uint32_t ulData_GetPropertyByIndex(QVDATAHANDLE h, uint32_t index, QVDataProperty** property) {
  if (!property) return ulError_Set(kNullPointer, "No result");
  TContainer* c = container(h);
  if (!c) return ulError_Set(kBadParam, "Invalid data handle");
  std::lock_guard<std::mutex> lock(c->mutex);
  // Records are only ever appended to the order list, so an index keeps its meaning while other
  // threads declare more.
  if (index >= c->order.size()) return ulError_Set(0x7400000, "Property index out of range");
  *property = c->order[index];
  return 0;
}

uint8_t* ucpData_GetProperty(QVDATAHANDLE h, const char* name) { return typed<uint8_t>(h, name, {}); }
char* cpData_GetProperty(QVDATAHANDLE h, const char* name) {
  return typed<char>(h, name, {kPropertyI8, kPropertyText});
}
uint16_t* uspData_GetProperty(QVDATAHANDLE h, const char* name) { return typed<uint16_t>(h, name, {kPropertyU16}); }
int16_t* spData_GetProperty(QVDATAHANDLE h, const char* name) { return typed<int16_t>(h, name, {kPropertyI16}); }
uint32_t* ulpData_GetProperty(QVDATAHANDLE h, const char* name) { return typed<uint32_t>(h, name, {kPropertyU32}); }
int32_t* lpData_GetProperty(QVDATAHANDLE h, const char* name) { return typed<int32_t>(h, name, {kPropertyI32}); }
float* fpData_GetProperty(QVDATAHANDLE h, const char* name) { return typed<float>(h, name, {kPropertyF32}); }
double* dpData_GetProperty(QVDATAHANDLE h, const char* name) { return typed<double>(h, name, {kPropertyF64}); }
void** ptrData_GetProperty(QVDATAHANDLE h, const char* name) { return typed<void*>(h, name, {kPropertyPointer}); }
char16_t* wcpData_GetProperty(QVDATAHANDLE h, const char* name) {
  return typed<char16_t>(h, name, {kPropertyWideText});
}
