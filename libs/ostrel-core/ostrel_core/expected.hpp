#pragma once

// Passing a failure on from the enclosing function, so a function reads as its steps:
//
//   OSTREL_TRY(folder, read_folder(row));   // failed: the enclosing function returns its error
//   use(*folder);                           // otherwise `folder` is the checked result
//   OSTREL_TRY_VOID(write(row));            // the same where only success matters
//
// The expression is a std::expected or a std::optional. The error converts to the enclosing
// function's std::expected error type; an enclosing function that returns a std::optional
// returns nothing (a record reader whose field failed is unreadable).
//
// Pitfall: OSTREL_TRY expands to two statements (a declaration and an if), so it cannot be the
// whole body of an unbraced if, else or loop, and it declares `var` in the enclosing scope.
// OSTREL_TRY_VOID is one statement. Neither suits an error that must be changed on its way out:
// write that out by hand.

#include <concepts>
#include <expected>
#include <optional>
#include <utility>

namespace ostrel_core::expected {

// The error on its way out; converts to the enclosing function's result.
template <class E> class Failure {
public:
    explicit Failure(E error) : error_(std::move(error)) {}

    template <class T, class F>
    requires std::constructible_from<F, E&&>
    operator std::expected<T, F>() && { return std::unexpected<F>(F(std::move(error_))); }
    template <class T> operator std::optional<T>() && { return std::nullopt; }

private:
    E error_;
};

// The failure of an empty optional: nothing to pass on but the failure itself.
struct Nothing {
    template <class T> operator std::optional<T>() const { return std::nullopt; }
};

template <class T, class E> Failure<E> failure_of(std::expected<T, E>&& result) {
    return Failure<E>(std::move(result).error());
}
template <class T> Nothing failure_of(std::optional<T>&&) {
    return {};
}

} // namespace ostrel_core::expected

#define OSTREL_TRY(var, expr)                                                                      \
    auto var = (expr);                                                                             \
    if (!var) [[unlikely]]                                                                         \
        return ::ostrel_core::expected::failure_of(std::move(var));

#define OSTREL_TRY_VOID(expr)                                                                      \
    do {                                                                                           \
        if (auto ostrel_try_result_ = (expr); !ostrel_try_result_) [[unlikely]]                    \
            return ::ostrel_core::expected::failure_of(std::move(ostrel_try_result_));             \
    } while (false)
