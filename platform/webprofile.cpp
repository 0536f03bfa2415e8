/*
 * Sets up how web pages are drawn, registers the program's URL scheme and makes the one web
 * profile. ChooseWebRendering and RegisterAppSchemes must run before the application object
 * exists; AppWebProfile needs that object, because it makes it the profile's parent. The
 * registered scheme must also stand in the interceptor's list, or its requests are blocked.
 */
#include "platform/webprofile.h"

#include <QApplication>
#include <QFontDatabase>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlScheme>

#include "platform/trace.h"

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

// Falls back to the first name in the list when none is installed, so families must hold at least
// one entry.
QString FirstInstalled(const QStringList& families) {
    const QStringList installed = QFontDatabase::families();
    for (const QString& family : families)
        if (installed.contains(family)) return family;
    return families.first();
}

}  // namespace

bool ChooseWebRendering() {
    if (qEnvironmentVariable("QUVO_GPU") == QLatin1String("1")) return false;
    if (!qEnvironmentVariableIsSet("QT_QUICK_BACKEND")) qputenv("QT_QUICK_BACKEND", "software");
    if (!qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION")) qputenv("QT_XCB_GL_INTEGRATION", "none");
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    // A user's flag containing "-gpu" leaves the variable as it is. Otherwise the switch is added
    // after a space: "--foo" becomes "--foo --disable-gpu".
    if (!flags.contains("-gpu")) {
        if (!flags.isEmpty()) flags += ' ';
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags + "--disable-gpu");
    }
    return true;
}

void RegisterAppSchemes() {
    QWebEngineUrlScheme scheme("quvo-player");
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::LocalScheme |
                    QWebEngineUrlScheme::LocalAccessAllowed | QWebEngineUrlScheme::CorsEnabled);
    QWebEngineUrlScheme::registerScheme(scheme);
}

QWebEngineProfile* AppWebProfile() {
    // The lambda runs on the first call only; later calls return the same pointer. The profile
    // belongs to qApp and is deleted with it, so the pointer must not be used after that.
    static QWebEngineProfile* profile = [] {
        trace::Mark("web-profile");
        auto* p = new QWebEngineProfile(qApp);  // off the record: nothing written to disk
        trace::Mark("web-profile-created");
        // The profile does not take ownership of its interceptor; having p as parent ties its
        // lifetime to the profile's.
        p->setUrlRequestInterceptor(new LocalOnlyInterceptor(p));
        p->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
        p->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
        QWebEngineSettings* s = p->settings();
        // A CJK face for the page text; characters it lacks (Extension B to F) fall back
        // through fontconfig to Hanazono and BabelStone Han.
        const QString serif = FirstInstalled(
            {QStringLiteral("Noto Serif CJK JP"), QStringLiteral("HanaMinA"), QStringLiteral("IPAexMincho")});
        // serif is already a resolved choice: with only HanaMinA installed, serif is HanaMinA, and
        // sans becomes HanaMinA too.
        const QString sans = FirstInstalled({QStringLiteral("Noto Sans CJK JP"), serif});
        s->setFontFamily(QWebEngineSettings::StandardFont, serif);
        s->setFontFamily(QWebEngineSettings::SerifFont, serif);
        s->setFontFamily(QWebEngineSettings::SansSerifFont, sans);
        s->setFontFamily(QWebEngineSettings::FixedFont, sans);
        s->setDefaultTextEncoding(QStringLiteral("utf-8"));
        s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
        s->setAttribute(QWebEngineSettings::PluginsEnabled, false);
        s->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
        s->setAttribute(QWebEngineSettings::AutoLoadIconsForPage, false);  // no favicon lookups
        return p;
    }();
    return profile;
}
