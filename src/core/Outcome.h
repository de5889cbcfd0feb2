#pragma once
// The result of an operation that can fail and has nothing else to give back: success,
// or the one message that says why not. Tested as a truth value, like std::expected.

#include <QString>

#include <optional>
#include <utility>

class Outcome {
public:
    static Outcome success() { return Outcome(); }
    static Outcome failure(QString message) {
        Outcome o;
        o.m_error = std::move(message);
        return o;
    }

    bool ok() const { return !m_error.has_value(); }
    explicit operator bool() const { return ok(); }
    // The message of a failure; empty for a success.
    QString error() const { return m_error.value_or(QString()); }

    bool operator==(const Outcome &) const = default;

private:
    Outcome() = default;
    std::optional<QString> m_error;
};
