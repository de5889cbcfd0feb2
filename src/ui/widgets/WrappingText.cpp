#include "WrappingText.h"

#include <QAbstractTextDocumentLayout>
#include <QResizeEvent>
#include <QTextDocument>
#include <QtMath>

WrappingText::WrappingText(QWidget *parent) : QTextEdit(parent) {
    setReadOnly(true);
    setAcceptRichText(false);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setFocusPolicy(Qt::ClickFocus);
    setCursorWidth(0);
    viewport()->setAutoFillBackground(false);
    document()->setDocumentMargin(0);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void WrappingText::setText(const QString &text) {
    if (text == toPlainText())
        return;
    setPlainText(text);
    updateGeometry();
}

int WrappingText::heightForWidth(int width) const {
    // Laid out on a copy, so asking changes nothing on screen.
    QTextDocument copy;
    copy.setDefaultFont(font());
    copy.setDocumentMargin(0);
    QTextOption option = document()->defaultTextOption();
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    copy.setDefaultTextOption(option);
    copy.setPlainText(toPlainText());
    const QMargins m = contentsMargins();
    copy.setTextWidth(qMax(1, width - m.left() - m.right()));
    return qCeil(copy.size().height()) + m.top() + m.bottom();
}

QSize WrappingText::sizeHint() const {
    const int w = width() > 0 ? width() : 400;
    return {w, heightForWidth(w)};
}

QSize WrappingText::minimumSizeHint() const {
    return {fontMetrics().horizontalAdvance(QLatin1Char('W')) * 4, fontMetrics().height()};
}

void WrappingText::resizeEvent(QResizeEvent *event) {
    QTextEdit::resizeEvent(event);
    if (event->size().width() != m_fittedWidth) {
        m_fittedWidth = event->size().width();
        updateGeometry();
    }
}
