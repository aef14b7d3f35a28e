// Set-if-changed for the record setters: they report whether a value changed so
// that only changed fields are written and announced. Any thread.
#pragma once

#include <type_traits>
#include <utility>

namespace zk::win32 {

// Stores value in *field unless it is equal already. 1 when *field changed,
// else 0 (an int, so that setters can OR several of them together).
template <class T>
int StoreIfChanged(T* field, const std::type_identity_t<T>& value) {
    if (*field == value) return 0;
    *field = value;
    return 1;
}

// The same for a value the caller gives up: it is moved in, not copied.
template <class T>
int StoreIfChanged(T* field, std::type_identity_t<T>&& value) {
    if (*field == value) return 0;
    *field = std::move(value);
    return 1;
}

}  // namespace zk::win32
