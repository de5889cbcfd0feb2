#pragma once
// A translator for tests that answers the texts it was given, by context and source text,
// and leaves every other text to the English source. Installed for the lifetime of the
// object, so a test sees what a user of another language would: the placeholders of a
// whole sentence in the translator's order, and any text not passed through translation
// still in English.

#include <QCoreApplication>
#include <QHash>
#include <QPair>
#include <QString>
#include <QTranslator>

class TestTranslator : public QTranslator {
public:
    using Texts = QHash<QPair<QString, QString>, QString>;  // (context, source) -> translation

    explicit TestTranslator(Texts texts) : m_texts(std::move(texts)) { QCoreApplication::installTranslator(this); }
    ~TestTranslator() override { QCoreApplication::removeTranslator(this); }

    bool isEmpty() const override { return false; }
    QString translate(const char *context, const char *sourceText, const char * = nullptr, int = -1) const override {
        return m_texts.value({QString::fromUtf8(context), QString::fromUtf8(sourceText)});
    }

private:
    Texts m_texts;
};
