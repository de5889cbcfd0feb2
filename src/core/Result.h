#pragma once
// The result of an operation that can fail: its value, or the failure, made of the one
// sentence a user reads (summary) and what a "Show Details" box shows under it (details,
// often the tool's own words). Tested as a truth value, like std::expected, which the
// project's C++20 does not have.
//
//   Result<int> parsed = Result<int>::success(42);
//   Result<> saved = Result<>::failure(QStringLiteral("The file could not be written."));
//   if (!saved) show(saved.error(), saved.details());

#include <QString>

#include <utility>
#include <variant>

struct Failure {
    QString summary;  // a whole sentence
    QString details;  // may be empty
    bool operator==(const Failure &) const = default;
};

template <typename T = void>
class Result {
public:
    static Result success(T value) { return Result(std::in_place_index<0>, std::move(value)); }
    static Result failure(QString summary, QString details = {}) {
        return Result(std::in_place_index<1>, Failure{std::move(summary), std::move(details)});
    }

    bool ok() const { return m_state.index() == 0; }
    explicit operator bool() const { return ok(); }

    // The value of a success; only to be read after ok().
    const T &value() const & { return std::get<0>(m_state); }
    T &&value() && { return std::get<0>(std::move(m_state)); }
    const T &operator*() const & { return value(); }
    const T *operator->() const { return &value(); }
    T valueOr(T fallback) const { return ok() ? value() : std::move(fallback); }

    // The failure's sentence and its details; empty for a success.
    QString error() const { return ok() ? QString() : std::get<1>(m_state).summary; }
    QString details() const { return ok() ? QString() : std::get<1>(m_state).details; }

    bool operator==(const Result &) const = default;

private:
    template <std::size_t I, typename V>
    Result(std::in_place_index_t<I> index, V &&v) : m_state(index, std::forward<V>(v)) {}
    std::variant<T, Failure> m_state;
};

template <>
class Result<void> {
public:
    static Result success() { return Result(); }
    static Result failure(QString summary, QString details = {}) {
        Result r;
        r.m_failed = true;
        r.m_failure = Failure{std::move(summary), std::move(details)};
        return r;
    }

    bool ok() const { return !m_failed; }
    explicit operator bool() const { return ok(); }
    QString error() const { return m_failure.summary; }
    QString details() const { return m_failure.details; }

    bool operator==(const Result &) const = default;

private:
    Result() = default;
    bool m_failed = false;
    Failure m_failure;
};
