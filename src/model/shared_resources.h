// Shared copies of loaded maps or object files by map identity: the copies
// the world keeps of its caches and the resources each restore guard
// admitted. A copy is never changed once made, so the world and the guards
// hand the same copies to one another instead of copying them; the
// collection itself is copied only when one holder changes it while others
// still share it. Main thread only.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <utility>

#include "model/world_identity.h"

namespace kestrin {

// A process-wide stamp, new at every call: two equal stamps name one and the
// same content of a collection.
inline std::uint64_t vornResourceStamp() noexcept {
    static std::atomic<std::uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

template <typename Resource>
class VornSharedResources {
public:
    using Entry = std::shared_ptr<const Resource>;
    using Container = std::map<VornMapIdentity, Entry>;
    using const_iterator = typename Container::const_iterator;

    VornSharedResources() noexcept : body_(emptyBody()) {}
    VornSharedResources(const VornSharedResources& other) noexcept
        : body_(other.body_), version_(other.version_), rewrites_(other.rewrites_) {}
    // Taking another collection's content is a rewrite.
    VornSharedResources& operator=(const VornSharedResources& other) noexcept {
        body_ = other.body_;
        restamp();
        return *this;
    }
    void swap(VornSharedResources& other) noexcept {
        body_.swap(other.body_);
        restamp();
        other.restamp();
    }
    friend void swap(VornSharedResources& a, VornSharedResources& b) noexcept { a.swap(b); }

    std::size_t size() const noexcept { return body_->size(); }
    bool empty() const noexcept { return body_->empty(); }
    const_iterator begin() const noexcept { return body_->begin(); }
    const_iterator end() const noexcept { return body_->end(); }
    bool contains(VornMapIdentity identity) const { return body_->contains(identity); }
    std::size_t count(VornMapIdentity identity) const { return body_->count(identity); }
    // The copy under the identity; null when there is none.
    Entry entry(VornMapIdentity identity) const {
        const auto found = body_->find(identity);
        return found == body_->end() ? nullptr : found->second;
    }
    // std::out_of_range when there is none.
    const Resource& at(VornMapIdentity identity) const { return *body_->at(identity); }

    // Additions: a copy under an identity that has none; whether it was added.
    bool insert(VornMapIdentity identity, Entry copy) {
        if (body_->contains(identity)) {
            return false;
        }
        own().emplace(identity, std::move(copy));
        version_ = vornResourceStamp();
        return true;
    }
    bool emplace(VornMapIdentity identity, const Resource& resource) {
        return !body_->contains(identity) && insert(identity, std::make_shared<const Resource>(resource));
    }
    // Rewrites: replacing or dropping copies.
    void assign(VornMapIdentity identity, const Resource& resource) {
        Entry copy = std::make_shared<const Resource>(resource);
        own().insert_or_assign(identity, std::move(copy));
        restamp();
    }
    void erase(VornMapIdentity identity) {
        if (body_->contains(identity)) {
            own().erase(identity);
            restamp();
        }
    }
    void clear() noexcept {
        body_ = emptyBody();
        restamp();
    }

    // Whether both hold the very same collection (and so equal content).
    bool shares(const VornSharedResources& other) const noexcept { return body_ == other.body_; }
    // Stamps: renewed at every change, and at every change but an addition.
    std::uint64_t version() const noexcept { return version_; }
    std::uint64_t rewrites() const noexcept { return rewrites_; }

private:
    static const std::shared_ptr<Container>& emptyBody() noexcept {
        static const std::shared_ptr<Container> none = std::make_shared<Container>();
        return none;
    }
    // The collection, copied first while another holder shares it (the
    // copies themselves stay shared).
    Container& own() {
        if (body_.use_count() != 1) {
            body_ = std::make_shared<Container>(*body_);
        }
        return *body_;
    }
    void restamp() noexcept {
        version_ = vornResourceStamp();
        rewrites_ = version_;
    }

    std::shared_ptr<Container> body_;
    std::uint64_t version_ = vornResourceStamp();
    std::uint64_t rewrites_ = version_;
};

}  // namespace kestrin
