#pragma once
// A red failure summary with a collapsed "Show Details" disclosure holding a 120-point
// scrolling, selectable monospaced text ("(no further text)" when there is none) that
// opens at the end of new details, where a tool's telling line mostly is.

#include "RoundedPanel.h"

class QLabel;
class QPlainTextEdit;
class QToolButton;

class DetailsBox : public RoundedPanel {
    Q_OBJECT
public:
    explicit DetailsBox(QWidget *parent = nullptr);
    DetailsBox(const QString &summary, const QString &details, QWidget *parent = nullptr);

    // Updating the texts keeps the open state. An owner that hides the box and shows it
    // again for a new failure calls setOpen(false) first, so it comes back collapsed.
    void setTexts(const QString &summary, const QString &details);
    QString summary() const;
    QString details() const;
    bool isOpen() const;
    void setOpen(bool open);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showEndOnceLaidOut();

    QLabel *m_summary = nullptr;        // ObjectNames::detailsSummary
    QToolButton *m_toggle = nullptr;    // ObjectNames::detailsToggle, text "Show Details"
    QPlainTextEdit *m_text = nullptr;   // ObjectNames::detailsText
    QString m_details;
    bool m_open = false;
    bool m_showEnd = false;  // new details wait to be shown from their end
};
