#pragma once
// The text styles and colours every view uses, mapped from the platform names (title-2,
// headline, caption, secondary, system red) to Qt fonts and palette roles, so that a
// view reads the same in light and dark palettes.

#include <QColor>
#include <QFont>
#include <QList>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QPalette;
class QWidget;

namespace Style {

enum class Text { Body, Title2, Title3, Headline, Caption, MonoCaption };

// The font of a text style, derived from the widget's own base font.
QFont font(Text style, const QFont &base);
// The style's size relative to the body size (captions keep a floor of their own).
double relativeSize(Text style);
void apply(QWidget *widget, Text style);

// Secondary (dimmed) text: the Mac's secondary label colour, see secondary().
void makeSecondary(QWidget *widget);
// A text colour for a widget that follows later palette changes (light/dark).
enum class Tone { Red, Green, Orange, Secondary };
void setTone(QWidget *widget, Tone tone);

bool isDark(const QPalette &palette);

// The Mac's system colours, deepened toward black (white on a dark palette) just as far
// as it takes for text in them to reach 4.5:1 against every surface below.
QColor red(const QPalette &palette);
QColor green(const QPalette &palette);
QColor orange(const QPalette &palette);
// The platform's colour of a tone as it is, for tinted fills (Secondary: the text colour).
QColor systemColor(Tone tone, const QPalette &palette);
// The accent colour (QPalette::Accent from Qt 6.6 on, the selection colour before).
QColor accent(const QPalette &palette);
// The text colour at about half opacity, as the Mac's secondary label, made opaque and
// deepened as the colours above where it would not reach 4.5:1.
QColor secondary(const QPalette &palette);
QColor color(Tone tone, const QPalette &palette);

// The translucent fills that the app draws text on (gray 10 %, red 8 %, orange 15 %,
// black or white at 6 %), and the opaque surfaces they make over the window, the window
// itself first.
QList<QColor> tints(const QPalette &palette);
QList<QColor> surfaces(const QPalette &palette);
// a drawn over the opaque b, as one opaque colour.
QColor over(const QColor &a, const QColor &b);
// The contrast ratio of two opaque colours, from 1 to 21.
double contrast(const QColor &a, const QColor &b);

// A read-only, selectable monospaced caption text whose background is left to the
// tinted box around it (no style sheet: those make every polish slower).
void makeLogText(QPlainTextEdit *text);

// A label with the given text and style. Only texts that can be longer than a line wrap:
// a wrapping label costs the layout a height-for-width pass on every change.
enum class Wrap { No, Yes };
QLabel *label(const QString &text, Text style, QWidget *parent = nullptr, Wrap wrap = Wrap::No);

// Makes the label's text selectable with these flags from the moment the pointer enters
// it, it is pressed or it takes the focus; it takes the focus as a selectable label does
// once it is shown. A selectable or focusable label keeps a whole text document behind its
// text, which is made only then.
void makeSelectable(QLabel *label, Qt::TextInteractionFlags flags);

// A push button whose text keeps some air to its edges: the platform styles leave a
// long text almost touching them.
void giveRoom(QPushButton *button);

} // namespace Style
