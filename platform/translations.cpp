#include "platform/translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace {

// Texts of Qt's dialogs that its Japanese translation leaves in English.
class CMissingTranslations : public QTranslator {
public:
    using QTranslator::QTranslator;
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* sourceText, const char* disambiguation,
                      int n) const override {
        Q_UNUSED(disambiguation);
        Q_UNUSED(n);
        return MissingQtTranslation(context, sourceText);
    }
};

}  // namespace

QString MissingQtTranslation(const char* context, const char* sourceText) {
    struct Entry {
        const char* context;
        const char* source;
        const char16_t* japanese;
    };
    // The print dialog's page range: "ページ指定" (a list such as 1-3, 5).
    static const Entry kEntries[] = {
        {"QPrintSettingsOutput", "Pages", u"ページ指定"},
    };
    if (!context || !sourceText) return {};
    for (const Entry& e : kEntries) {
        if (qstrcmp(context, e.context) == 0 && qstrcmp(sourceText, e.source) == 0)
            return QString::fromUtf16(e.japanese);
    }
    return {};
}

bool InstallQtTranslations(QCoreApplication& app) {
    QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
    // Asked after Qt's own file (the translator installed last is asked first).
    QCoreApplication::installTranslator(new CMissingTranslations(&app));
    auto* translator = new QTranslator(&app);
    if (!translator->load(QStringLiteral("qtbase_ja"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    return true;
}
