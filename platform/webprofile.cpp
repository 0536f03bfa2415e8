#include "platform/webprofile.h"

#include <QApplication>
#include <QFontDatabase>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlScheme>

namespace {

// The program needs no network: pages of a downloaded collection must not fetch
// anything from outside or send data out.
class LocalOnlyInterceptor : public QWebEngineUrlRequestInterceptor {
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    void interceptRequest(QWebEngineUrlRequestInfo& info) override {
        const QString scheme = info.requestUrl().scheme();
        static const QStringList allowed = {QStringLiteral("file"),  QStringLiteral("qrc"),
                                            QStringLiteral("about"), QStringLiteral("data"),
                                            QStringLiteral("blob"),  QStringLiteral("quvo-player")};
        if (!allowed.contains(scheme)) info.block(true);
    }
};

QString FirstInstalled(const QStringList& families) {
    const QStringList installed = QFontDatabase::families();
    for (const QString& family : families)
        if (installed.contains(family)) return family;
    return families.first();
}

}  // namespace

void RegisterAppSchemes() {
    QWebEngineUrlScheme scheme("quvo-player");
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::LocalScheme |
                    QWebEngineUrlScheme::LocalAccessAllowed | QWebEngineUrlScheme::CorsEnabled);
    QWebEngineUrlScheme::registerScheme(scheme);
}

QWebEngineProfile* AppWebProfile() {
    static QWebEngineProfile* profile = [] {
        auto* p = new QWebEngineProfile(qApp);  // off the record: nothing written to disk
        p->setUrlRequestInterceptor(new LocalOnlyInterceptor(p));
        p->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
        p->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
        QWebEngineSettings* s = p->settings();
        // A CJK face for the page text; characters it lacks (Extension B to F) fall back
        // through fontconfig to Hanazono and BabelStone Han.
        const QString serif = FirstInstalled(
            {QStringLiteral("Noto Serif CJK JP"), QStringLiteral("HanaMinA"), QStringLiteral("IPAexMincho")});
        const QString sans = FirstInstalled({QStringLiteral("Noto Sans CJK JP"), serif});
        s->setFontFamily(QWebEngineSettings::StandardFont, serif);
        s->setFontFamily(QWebEngineSettings::SerifFont, serif);
        s->setFontFamily(QWebEngineSettings::SansSerifFont, sans);
        s->setFontFamily(QWebEngineSettings::FixedFont, sans);
        s->setDefaultTextEncoding(QStringLiteral("utf-8"));
        s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
        s->setAttribute(QWebEngineSettings::PluginsEnabled, false);
        s->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
        return p;
    }();
    return profile;
}
