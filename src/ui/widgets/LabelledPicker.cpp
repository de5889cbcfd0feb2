#include "LabelledPicker.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>

QWidget *labelledPicker(const QString &label, const char *name, QComboBox **out, QWidget *parent, int width) {
    auto *box = new QWidget(parent);
    if (width > 0)
        box->setFixedWidth(width);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    auto *text = new QLabel(label, box);
    auto *combo = new QComboBox(box);
    combo->setObjectName(QString::fromLatin1(name));
    text->setBuddy(combo);
    row->addWidget(text);
    row->addWidget(combo, 1);
    *out = combo;
    return box;
}
