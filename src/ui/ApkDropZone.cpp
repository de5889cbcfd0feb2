#include "ApkDropZone.h"

#include "ObjectNames.h"
#include "widgets/Style.h"

#include <QDragEnterEvent>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>

ApkDropZone::ApkDropZone(QWidget *parent) : QFrame(parent) {
    setObjectName(ObjectNames::dropZone);
    setAcceptDrops(true);
    setMinimumHeight(90);
}

void ApkDropZone::setTargeted(bool on) {
    if (on == m_targeted)
        return;
    m_targeted = on;
    update();
}

void ApkDropZone::dragEnterEvent(QDragEnterEvent *event) {
    if (!event->mimeData()->hasUrls()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    setTargeted(true);
}

void ApkDropZone::dragMoveEvent(QDragMoveEvent *event) {
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void ApkDropZone::dragLeaveEvent(QDragLeaveEvent *event) {
    QFrame::dragLeaveEvent(event);
    setTargeted(false);
}

void ApkDropZone::dropEvent(QDropEvent *event) {
    setTargeted(false);
    // The drop is always taken; which files are apps is the installer's question.
    event->acceptProposedAction();
    QList<QUrl> files;
    for (const QUrl &url : event->mimeData()->urls()) {
        if (url.isLocalFile() && !url.toLocalFile().isEmpty())
            files.append(url);
    }
    if (!files.isEmpty())
        Q_EMIT filesDropped(files);
}

void ApkDropZone::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
    QPainterPath shape;
    shape.addRoundedRect(box, 8, 8);
    QColor accent = Style::accent(palette());
    QColor fill = m_targeted ? accent : QColor(128, 128, 128);
    fill.setAlphaF(m_targeted ? 0.15 : 0.08);
    p.fillPath(shape, fill);
    QPen pen(m_targeted ? accent : Style::secondary(palette()), 1.5);
    pen.setDashPattern({6 / 1.5, 6 / 1.5});  // dash lengths are in units of the pen width
    p.setPen(pen);
    p.drawPath(shape);
}
