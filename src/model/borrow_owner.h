// The lend token through which an owner of game state (world, party state,
// roster, camera, game flags) is lent to a gameplay operation and observed by
// restore guards. The owner keeps the token in a `VornGameplayBorrowOwner`
// member; guards co-own the token, so they can tell a destroyed or re-lent
// owner from the one they snapshotted.
#pragma once

#include <cstdint>
#include <memory>

namespace kestrin {

class VornGameplayBorrowOwner {
public:
    // Shared by an owner, its borrows and the guards that watch it.
    struct State {
        std::uint64_t activeBorrows = 0;
        std::uint64_t generation = 0;  // raised by every gameplay borrow
        bool alive = true;             // cleared when the owner goes away
    };

    VornGameplayBorrowOwner() = default;
    // The token belongs to one owner object: a copy starts empty, an
    // assignment keeps the token it had, and neither touches the source's.
    VornGameplayBorrowOwner(const VornGameplayBorrowOwner&) noexcept {}
    VornGameplayBorrowOwner& operator=(const VornGameplayBorrowOwner&) noexcept { return *this; }
    ~VornGameplayBorrowOwner() {
        if (state != nullptr) {
            state->alive = false;
        }
    }

    bool empty() const noexcept { return state == nullptr; }
    // The token, created fresh ({0, 0, alive}) when the owner has none yet.
    const std::shared_ptr<State>& token() {
        if (reference == nullptr) {
            reference = std::make_shared<State>();
            state = reference.get();
        }
        return reference;
    }

    State* state = nullptr;
    std::shared_ptr<State> reference;
};

}  // namespace kestrin
