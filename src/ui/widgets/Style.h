#pragma once
// The text styles and colours every view uses, mapped from the platform names (title-2,
// headline, caption, secondary, system red) to Qt fonts and palette roles, so that a
// view reads the same in light and dark palettes.

#include <QColor>
#include <QFont>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QPalette;
class QWidget;

namespace Style {

enum class Text { Body, Title2, Title3, Headline, Caption, MonoCaption };

// The font of a text style, derived from the widget's own base font.
QFont font(Text style, const QFont &base);
void apply(QWidget *widget, Text style);

// Secondary (dimmed) text follows the palette's placeholder colour.
void makeSecondary(QWidget *widget);
// A system colour for a widget's text that follows later palette changes (light/dark).
enum class Tone { Red, Green, Orange };
void setTone(QWidget *widget, Tone tone);

bool isDark(const QPalette &palette);

// System colours: chosen so they read on both light and dark backgrounds.
QColor red(const QPalette &palette);
QColor green(const QPalette &palette);
QColor orange(const QPalette &palette);
QColor color(Tone tone, const QPalette &palette);

// A read-only, selectable monospaced caption text whose background is left to the
// tinted box around it (no style sheet: those make every polish slower).
void makeLogText(QPlainTextEdit *text);

// A label with the given text and style. Only texts that can be longer than a line wrap:
// a wrapping label costs the layout a height-for-width pass on every change.
enum class Wrap { No, Yes };
QLabel *label(const QString &text, Text style, QWidget *parent = nullptr, Wrap wrap = Wrap::No);

// A push button whose text keeps some air to its edges: the platform styles leave a
// long text almost touching them.
void giveRoom(QPushButton *button);

} // namespace Style
