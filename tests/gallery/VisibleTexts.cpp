#include "VisibleTexts.h"

#include "widgets/ElidedLabel.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAction>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSet>
#include <QSpinBox>
#include <QTabBar>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QToolButton>

namespace Gallery {

namespace {

bool hasLetter(const QString &text) {
    for (const QChar c : text) {
        if (c.isLetter())
            return true;
    }
    return false;
}

QString objectPath(const QWidget *widget, const QWidget *top) {
    QStringList names;
    for (const QObject *o = widget; o; o = o->parent()) {
        names.prepend(o->objectName().isEmpty() ? QStringLiteral("-") : o->objectName());
        if (o == top)
            break;
    }
    return names.join(QLatin1Char('/'));
}

// A standard button whose text is still the one Qt gives it.
bool isQtsOwnButton(const QAbstractButton *button) {
    for (QObject *o = button->parent(); o; o = o->parent()) {
        auto *box = qobject_cast<QDialogButtonBox *>(o);
        if (!box)
            continue;
        const QDialogButtonBox::StandardButton which = box->standardButton(const_cast<QAbstractButton *>(button));
        if (which == QDialogButtonBox::NoButton)
            return false;
        QDialogButtonBox plain(which);
        return plain.button(which)->text() == button->text();
    }
    return false;
}

class Collector {
public:
    Collector(QWidget *top, std::vector<VisibleText> &out) : m_top(top), m_out(out) {}

    void add(const QWidget *w, const QString &where, QString text) {
        if (Qt::mightBeRichText(text))
            text = QTextDocumentFragment::fromHtml(text).toPlainText();
        if (hasLetter(text))
            m_out.push_back({QString::fromLatin1(w->metaObject()->className()), objectPath(w, m_top), where, text});
    }

    void addActions(const QWidget *w, const QList<QAction *> &actions) {
        for (QAction *action : actions) {
            if (action->isSeparator() || !action->isVisible() || m_seenActions.contains(action))
                continue;
            m_seenActions.insert(action);
            add(w, QStringLiteral("action"), action->text());
            if (QMenu *menu = action->menu())
                addMenu(w, menu);
        }
    }

    void addMenu(const QWidget *w, QMenu *menu) {
        if (!menu)
            return;
        add(w, QStringLiteral("menu title"), menu->title());
        addActions(w, menu->actions());
    }

    void addWidget(QWidget *w) {
        if (w->isWindow())
            add(w, QStringLiteral("windowTitle"), w->windowTitle());
        add(w, QStringLiteral("toolTip"), w->toolTip());
        addActions(w, w->actions());
        // An elided label shows a cut copy of its text; the whole text is what was translated.
        if (auto *elided = qobject_cast<ElidedLabel *>(w))
            add(w, QStringLiteral("text"), elided->fullText());
        else if (auto *label = qobject_cast<QLabel *>(w))
            add(w, QStringLiteral("text"), label->text());
        if (auto *button = qobject_cast<QAbstractButton *>(w); button && !isQtsOwnButton(button))
            add(w, QStringLiteral("text"), button->text());
        if (auto *button = qobject_cast<QPushButton *>(w))
            addMenu(w, button->menu());
        if (auto *button = qobject_cast<QToolButton *>(w))
            addMenu(w, button->menu());
        if (auto *group = qobject_cast<QGroupBox *>(w))
            add(w, QStringLiteral("title"), group->title());
        if (auto *tabs = qobject_cast<QTabBar *>(w)) {
            for (int i = 0; i < tabs->count(); ++i) {
                add(w, QStringLiteral("tab %1").arg(i), tabs->tabText(i));
                add(w, QStringLiteral("tab %1 toolTip").arg(i), tabs->tabToolTip(i));
            }
        }
        if (auto *edit = qobject_cast<QLineEdit *>(w))
            add(w, QStringLiteral("placeholder"), edit->placeholderText());
        if (auto *edit = qobject_cast<QPlainTextEdit *>(w))
            add(w, QStringLiteral("placeholder"), edit->placeholderText());
        if (auto *edit = qobject_cast<QTextEdit *>(w))
            add(w, QStringLiteral("placeholder"), edit->placeholderText());
        if (auto *combo = qobject_cast<QComboBox *>(w)) {
            for (int i = 0; i < combo->count(); ++i)
                add(w, QStringLiteral("item %1").arg(i), combo->itemText(i));
        }
        if (auto *spin = qobject_cast<QSpinBox *>(w)) {
            add(w, QStringLiteral("prefix"), spin->prefix());
            add(w, QStringLiteral("suffix"), spin->suffix());
        }
        if (auto *spin = qobject_cast<QAbstractSpinBox *>(w))
            add(w, QStringLiteral("specialValueText"), spin->specialValueText());
        if (auto *header = qobject_cast<QHeaderView *>(w); header && header->model()) {
            for (int i = 0; i < header->count(); ++i) {
                if (!header->isSectionHidden(i))
                    add(w, QStringLiteral("section %1").arg(i),
                        header->model()->headerData(i, header->orientation()).toString());
            }
        }
    }

private:
    QWidget *m_top;
    std::vector<VisibleText> &m_out;
    QSet<const QAction *> m_seenActions;
};

} // namespace

std::vector<VisibleText> visibleTexts(QWidget *top) {
    std::vector<VisibleText> out;
    Collector collector(top, out);
    if (!top->isVisible())
        return out;
    collector.addWidget(top);
    for (QWidget *w : top->findChildren<QWidget *>()) {
        if (w->isVisible())
            collector.addWidget(w);
    }
    return out;
}

} // namespace Gallery
