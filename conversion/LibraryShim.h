// Two C++20 library pieces that the standard library of the WebAssembly
// toolchain (emscripten 3.1.6's libc++) does not have yet, in a form that
// every compiler we build with understands.
#pragma once

#include <cstddef>
#include <memory>
#include <type_traits>

namespace vorn {

// std::bit_cast: the compilers' builtin, which is what the library uses too.
template <typename To, typename From>
    requires(sizeof(To) == sizeof(From) && std::is_trivially_copyable_v<To> && std::is_trivially_copyable_v<From>)
constexpr To BitCast(const From& from) noexcept {
    return __builtin_bit_cast(To, from);
}

// std::make_unique_for_overwrite for arrays: storage left uninitialised.
template <typename T>
    requires std::is_unbounded_array_v<T>
std::unique_ptr<T> MakeUniqueForOverwrite(std::size_t count) {
    return std::unique_ptr<T>(new std::remove_extent_t<T>[count]);
}

}  // namespace vorn
