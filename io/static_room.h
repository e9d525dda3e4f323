#pragma once
// Static room for the first of a kind of large object, so that a small run's
// heap stays within what malloc takes at its start: one brk fewer.

#include <atomic>
#include <cstddef>
#include <memory>
#include <new>
#include <utility>

namespace cifsplit {

// One object of type T at a time lives in static storage; while it does, the
// others are made on the heap. Either way a Pointer owns it. The room costs
// no system call: it is in the program's zeroed data, whose pages the kernel
// gives as the heap's are, when first touched.
template <class T>
class StaticRoom {
public:
    struct Release {
        void operator()(T* object) const noexcept
        {
            if (reinterpret_cast<std::byte*>(object) != room_) {
                delete object;
                return;
            }
            object->~T();
            taken_.store(false, std::memory_order_release);
        }
    };
    using Pointer = std::unique_ptr<T, Release>;

    template <class... Args>
    static Pointer make(Args&&... args)
    {
        if (taken_.exchange(true, std::memory_order_acquire))
            return Pointer(new T(std::forward<Args>(args)...));
        try {
            return Pointer(::new (static_cast<void*>(room_)) T(std::forward<Args>(args)...));
        } catch (...) {
            taken_.store(false, std::memory_order_release);
            throw;
        }
    }
    // Default-initialised, as make_unique_for_overwrite makes it: not zeroed.
    static Pointer make_for_overwrite()
    {
        if (taken_.exchange(true, std::memory_order_acquire))
            return Pointer(new T);
        return Pointer(::new (static_cast<void*>(room_)) T);
    }

private:
    alignas(T) static inline std::byte room_[sizeof(T)];
    static inline std::atomic<bool> taken_{false};
};

}  // namespace cifsplit
