#pragma once
// The failure one part of the phone store tells the user about: a one-sentence summary and
// a details text, with the operation whose next success ends it. A failure of another
// operation stays; the user's dismissal ends any.

#include <QString>

#include <optional>

template <typename Operation>
class OperationError {
public:
    const std::optional<QString> &summary() const { return m_summary; }
    const QString &details() const { return m_details; }

    void fail(Operation operation, QString summary, QString details) {
        m_operation = operation;
        m_summary = std::move(summary);
        m_details = std::move(details);
    }
    // True when this ended a failure of the operation.
    bool succeeded(Operation operation) {
        if (m_operation != operation || !m_summary)
            return false;
        return clear();
    }
    // True when there was a failure to end.
    bool clear() {
        const bool had = m_summary.has_value() || !m_details.isEmpty();
        m_operation.reset();
        m_summary.reset();
        m_details.clear();
        return had;
    }

private:
    std::optional<Operation> m_operation;
    std::optional<QString> m_summary;
    QString m_details;
};
