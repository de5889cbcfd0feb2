#include "DetailsBox.h"
#include "ObjectNames.h"

#include "Style.h"

#include <QLabel>
#include <QEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

DetailsBox::DetailsBox(QWidget *parent) : DetailsBox(QString(), QString(), parent) {}

DetailsBox::DetailsBox(const QString &summary, const QString &details, QWidget *parent)
    : RoundedPanel(Tint::Red8, 6, parent) {
    setObjectName(ObjectNames::detailsBox);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(4);

    m_summary = new QLabel(this);
    m_summary->setObjectName(ObjectNames::detailsSummary);
    m_summary->setWordWrap(true);
    m_summary->setTextFormat(Qt::PlainText);
    m_summary->setTextInteractionFlags(Qt::TextSelectableByMouse);
    Style::setTone(m_summary, Style::Tone::Red);
    layout->addWidget(m_summary);

    m_toggle = new QToolButton(this);
    m_toggle->setObjectName(ObjectNames::detailsToggle);
    m_toggle->setText(tr("Show Details"));
    m_toggle->setAutoRaise(true);
    m_toggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_toggle->setArrowType(Qt::RightArrow);
    layout->addWidget(m_toggle, 0, Qt::AlignLeft);

    m_text = new QPlainTextEdit(this);
    m_text->setObjectName(ObjectNames::detailsText);
    Style::makeLogText(m_text);
    m_text->setFixedHeight(120);
    m_text->setVisible(false);
    m_text->installEventFilter(this);
    layout->addWidget(m_text);

    // A disclosure, not a toggle button: it never shows a pressed-in state.
    connect(m_toggle, &QToolButton::clicked, this, [this] { setOpen(!m_open); });
    setTexts(summary, details);
}

void DetailsBox::setTexts(const QString &summary, const QString &details) {
    if (m_summary->text() != summary)
        m_summary->setText(summary);
    // Rewriting an unchanged text would throw away the user's selection and scroll place.
    if (m_details != details || m_text->document()->isEmpty()) {
        m_details = details;
        m_text->setPlainText(details.isEmpty() ? tr("(no further text)") : details);
        // A tool's telling line is mostly its last: new details open at their end.
        m_showEnd = true;
        if (m_text->isVisible())
            showEndOnceLaidOut();
    }
}

// The scroll range is known only once the text has its size on screen, which may take
// until the next turn of the event loop; from then on the reader scrolls.
void DetailsBox::showEndOnceLaidOut() {
    auto toEnd = [this] {
        if (!m_showEnd || !m_text->isVisible())
            return;
        QScrollBar *bar = m_text->verticalScrollBar();
        bar->setValue(bar->maximum());
    };
    toEnd();
    QTimer::singleShot(0, this, [this, toEnd] {
        toEnd();
        m_showEnd = false;
    });
}

bool DetailsBox::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_text && event->type() == QEvent::Show && m_showEnd)
        showEndOnceLaidOut();
    return RoundedPanel::eventFilter(watched, event);
}

QString DetailsBox::summary() const {
    return m_summary->text();
}

QString DetailsBox::details() const {
    return m_details;
}

bool DetailsBox::isOpen() const {
    return m_open;
}

void DetailsBox::setOpen(bool open) {
    m_open = open;
    m_toggle->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
    m_text->setVisible(open);
}
