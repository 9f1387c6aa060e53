#pragma once

// A single-thread access guard for one table: any number of shared reads, or one change at a
// time. Touching a table against that rule is a programming error and ends the process.

#include <utility>

namespace ostrel_core::store::guarded {

// Ends the process through the fatal path of ostrel_core/check.hpp, naming the broken rule.
[[noreturn]] void violation(const char* table, const char* what) noexcept;

template <class T> class Guarded {
public:
    explicit Guarded(const char* name, T value = T()) : value_(std::move(value)), name_(name) {}
    Guarded(const Guarded&) = delete;
    Guarded& operator=(const Guarded&) = delete;

    class Read {
    public:
        Read(const Read&) = delete;
        Read& operator=(const Read&) = delete;
        ~Read() { --owner_->readers_; }
        const T& operator*() const noexcept { return owner_->value_; }
        const T* operator->() const noexcept { return &owner_->value_; }

    private:
        friend class Guarded;
        explicit Read(const Guarded* owner) : owner_(owner) {}
        const Guarded* owner_;
    };

    class Write {
    public:
        Write(const Write&) = delete;
        Write& operator=(const Write&) = delete;
        ~Write() { owner_->writing_ = false; }
        T& operator*() const noexcept { return owner_->value_; }
        T* operator->() const noexcept { return &owner_->value_; }

    private:
        friend class Guarded;
        explicit Write(const Guarded* owner) : owner_(owner) {}
        const Guarded* owner_;
    };

    Read read() const {
        if (writing_) {
            violation(name_, "read while it is being changed");
        }
        ++readers_;
        return Read(this);
    }

    Write write() const {
        if (writing_) {
            violation(name_, "changed twice at once");
        }
        if (readers_ != 0) {
            violation(name_, "changed while it is being read");
        }
        writing_ = true;
        return Write(this);
    }

private:
    mutable T value_;
    const char* name_;
    mutable unsigned readers_ = 0;
    mutable bool writing_ = false;
};

} // namespace ostrel_core::store::guarded
