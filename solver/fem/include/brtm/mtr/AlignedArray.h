// An owned array of trivially copyable values, 64-byte aligned for the vectorised sparse kernels.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>

namespace brtm::mtr {

template <typename T> class AlignedArray {
    static_assert(std::is_trivially_copyable_v<T>);
    struct Free {
        void operator()(T* p) const { std::free(p); }
    };

public:
    static constexpr std::size_t kAlignment = 64;

    AlignedArray() = default;
    // n zero-filled values; throws std::bad_alloc when memory is exhausted.
    explicit AlignedArray(std::size_t n) : data_(allocate(n)), size_(n) {
        std::memset(data_.get(), 0, n * sizeof(T));
    }

    T* data() { return data_.get(); }
    const T* data() const { return data_.get(); }
    std::size_t size() const { return size_; }
    T& operator[](std::size_t i) { return data_[i]; }
    const T& operator[](std::size_t i) const { return data_[i]; }
    T* begin() { return data(); }
    T* end() { return data() + size_; }
    const T* begin() const { return data(); }
    const T* end() const { return data() + size_; }
    explicit operator bool() const { return data_ != nullptr; }
    void reset() {
        data_.reset();
        size_ = 0;
    }

private:
    static T* allocate(std::size_t n) {
        if (n > (static_cast<std::size_t>(-1) - kAlignment) / sizeof(T))
            throw std::bad_alloc();
        // std::aligned_alloc wants a multiple of the alignment; an empty array still gets storage.
        const std::size_t bytes = ((n * sizeof(T) + kAlignment - 1) / kAlignment) * kAlignment;
        void* p = std::aligned_alloc(kAlignment, bytes ? bytes : kAlignment);
        if (!p)
            throw std::bad_alloc();
        return static_cast<T*>(p);
    }

    std::unique_ptr<T[], Free> data_;
    std::size_t size_ = 0;
};

} // namespace brtm::mtr
