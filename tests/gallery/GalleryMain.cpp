// Paints every registered shot to PNG files: gallery [output-folder] [name-filter...].
// Runs offscreen; the pictures are for people to look at, not compared by any test.
//
// gallery --check-translated <file.qm> <output-folder> [name-filter...] loads the
// translation file as the app loads its own, builds every shot once, paints it, and lists
// each visible text that holds a letter but not the mark "⟦" of the pseudo-translation
// (tests/i18n) in <output-folder>/untranslated.tsv: shot, class, object path, where, text;
// and in glued.tsv each marked text with letters outside its marks (a piece glued on).

#include "Gallery.h"
#include "Translations.h"
#include "VisibleTexts.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPalette>
#include <QPointer>
#include <QStyleFactory>
#include <QTimer>

#include <cstdio>

namespace Gallery {

std::vector<Shot> &registry() {
    static std::vector<Shot> shots;
    return shots;
}

bool Scene::waitUntil(const std::function<bool()> &condition, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        TestSupport::spin(20);
    }
    return true;
}

void Scene::settle(int ms) {
    TestSupport::spin(ms);
}

Scene::~Scene() {
    for (auto &fn : m_atEnd)
        fn();
    m_kept.clear();
}

namespace {

QPalette darkPalette() {
    QPalette p;
    const QColor window(40, 40, 42), base(30, 30, 32), text(235, 235, 240), mid(150, 150, 155);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, window);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, QColor(58, 58, 60));
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::Highlight, QColor(10, 132, 255));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::PlaceholderText, mid);
    p.setColor(QPalette::Mid, mid);
    p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(110, 110, 115));
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(110, 110, 115));
    p.setColor(QPalette::Disabled, QPalette::Text, QColor(110, 110, 115));
    return p;
}

bool wanted(const QString &name, const QStringList &filters) {
    if (filters.isEmpty())
        return true;
    for (const QString &f : filters) {
        if (name.contains(f))
            return true;
    }
    return false;
}

bool shoot(const Shot &shot, const QString &file) {
    Scene scene;
    QWidget *widget = shot.make(scene);
    if (!widget) {
        std::fprintf(stderr, "%s: no widget\n", qPrintable(shot.name));
        return false;
    }
    std::unique_ptr<QWidget> owned(widget->parentWidget() ? nullptr : widget);
    widget->resize(shot.size);
    widget->show();
    scene.settle(120);  // renders are queued to the next turn; spinners and bars take a frame
    const bool ok = widget->grab().save(file);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(file));
    owned.reset();
    return ok;
}

// One line of the report: tabs and line ends inside the text are written as \t and \n.
QByteArray reportLine(const QString &shot, const VisibleText &t) {
    QString text = t.text;
    text.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
        .replace(QLatin1Char('\t'), QStringLiteral("\\t"))
        .replace(QLatin1Char('\n'), QStringLiteral("\\n"))
        .replace(QChar(QChar::ParagraphSeparator), QStringLiteral("\\n"))
        .replace(QChar(QChar::LineSeparator), QStringLiteral("\\n"));
    return QStringList{shot, t.widgetClass, t.path, t.where, text}.join(QLatin1Char('\t')).toUtf8() + '\n';
}

// The letters of a text outside its "⟦…⟧" marks (nested ones included): a piece glued to a
// translated text instead of being a placeholder in it.
QString outsideMarks(const QString &text) {
    QString outside;
    int depth = 0;
    for (const QChar c : text) {
        if (c == QChar(0x27E6))
            ++depth;
        else if (c == QChar(0x27E7))
            depth = qMax(0, depth - 1);
        else if (depth == 0 && c.isLetter())
            outside += c;
    }
    return outside;
}

int checkTranslated(const QString &qm, const QString &out, const QStringList &filters) {
    if (!Translations::installFile(*qApp, qm)) {
        std::fprintf(stderr, "The translation file %s could not be loaded.\n", qPrintable(qm));
        return 2;
    }
    QFile report(out + QStringLiteral("/untranslated.tsv")), glued(out + QStringLiteral("/glued.tsv"));
    for (QFile *file : {&report, &glued}) {
        if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            std::fprintf(stderr, "%s could not be written.\n", qPrintable(file->fileName()));
            return 2;
        }
    }
    int failures = 0, shots = 0;
    for (const Shot &shot : registry()) {
        if (!wanted(shot.name, filters))
            continue;
        ++shots;
        // Windows of earlier shots that are still there belong to those shots.
        QList<QPointer<QWidget>> before;
        for (QWidget *window : QApplication::topLevelWidgets())
            before.append(window);
        Scene scene;
        QWidget *widget = shot.make(scene);
        if (!widget) {
            std::fprintf(stderr, "%s: no widget\n", qPrintable(shot.name));
            ++failures;
            continue;
        }
        std::unique_ptr<QWidget> owned(widget->parentWidget() ? nullptr : widget);
        widget->resize(shot.size);
        widget->show();
        scene.settle(120);
        // The shot's widget, and any window it opened without a parent (a message box).
        std::vector<VisibleText> texts = visibleTexts(widget);
        for (QWidget *window : QApplication::topLevelWidgets()) {
            bool inShot = false;  // a dialog of the shot's widget is among its children already
            for (QObject *o = window; o && !inShot; o = o->parent())
                inShot = o == widget;
            if (!inShot && window->isVisible() && !before.contains(window)) {
                std::vector<VisibleText> more = visibleTexts(window);
                texts.insert(texts.end(), more.begin(), more.end());
            }
        }
        int untranslated = 0;
        for (const VisibleText &t : texts) {
            if (t.text.contains(QChar(0x27E6))) {  // ⟦
                if (!outsideMarks(t.text).isEmpty())
                    glued.write(reportLine(shot.name, t));
                continue;
            }
            report.write(reportLine(shot.name, t));
            ++untranslated;
        }
        if (!widget->grab().save(out + QLatin1Char('/') + shot.name + QStringLiteral(".png")))
            ++failures;
        std::printf("%s: %d texts without the mark\n", qPrintable(shot.name), untranslated);
    }
    if (shots == 0) {
        std::fprintf(stderr, "No shot matches the names given.\n");
        return 2;
    }
    return failures == 0 ? 0 : 1;
}

} // namespace

int run(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QStringList args = QCoreApplication::arguments().mid(1);
    if (args.value(0) == QLatin1String("--check-translated")) {
        if (args.size() < 3) {
            std::fprintf(stderr, "Usage: velmora_gallery --check-translated <file.qm> <output-folder> [name-filter...]\n");
            return 2;
        }
        QDir().mkpath(args.at(2));
        return checkTranslated(args.at(1), args.at(2), args.mid(3));
    }
    const QString out = args.value(0, QStringLiteral("gallery"));
    const QStringList filters = args.mid(1);
    QDir().mkpath(out);

    const QPalette light = QApplication::palette();
    int failures = 0;
    for (const Shot &shot : registry()) {
        if (!wanted(shot.name, filters))
            continue;
        QApplication::setPalette(light);
        failures += shoot(shot, out + QLatin1Char('/') + shot.name + QStringLiteral(".png")) ? 0 : 1;
        QApplication::setPalette(darkPalette());
        failures += shoot(shot, out + QLatin1Char('/') + shot.name + QStringLiteral("-dark.png")) ? 0 : 1;
    }
    return failures == 0 ? 0 : 1;
}

} // namespace Gallery

int main(int argc, char **argv) {
    return Gallery::run(argc, argv);
}
