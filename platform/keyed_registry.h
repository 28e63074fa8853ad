#pragma once
// What the parts of a program plug in by a key (a family's maker, files,
// settings sheet), registered and looked up from any thread. Lookups hand out
// copies: nobody runs what they found while holding the lock.
#include <map>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace quenlor {

template <class Key, class Value>
class KeyedRegistry {
public:
    // Replaces an earlier entry of the key.
    void set(const Key& key, Value value) {
        std::lock_guard lock(mutex_);
        values_[key] = std::move(value);
    }
    void erase(const Key& key) {
        std::lock_guard lock(mutex_);
        values_.erase(key);
    }
    std::optional<Value> find(const Key& key) const {
        std::lock_guard lock(mutex_);
        if (const auto it = values_.find(key); it != values_.end()) return it->second;
        return std::nullopt;
    }
    bool contains(const Key& key) const {
        std::lock_guard lock(mutex_);
        return values_.count(key) != 0;
    }
    // Every entry, in key order.
    std::vector<std::pair<Key, Value>> entries() const {
        std::lock_guard lock(mutex_);
        return {values_.begin(), values_.end()};
    }

private:
    mutable std::mutex mutex_;
    std::map<Key, Value> values_;
};

}  // namespace quenlor
