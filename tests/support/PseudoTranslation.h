#pragma once
// A stand-in translation for tests: every text that goes through Qt's translation comes
// back in brackets ("[Show Details]"), so a test can tell a text a translator would
// reach from one that never went through tr(), and a sentence glued from two translated
// pieces ("[Done. ][Java is installed.]") from a whole one. Installed for the lifetime
// of the object; the widgets under test are made after it.

#include <QCoreApplication>
#include <QString>
#include <QTranslator>

class PseudoTranslation : public QTranslator {
public:
    PseudoTranslation() { QCoreApplication::installTranslator(this); }
    ~PseudoTranslation() override { QCoreApplication::removeTranslator(this); }

    bool isEmpty() const override { return false; }
    QString translate(const char *, const char *sourceText, const char * = nullptr, int = -1) const override {
        return QLatin1Char('[') + QString::fromUtf8(sourceText) + QLatin1Char(']');
    }

    // Whether a shown text is one translated whole: the bracket it opens with closes only
    // at its end, so no piece stands beside it ("[Done.] [Java is installed.]" is two).
    // What was put into a whole text's placeholders may be translated texts of their own
    // ("[Done. [Java is installed.]]"); the texts tested hold no brackets of their own.
    static bool isWhole(const QString &text) {
        if (!text.startsWith(QLatin1Char('[')))
            return false;
        int depth = 0;
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (text[i] == QLatin1Char('['))
                ++depth;
            else if (text[i] == QLatin1Char(']') && --depth == 0)
                return i == text.size() - 1;
        }
        return false;
    }
};
