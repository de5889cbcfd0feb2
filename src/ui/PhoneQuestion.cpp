#include "PhoneQuestion.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>

namespace {

constexpr int kQuestionWidth = 420;

// The message as rich text in which a word with a hyphen inside, such as an option
// ("-wipe-data"), is never broken across two lines.
QString informativeHtml(const QString &message) {
    static const QRegularExpression hyphenated(QStringLiteral("(\\S*\\w-\\S*|-\\S+)"));
    QString html = message.toHtmlEscaped();
    html.replace(hyphenated, QStringLiteral("<span style=\"white-space: nowrap\">\\1</span>"));
    return QStringLiteral("<p>") + html + QStringLiteral("</p>");
}

} // namespace

QuestionAsker messageBoxAsker() {
    return [](QWidget *parent, const PhoneQuestion &question, std::function<void(bool)> answer) {
        auto *box = new QMessageBox(parent);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setWindowModality(Qt::WindowModal);
        box->setIcon(QMessageBox::Warning);
        box->setText(question.title);
        box->setInformativeText(informativeHtml(question.message));
        QPushButton *confirm = box->addButton(question.confirmText, QMessageBox::DestructiveRole);
        QPushButton *cancel =
            box->addButton(QCoreApplication::translate("PhoneQuestion", "Cancel"), QMessageBox::RejectRole);
        box->setDefaultButton(cancel);
        box->setEscapeButton(cancel);
        // The box would size itself to its title; the message reads better a little wider.
        if (auto *grid = qobject_cast<QGridLayout *>(box->layout()))
            grid->addItem(new QSpacerItem(kQuestionWidth, 0, QSizePolicy::Minimum, QSizePolicy::Expanding),
                          grid->rowCount(), 0, 1, grid->columnCount());
        QObject::connect(box, &QMessageBox::finished, box, [box, confirm, answer] {
            answer(box->clickedButton() == confirm);
        });
        box->open();
    };
}
