#include "DetailsBox.h"

#include "Style.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

DetailsBox::DetailsBox(QWidget *parent) : DetailsBox(QString(), QString(), parent) {}

DetailsBox::DetailsBox(const QString &summary, const QString &details, QWidget *parent)
    : RoundedPanel(Tint::Red8, 6, parent) {
    setObjectName(QStringLiteral("detailsBox"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(4);

    m_summary = new QLabel(this);
    m_summary->setObjectName(QStringLiteral("detailsSummary"));
    m_summary->setWordWrap(true);
    m_summary->setTextFormat(Qt::PlainText);
    m_summary->setTextInteractionFlags(Qt::TextSelectableByMouse);
    Style::setTone(m_summary, Style::Tone::Red);
    layout->addWidget(m_summary);

    m_toggle = new QToolButton(this);
    m_toggle->setObjectName(QStringLiteral("detailsToggle"));
    m_toggle->setText(QStringLiteral("Show Details"));
    m_toggle->setCheckable(true);
    m_toggle->setAutoRaise(true);
    m_toggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_toggle->setArrowType(Qt::RightArrow);
    // A disclosure, not a push button: no frame, pressed or not.
    m_toggle->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; padding: 1px; }"));
    layout->addWidget(m_toggle, 0, Qt::AlignLeft);

    m_text = new QPlainTextEdit(this);
    m_text->setObjectName(QStringLiteral("detailsText"));
    m_text->setReadOnly(true);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_text->setUndoRedoEnabled(false);
    m_text->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_text->setFont(Style::font(Style::Text::MonoCaption, font()));
    m_text->setFixedHeight(120);
    m_text->setFrameShape(QFrame::NoFrame);
    m_text->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; }"));
    m_text->viewport()->setAutoFillBackground(false);
    m_text->setVisible(false);
    layout->addWidget(m_text);

    connect(m_toggle, &QToolButton::toggled, this, [this](bool open) {
        m_toggle->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
        m_text->setVisible(open);
    });
    setTexts(summary, details);
}

void DetailsBox::setTexts(const QString &summary, const QString &details) {
    if (m_summary->text() != summary)
        m_summary->setText(summary);
    // Rewriting an unchanged text would throw away the user's selection and scroll place.
    if (m_details != details || m_text->document()->isEmpty()) {
        m_details = details;
        m_text->setPlainText(details.isEmpty() ? QStringLiteral("(no further text)") : details);
    }
}

QString DetailsBox::summary() const {
    return m_summary->text();
}

QString DetailsBox::details() const {
    return m_details;
}

bool DetailsBox::isOpen() const {
    return m_toggle->isChecked();
}

void DetailsBox::setOpen(bool open) {
    m_toggle->setChecked(open);
}
