// The largest block SDL is asked for while a watch lives; SDL's own allocator still does the work.
#pragma once

#include <SDL2/SDL.h>

#include <atomic>
#include <cstddef>

namespace sdl_blocks {

// Wraps SDL's allocator for the Watch's lifetime: the size of each malloc, calloc or realloc is
// recorded before the saved SDL function does the work, and free passes through unwrapped. All
// state is static, shared by every Watch.
class Watch {
public:
    Watch() {
        SDL_GetMemoryFunctions(&malloc_, &calloc_, &realloc_, &free_);
        largest_ = 0;
        // largest_ is reset before the wrappers go in, so Largest covers only requests made under
        // this Watch.
        SDL_SetMemoryFunctions(Malloc, Calloc, Realloc, free_);
    }
    ~Watch() { SDL_SetMemoryFunctions(malloc_, calloc_, realloc_, free_); }
    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;

    std::size_t Largest() const { return largest_; }

private:
    static void Note(std::size_t size) {
        std::size_t seen = largest_;
        // On failure compare_exchange_weak reloads seen, so the loop ends once size is stored or
        // another thread has stored a value at least as large.
        while (size > seen && !largest_.compare_exchange_weak(seen, size)) {
        }
    }
    static void* SDLCALL Malloc(size_t size) {
        Note(size);
        return malloc_(size);
    }
    static void* SDLCALL Calloc(size_t count, size_t size) {
        // The recorded size is the product: 10 blocks of 24 bytes note 240.
        Note(count * size);
        return calloc_(count, size);
    }
    static void* SDLCALL Realloc(void* block, size_t size) {
        Note(size);
        return realloc_(block, size);
    }

    static inline SDL_malloc_func malloc_ = nullptr;
    static inline SDL_calloc_func calloc_ = nullptr;
    static inline SDL_realloc_func realloc_ = nullptr;
    static inline SDL_free_func free_ = nullptr;
    static inline std::atomic<std::size_t> largest_{0};
};

}  // namespace sdl_blocks
