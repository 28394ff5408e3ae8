// A table of the live handles of one kind: a handle is the address of its object.
#pragma once

#include <memory>
#include <mutex>
#include <unordered_map>

namespace qvutils {

template <class T>
class THandleTable {
 public:
  void* add(std::unique_ptr<T> object) {
    void* key = object.get();
    std::lock_guard<std::mutex> lock(mMutex);
    mObjects.emplace(key, std::move(object));
    return key;
  }
  // nullptr for a handle that is not in the table.
  T* find(const void* h) {
    std::lock_guard<std::mutex> lock(mMutex);
    auto it = mObjects.find(h);
    return it == mObjects.end() ? nullptr : it->second.get();
  }
  // The object leaves the table and is destroyed outside the lock; false when unknown.
  bool remove(const void* h) {
    std::unique_ptr<T> gone;
    std::lock_guard<std::mutex> lock(mMutex);
    auto it = mObjects.find(h);
    if (it == mObjects.end()) return false;
    gone = std::move(it->second);
    mObjects.erase(it);
    return true;
  }

 private:
  std::mutex mMutex;
  std::unordered_map<const void*, std::unique_ptr<T>> mObjects;
};

}  // namespace qvutils
