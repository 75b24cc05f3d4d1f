// SPDX-License-Identifier: MIT
// The one way an interface method keeps exceptions inside the library.
#pragma once

#include <exception>
#include <utility>

namespace qor {

// The result of body(); should body throw (memory ran out, or a host's
// element threw), `fallback` instead, so that nothing is thrown across the
// interface. body must leave the element as it was when it throws.
template <typename Result, typename Body>
Result GuardedCall(Result fallback, Body&& body) noexcept {
    try {
        return std::forward<Body>(body)();
    } catch (const std::exception&) {
        return fallback;
    }
}

// The same for a method without a result.
template <typename Body>
void GuardedCall(Body&& body) noexcept {
    try {
        std::forward<Body>(body)();
    } catch (const std::exception&) {
    }
}

}  // namespace qor
