// How much memory the process may have, and arrays of zeros that cost memory only where written.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <span>
#include <type_traits>

namespace klt {

// The least of the physical memory, the address-space and data limits of the process and the
// memory limit of its control group.
std::uint64_t memory_limit_bytes();

// Whether `count` values of `size` bytes could be held at all; a product past 64 bits cannot.
bool memory_can_hold(std::uint64_t count, std::uint64_t size);

// `count` zeros. A large array comes from the system as untouched pages, so a table sized by a
// count pays only for the places that are written. Throws std::bad_alloc when refused.
template <typename T>
class ZeroedArray {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    ZeroedArray() = default;
    explicit ZeroedArray(std::size_t count) : size_(count) {
        if (count == 0) return;
        values_.reset(static_cast<T*>(std::calloc(count, sizeof(T))));
        if (!values_) throw std::bad_alloc();
    }

    std::size_t size() const { return size_; }
    T* data() { return values_.get(); }
    const T* data() const { return values_.get(); }
    T& operator[](std::size_t i) { return values_[i]; }
    const T& operator[](std::size_t i) const { return values_[i]; }
    T* begin() { return data(); }
    T* end() { return data() + size_; }
    const T* begin() const { return data(); }
    const T* end() const { return data() + size_; }
    operator std::span<T>() { return {data(), size_}; }
    operator std::span<const T>() const { return {data(), size_}; }

private:
    struct Free {
        void operator()(T* p) const { std::free(p); }
    };
    std::unique_ptr<T[], Free> values_;
    std::size_t size_ = 0;
};

}  // namespace klt
