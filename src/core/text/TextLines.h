#pragma once
// Lines and blanks of tool output, one way for every reader of it: every line-break
// character ends a line (LF, VT, FF, CR, NEL, LINE and PARAGRAPH SEPARATOR; CR LF is one
// break), and trimming takes spaces and tabs, or every Unicode space, from both ends.

#include <QString>
#include <QStringList>
#include <QStringView>

namespace TextLines {

bool isLineBreak(QChar c);
// A tab or a Unicode space separator (U+0020, U+00A0 and the like).
bool isBlank(QChar c);

// The lines of the text, without their breaks; a text that ends with a break has an
// empty last line, and the empty text has one empty line.
QStringList split(QStringView text);

// Without spaces and tabs at either end.
QStringView trimSpacesAndTabs(QStringView text);
// Without tabs and Unicode space separators (U+00A0 and the like too) at either end;
// other control characters stay.
QStringView trimBlanks(QStringView text);

} // namespace TextLines
