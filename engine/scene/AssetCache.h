#pragma once
// Generated content (sounds, meshes, clips, animation controllers) made once per kind and shared
// by every copy that uses it. The runtime owns the cache: what one scene made is still there when
// a scene is loaded again (the respawn rebuilds the world without synthesising anything), and it
// all goes with the program. Shared content is never edited after it is made; a copy that needs
// its own (a material to tint) makes that itself.

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <typeindex>

namespace nagar {

class AssetCache {
public:
    // The `kind` content for `seed` (a variant number, or SeedOf the values it is made from),
    // made by `make` the first time it is asked for. `make` returns a shared_ptr, which is kept
    // as it is, or a value, which is kept as a shared_ptr to const.
    template <class Make> auto Get(std::string_view kind, uint64_t seed, Make&& make);

    // The `kind` content for `seed` if it has been made (as a T or a shared_ptr to one), or null:
    // for content made over several load slices, kept with Get once it is complete.
    template <class T> std::shared_ptr<const T> Find(std::string_view kind, uint64_t seed) const;

    // A seed from the numbers a piece of content is made from (exact bits: equal inputs, equal seed).
    static uint64_t SeedOf(std::initializer_list<float> values);

    size_t size() const { return entries_.size(); }

private:
    template <class T> struct Stored {
        using type = const T;
        static std::shared_ptr<const T> Wrap(T&& v) { return std::make_shared<const T>(std::move(v)); }
    };
    template <class T> struct Stored<std::shared_ptr<T>> {
        using type = T;
        static std::shared_ptr<T> Wrap(std::shared_ptr<T>&& v) { return std::move(v); }
    };

    using Key = std::tuple<std::type_index, std::string, uint64_t>;
    std::map<Key, std::shared_ptr<const void>> entries_;
};

template <class Make> auto AssetCache::Get(std::string_view kind, uint64_t seed, Make&& make) {
    using Made = std::decay_t<std::invoke_result_t<Make&>>;
    using T = typename Stored<Made>::type;
    Key key{std::type_index(typeid(T)), std::string(kind), seed};
    auto it = entries_.find(key);
    if (it == entries_.end()) {
        std::shared_ptr<T> made = Stored<Made>::Wrap(make());
        it = entries_.emplace(std::move(key), std::shared_ptr<const void>(made)).first;
    }
    // The type is part of the key, so the cast cannot be to anything else. Content kept as
    // non-const (meshes, clips) goes to components that take it that way; it is not edited.
    return std::const_pointer_cast<T>(std::static_pointer_cast<const T>(it->second));
}

template <class T> std::shared_ptr<const T> AssetCache::Find(std::string_view kind, uint64_t seed) const {
    auto it = entries_.find(Key{std::type_index(typeid(T)), std::string(kind), seed});
    if (it == entries_.end()) return nullptr;
    return std::static_pointer_cast<const T>(it->second);
}

inline uint64_t AssetCache::SeedOf(std::initializer_list<float> values) {
    uint64_t h = 1469598103934665603ull; // FNV-1a
    for (float v : values) {
        uint32_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        for (int i = 0; i < 4; ++i) {
            h ^= (bits >> (8 * i)) & 0xffu;
            h *= 1099511628211ull;
        }
    }
    return h;
}

} // namespace nagar
