// The app's text styles and colours: sizes as the Mac's text styles relative to the body,
// and every text colour readable on every surface the app draws text on (the window and
// the tinted panels), in light and dark palettes, also after a switch between them.

#include "widgets/RoundedPanel.h"
#include "widgets/Style.h"

#include <QApplication>
#include <QLabel>
#include <QStyle>
#include <QVBoxLayout>
#include <QtTest>

Q_DECLARE_METATYPE(Style::Text)

namespace {

QPalette makePalette(QColor window, QColor text, QColor placeholder) {
    QPalette p;
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, window.lighter(105));
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, window);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::PlaceholderText, placeholder);
    return p;
}

// The palettes the app meets: the Mac's light and dark ones, Qt's own, and the darker
// one the screen gallery paints with.
QList<QPair<QString, QPalette>> palettes() {
    return {{QStringLiteral("Mac light"), makePalette(QColor(236, 236, 236), QColor(0, 0, 0, 217), QColor(0, 0, 0, 63))},
            {QStringLiteral("Mac dark"), makePalette(QColor(50, 50, 50), QColor(255, 255, 255, 217), QColor(255, 255, 255, 63))},
            {QStringLiteral("Qt light"), QApplication::style()->standardPalette()},
            {QStringLiteral("gallery dark"), makePalette(QColor(40, 40, 42), QColor(235, 235, 240), QColor(150, 150, 155))}};
}

QColor opaque(const QColor &c, const QColor &below) {
    const double a = c.alphaF();
    return QColor::fromRgbF(float(c.redF() * a + below.redF() * (1 - a)), float(c.greenF() * a + below.greenF() * (1 - a)),
                            float(c.blueF() * a + below.blueF() * (1 - a)));
}

enum class Ink { Normal, Secondary, Red, Green, Orange };

// The colour a label of that kind is drawn in, set up as the views do it.
QColor drawnColor(QWidget *parent, Ink ink) {
    auto *label = new QLabel(QStringLiteral("text"), parent);
    switch (ink) {
    case Ink::Normal:
        break;
    case Ink::Secondary:
        Style::makeSecondary(label);
        break;
    case Ink::Red:
        Style::setTone(label, Style::Tone::Red);
        break;
    case Ink::Green:
        Style::setTone(label, Style::Tone::Green);
        break;
    case Ink::Orange:
        Style::setTone(label, Style::Tone::Orange);
        break;
    }
    return label->palette().color(label->foregroundRole());
}

} // namespace

class StyleTest final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void textStylesFollowTheMacSizes_data() {
        QTest::addColumn<Style::Text>("style");
        QTest::addColumn<qreal>("points");
        QTest::addColumn<bool>("bold");
        QTest::newRow("body") << Style::Text::Body << 13.0 << false;
        QTest::newRow("title 2") << Style::Text::Title2 << 17.0 << true;
        QTest::newRow("title 3") << Style::Text::Title3 << 15.0 << false;
        QTest::newRow("headline") << Style::Text::Headline << 13.0 << true;
        QTest::newRow("caption") << Style::Text::Caption << 10.0 << false;
        QTest::newRow("monospaced caption") << Style::Text::MonoCaption << 10.0 << false;
    }
    void textStylesFollowTheMacSizes() {
        QFETCH(Style::Text, style);
        QFETCH(qreal, points);
        QFETCH(bool, bold);
        QFont body(QStringLiteral("Sans Serif"));
        body.setPointSizeF(13);
        const QFont f = Style::font(style, body);
        QCOMPARE(f.pointSizeF(), points);
        QCOMPARE(f.bold(), bold);
        // On a smaller body the styles keep their proportions; captions stop at 8 points.
        body.setPointSizeF(26);
        QCOMPARE(Style::font(style, body).pointSizeF(), points * 2);
        body.setPointSizeF(9);
        const qreal small = Style::font(style, body).pointSizeF();
        QCOMPARE(small, qMax(points * 9 / 13, style == Style::Text::Caption || style == Style::Text::MonoCaption ? 8.0 : 0.0));
    }

    // Every text colour against every surface it can stand on, in each palette; the ratio
    // asked for is 4.5:1, and 3:1 for the title styles.
    void everyTextReadsOnEverySurface_data() {
        QTest::addColumn<QPalette>("palette");
        QTest::addColumn<int>("ink");
        QTest::addColumn<int>("surface");  // -1: the window, else a RoundedPanel::Tint
        const QList<QPair<QString, Ink>> inks{{QStringLiteral("text"), Ink::Normal},
                                              {QStringLiteral("secondary"), Ink::Secondary},
                                              {QStringLiteral("red"), Ink::Red},
                                              {QStringLiteral("green"), Ink::Green},
                                              {QStringLiteral("orange"), Ink::Orange}};
        const QList<QPair<QString, int>> surfaces{{QStringLiteral("window"), -1},
                                                  {QStringLiteral("gray card"), int(RoundedPanel::Tint::Gray10)},
                                                  {QStringLiteral("failure box"), int(RoundedPanel::Tint::Red8)},
                                                  {QStringLiteral("orange notice"), int(RoundedPanel::Tint::Orange15)},
                                                  {QStringLiteral("log box"), int(RoundedPanel::Tint::Ink6)}};
        for (const auto &[paletteName, palette] : palettes()) {
            for (const auto &[inkName, ink] : inks) {
                for (const auto &[surfaceName, surface] : surfaces) {
                    QTest::addRow("%s, %s on %s", qPrintable(paletteName), qPrintable(inkName), qPrintable(surfaceName))
                        << palette << int(ink) << surface;
                }
            }
        }
    }
    void everyTextReadsOnEverySurface() {
        QFETCH(QPalette, palette);
        QFETCH(int, ink);
        QFETCH(int, surface);
        // The colours are set while the other palette is in force and must follow the
        // switch, as they do when the Mac changes between light and dark.
        QWidget window;
        window.setPalette(Style::isDark(palette) ? palettes().first().second : palettes().at(1).second);
        RoundedPanel *panel = surface < 0 ? nullptr : new RoundedPanel(RoundedPanel::Tint(surface), 6, &window);
        QWidget *holder = panel ? static_cast<QWidget *>(panel) : &window;
        auto *label = new QLabel(QStringLiteral("text"), holder);
        if (Ink(ink) == Ink::Secondary)
            Style::makeSecondary(label);
        else if (Ink(ink) != Ink::Normal)
            Style::setTone(label, Ink(ink) == Ink::Red     ? Style::Tone::Red
                                  : Ink(ink) == Ink::Green ? Style::Tone::Green
                                                           : Style::Tone::Orange);
        window.setPalette(palette);
        QCOMPARE(label->palette().color(label->foregroundRole()), drawnColor(holder, Ink(ink)));

        const QColor windowColor = palette.color(QPalette::Window);
        const QColor background = panel ? opaque(panel->fillColor(), windowColor) : windowColor;
        const QColor text = opaque(label->palette().color(label->foregroundRole()), background);
        const double ratio = Style::contrast(text, background);
        for (Style::Text style : {Style::Text::Body, Style::Text::Title2, Style::Text::Title3, Style::Text::Headline,
                                  Style::Text::Caption, Style::Text::MonoCaption}) {
            const bool title = style == Style::Text::Title2 || style == Style::Text::Title3;
            const double wanted = title ? 3.0 : 4.5;
            QVERIFY2(ratio >= wanted, qPrintable(QStringLiteral("%1 on %2: %3:1 for style %4, %5:1 wanted")
                                                     .arg(text.name(), background.name())
                                                     .arg(ratio, 0, 'f', 2)
                                                     .arg(int(style))
                                                     .arg(wanted)));
        }
    }

    // The secondary colour is the text colour made fainter, darker than the faint prompt
    // colour of empty fields and lighter than the text itself.
    void secondaryIsDimmedTextNotThePlaceholder_data() {
        QTest::addColumn<QPalette>("palette");
        for (const auto &[name, palette] : palettes())
            QTest::newRow(qPrintable(name)) << palette;
    }
    void secondaryIsDimmedTextNotThePlaceholder() {
        QFETCH(QPalette, palette);
        const QColor window = palette.color(QPalette::Window);
        const QColor text = opaque(palette.color(QPalette::WindowText), window);
        const QColor placeholder = opaque(palette.color(QPalette::PlaceholderText), window);
        const QColor secondary = opaque(Style::secondary(palette), window);
        QVERIFY(secondary != placeholder);
        QVERIFY(Style::contrast(secondary, window) > Style::contrast(placeholder, window));
        QVERIFY(Style::contrast(secondary, window) < Style::contrast(text, window));
        // Grey: the text colour's own hue, no tint of its own.
        QVERIFY(qAbs(secondary.red() - secondary.blue()) <= qAbs(text.red() - text.blue()) + 8);
    }

    void contrastRatioMatchesKnownPairs_data() {
        QTest::addColumn<QColor>("a");
        QTest::addColumn<QColor>("b");
        QTest::addColumn<double>("ratio");
        QTest::newRow("black on white") << QColor(Qt::black) << QColor(Qt::white) << 21.0;
        QTest::newRow("same colour") << QColor(120, 30, 200) << QColor(120, 30, 200) << 1.0;
        QTest::newRow("mid grey on white") << QColor(118, 118, 118) << QColor(Qt::white) << 4.54;
        QTest::newRow("order does not matter") << QColor(Qt::white) << QColor(118, 118, 118) << 4.54;
    }
    void contrastRatioMatchesKnownPairs() {
        QFETCH(QColor, a);
        QFETCH(QColor, b);
        QFETCH(double, ratio);
        QVERIFY2(qAbs(Style::contrast(a, b) - ratio) < 0.01, qPrintable(QString::number(Style::contrast(a, b))));
    }
};

QTEST_MAIN(StyleTest)
#include "tst_style.moc"
