// The watched value types in which game state is held. Each has the size and
// layout of the plain value it holds; reading is plain, and every modifying
// operation announces the address it is about to store to the mutation watch
// before storing. Construction announces nothing: fresh memory belongs to no
// snapshot yet.
#pragma once

#include <algorithm>
#include <array>
#include <concepts>
#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "model/mutation_watch.h"

namespace kestrin {

template <typename T>
class VornMutable;

namespace watched_detail {

template <typename T>
inline constexpr bool isMutable = false;
template <typename T>
inline constexpr bool isMutable<VornMutable<T>> = true;

// Integers that std::cmp_equal accepts: comparing them by value keeps
// unsigned members and signed literals apart without surprises.
template <typename T>
concept PlainInteger = std::is_integral_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, char> &&
                       !std::is_same_v<T, wchar_t> && !std::is_same_v<T, char8_t> &&
                       !std::is_same_v<T, char16_t> && !std::is_same_v<T, char32_t>;

}  // namespace watched_detail

// One watched value.
template <typename T>
class VornMutable {
public:
    using value_type = T;

    constexpr VornMutable() = default;
    constexpr VornMutable(T value) : value_(std::move(value)) {}
    VornMutable(const VornMutable&) = default;
    VornMutable(VornMutable&&) = default;

    VornMutable& operator=(const VornMutable& other) {
        set(other.value_);
        return *this;
    }
    VornMutable& operator=(VornMutable&& other) {
        set(std::move(other.value_));
        return *this;
    }
    VornMutable& operator=(T value) {
        set(std::move(value));
        return *this;
    }

    // The watched store: the value is ready before the announcement, and the
    // store follows it.
    void set(T value) {
        VornMutationWatch::write(this);
        value_ = std::move(value);
    }

    const T& get() const noexcept { return value_; }
    operator const T&() const noexcept { return value_; }

    // Exchanges the values, a watched store on each side.
    void swap(VornMutable& other) {
        T held = value_;
        set(other.value_);
        other.set(std::move(held));
    }

    VornMutable& operator+=(const T& delta) {
        set(static_cast<T>(value_ + delta));
        return *this;
    }
    VornMutable& operator-=(const T& delta) {
        set(static_cast<T>(value_ - delta));
        return *this;
    }
    VornMutable& operator|=(const T& bits) {
        set(static_cast<T>(value_ | bits));
        return *this;
    }
    VornMutable& operator&=(const T& bits) {
        set(static_cast<T>(value_ & bits));
        return *this;
    }
    VornMutable& operator^=(const T& bits) {
        set(static_cast<T>(value_ ^ bits));
        return *this;
    }
    VornMutable& operator++() { return *this += T{1}; }
    VornMutable& operator--() { return *this -= T{1}; }
    T operator++(int) {
        const T old = value_;
        *this += T{1};
        return old;
    }
    T operator--(int) {
        const T old = value_;
        *this -= T{1};
        return old;
    }

    friend bool operator==(const VornMutable& a, const VornMutable& b) { return a.value_ == b.value_; }

    // Against a plain value of a type convertible to T (which keeps this
    // operator out of comparisons of unrelated types that merely name T).
    template <typename U>
        requires(!watched_detail::isMutable<U>) && std::convertible_to<const U&, T>
    friend bool operator==(const VornMutable& a, const U& b) {
        if constexpr (watched_detail::PlainInteger<T> && watched_detail::PlainInteger<U>) {
            return std::cmp_equal(a.value_, b);
        } else {
            return a.value_ == b;
        }
    }

private:
    T value_{};
};

// N watched elements, contiguous, no header. Element stores announce the
// element; whole-array assignment assigns element by element.
template <typename T, std::size_t N>
class VornMutableArray {
public:
    VornMutableArray() = default;
    explicit VornMutableArray(const std::array<T, N>& values) {
        std::copy(values.begin(), values.end(), elements_.begin());
    }
    VornMutableArray(const VornMutableArray&) = default;

    VornMutableArray& operator=(const VornMutableArray& other) {
        for (std::size_t i = 0; i < N; ++i) {
            elements_[i] = other.elements_[i];
        }
        return *this;
    }
    VornMutableArray& operator=(const std::array<T, N>& values) {
        for (std::size_t i = 0; i < N; ++i) {
            elements_[i] = values[i];
        }
        return *this;
    }

    VornMutable<T>& operator[](std::size_t i) noexcept { return elements_[i]; }
    const VornMutable<T>& operator[](std::size_t i) const noexcept { return elements_[i]; }
    // Throws std::out_of_range, naming the index and the size.
    VornMutable<T>& at(std::size_t i) { return elements_.at(i); }
    const VornMutable<T>& at(std::size_t i) const { return elements_.at(i); }

    static constexpr std::size_t size() noexcept { return N; }
    auto begin() noexcept { return elements_.begin(); }
    auto end() noexcept { return elements_.end(); }
    auto begin() const noexcept { return elements_.begin(); }
    auto end() const noexcept { return elements_.end(); }

    std::array<T, N> plain() const {
        std::array<T, N> values{};
        std::copy(elements_.begin(), elements_.end(), values.begin());
        return values;
    }

    // Exchanges the contents element by element, each store announced.
    void swap(VornMutableArray& other) {
        for (std::size_t i = 0; i < N; ++i) {
            T held = elements_[i];
            elements_[i] = other.elements_[i];
            other.elements_[i] = std::move(held);
        }
    }

    // Equal when all N × sizeof(T) bytes are equal; for integers and bools,
    // whose bytes are their value, one block comparison says the same as
    // comparing element by element, at a fraction of the cost.
    bool operator==(const VornMutableArray& other) const {
        if constexpr (kBytewise) {
            return std::memcmp(elements_.data(), other.elements_.data(), sizeof elements_) == 0;
        } else {
            return std::equal(elements_.begin(), elements_.end(), other.elements_.begin());
        }
    }
    bool operator==(const std::array<T, N>& values) const {
        if constexpr (kBytewise) {
            return std::memcmp(elements_.data(), values.data(), sizeof elements_) == 0;
        } else {
            return std::equal(elements_.begin(), elements_.end(), values.begin());
        }
    }

private:
    static constexpr bool kBytewise = std::is_integral_v<T> && std::has_unique_object_representations_v<T> &&
                                      sizeof(VornMutable<T>) == sizeof(T);

    std::array<VornMutable<T>, N> elements_{};
};

// A vector of watched elements, laid out like a plain vector. Stores over
// existing elements announce each element; growing, shrinking and taking
// over storage announce the vector object itself, whose pointers change.
// Elements constructed into new storage are not announced.
template <typename T>
class VornMutableVector {
public:
    using Element = VornMutable<T>;

    VornMutableVector() = default;
    VornMutableVector(std::initializer_list<T> values) : elements_(values.begin(), values.end()) {}
    explicit VornMutableVector(const std::vector<T>& values) : elements_(values.begin(), values.end()) {}
    VornMutableVector(const VornMutableVector&) = default;
    VornMutableVector(VornMutableVector&&) noexcept = default;

    VornMutableVector& operator=(const VornMutableVector& other) {
        if (this != &other) {
            assignValues(other.elements_.begin(), other.elements_.size());
        }
        return *this;
    }
    VornMutableVector& operator=(const std::vector<T>& values) {
        assignValues(values.begin(), values.size());
        return *this;
    }
    // Announces both vector objects, then takes over the source's buffer.
    VornMutableVector& operator=(VornMutableVector&& other) noexcept {
        VornMutationWatch::write(this);
        VornMutationWatch::write(&other);
        elements_ = std::move(other.elements_);
        other.elements_.clear();
        return *this;
    }

    void push_back(T value) {
        VornMutationWatch::write(this);
        elements_.emplace_back(std::move(value));
    }
    void pop_back() {
        VornMutationWatch::write(this);
        elements_.pop_back();
    }
    void clear() {
        VornMutationWatch::write(this);
        elements_.clear();
    }
    void resize(std::size_t count) {
        VornMutationWatch::write(this);
        elements_.resize(count);
    }
    // Removes one position: the later elements shift forward one watched
    // store each, then the vector shortens by one.
    void erase(std::size_t position) {
        for (std::size_t i = position; i + 1 < elements_.size(); ++i) {
            elements_[i] = elements_[i + 1];
        }
        pop_back();
    }
    // Exchanges the buffers, announcing both vector objects.
    void swap(VornMutableVector& other) {
        VornMutationWatch::write(this);
        VornMutationWatch::write(&other);
        elements_.swap(other.elements_);
    }

    std::size_t size() const noexcept { return elements_.size(); }
    bool empty() const noexcept { return elements_.empty(); }
    Element& operator[](std::size_t i) noexcept { return elements_[i]; }
    const Element& operator[](std::size_t i) const noexcept { return elements_[i]; }
    Element& at(std::size_t i) { return elements_.at(i); }
    const Element& at(std::size_t i) const { return elements_.at(i); }
    auto begin() noexcept { return elements_.begin(); }
    auto end() noexcept { return elements_.end(); }
    auto begin() const noexcept { return elements_.begin(); }
    auto end() const noexcept { return elements_.end(); }
    // The element storage, which restore guards watch beside the object.
    const Element* data() const noexcept { return elements_.data(); }

    std::vector<T> plain() const { return std::vector<T>(elements_.begin(), elements_.end()); }

    bool operator==(const VornMutableVector& other) const { return elements_ == other.elements_; }
    bool operator==(const std::vector<T>& values) const {
        return elements_.size() == values.size() && std::equal(elements_.begin(), elements_.end(), values.begin());
    }

private:
    template <typename Iterator>
    void assignValues(Iterator source, std::size_t count) {
        const std::size_t common = std::min(count, elements_.size());
        for (std::size_t i = 0; i < common; ++i, ++source) {
            elements_[i] = *source;
        }
        if (count == elements_.size()) {
            return;
        }
        VornMutationWatch::write(this);
        if (count < elements_.size()) {
            elements_.erase(elements_.begin() + static_cast<std::ptrdiff_t>(count), elements_.end());
        } else {
            elements_.reserve(count);
            for (std::size_t i = common; i < count; ++i, ++source) {
                elements_.emplace_back(static_cast<const T&>(*source));
            }
        }
    }

    std::vector<Element> elements_;
};

// An optional value kept in watched form: the presence flag and the payload
// change only through watched stores. The payload always exists (a default T
// while absent, or what it last held), so copying never reads unset memory;
// a payload that appears is assigned member by member, each store announced.
template <typename T>
class VornMutableOptional {
public:
    VornMutableOptional() = default;
    VornMutableOptional(std::nullopt_t) {}
    VornMutableOptional(const T& value) : payload_(value), engaged_(true) {}
    VornMutableOptional(const VornMutableOptional&) = default;
    VornMutableOptional(VornMutableOptional&&) = default;

    VornMutableOptional& operator=(const VornMutableOptional& other) {
        if (this != &other) {
            other.engaged_ ? assign(other.payload_) : reset();
        }
        return *this;
    }
    VornMutableOptional& operator=(VornMutableOptional&& other) {
        if (this != &other) {
            other.engaged_ ? assign(std::move(other.payload_)) : reset();
        }
        return *this;
    }
    VornMutableOptional& operator=(const T& value) {
        assign(value);
        return *this;
    }
    VornMutableOptional& operator=(T&& value) {
        assign(std::move(value));
        return *this;
    }
    VornMutableOptional& operator=(std::nullopt_t) {
        reset();
        return *this;
    }

    // Holds a default value from now on, every store announced.
    T& emplace() {
        assign(T{});
        return payload_;
    }
    // Clears the presence flag (announced); the payload is no longer read.
    void reset() {
        if (engaged_) {
            engaged_ = false;
        }
    }

    bool has_value() const noexcept { return engaged_; }
    explicit operator bool() const noexcept { return engaged_; }
    T& operator*() noexcept { return payload_; }
    const T& operator*() const noexcept { return payload_; }
    T* operator->() noexcept { return &payload_; }
    const T* operator->() const noexcept { return &payload_; }
    T& value() {
        if (!engaged_) {
            throw std::bad_optional_access();
        }
        return payload_;
    }
    const T& value() const {
        if (!engaged_) {
            throw std::bad_optional_access();
        }
        return payload_;
    }

    // Exchanges presence and contents with watched stores on both sides.
    void swap(VornMutableOptional& other) {
        if (this == &other) {
            return;
        }
        if (engaged_ && other.engaged_) {
            T held(std::move(payload_));
            payload_ = std::move(other.payload_);
            other.payload_ = std::move(held);
        } else if (engaged_) {
            other.assign(std::move(payload_));
            reset();
        } else if (other.engaged_) {
            assign(std::move(other.payload_));
            other.reset();
        }
    }

    friend bool operator==(const VornMutableOptional& a, const VornMutableOptional& b) {
        if (a.engaged_ != b.engaged_) {
            return false;
        }
        return !a.engaged_ || a.payload_ == b.payload_;
    }

private:
    template <typename U>
    void assign(U&& value) {
        payload_ = std::forward<U>(value);
        if (!engaged_) {
            engaged_ = true;
        }
    }

    T payload_{};
    VornMutable<bool> engaged_;
};

}  // namespace kestrin
