/*
 * Plays a movie in a web view by means of a player page kept beside the program. Create installs a
 * handler for the quvo-player scheme and loads the page; SetMovie, Play and Stop then steer it by
 * script. Scripts given before the page has loaded wait in m_pending and run in their order. The
 * movie's path reaches the handler through g_moviePath.
 */
#include "shell/shockwaveflash.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlSchemeHandler>

#include "platform/appconfig.h"
#include "platform/webprofile.h"

namespace {

QString g_moviePath;

// Serves the player's files ("quvo-player://app/...") from the folder beside the program
// and the movie as "quvo-player://app/movie.swf"; nothing else.
class PlayerSchemeHandler : public QWebEngineUrlSchemeHandler {
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
    void requestStarted(QWebEngineUrlRequestJob* job) override {
        const QString path = job->requestUrl().path();
        QString file;
        if (path == QLatin1String("/movie.swf")) {
            file = g_moviePath;
        } else if (!path.contains(QLatin1String("..")) && path.startsWith(QLatin1Char('/'))) {
            file = CShockwaveFlash::PlayerFolder() + path;
        }
        // The job owns the file, which must stay open while the reply is being read and goes away
        // with the job.
        auto* source = new QFile(file, job);
        // The name is empty when no movie is set or the path was refused, for instance one
        // containing "..".
        if (file.isEmpty() || !source->open(QIODevice::ReadOnly)) {
            job->fail(QWebEngineUrlRequestJob::UrlNotFound);
            return;
        }
        QByteArray mime = "application/octet-stream";
        // Browsers compile WebAssembly while it streams in only if it is served with this type.
        if (file.endsWith(QLatin1String(".wasm")))
            mime = "application/wasm";
        else if (file.endsWith(QLatin1String(".js")))
            mime = "text/javascript";
        else if (file.endsWith(QLatin1String(".html")))
            mime = "text/html";
        else if (file.endsWith(QLatin1String(".swf")))
            mime = "application/x-shockwave-flash";
        job->reply(mime, source);
    }
};

// The profile is shared, so the handler is installed once, however many players are created.
void InstallHandler() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    AppWebProfile()->installUrlSchemeHandler("quvo-player", new PlayerSchemeHandler(AppWebProfile()));
}

}  // namespace

CShockwaveFlash::CShockwaveFlash(QWidget* parent) : QWebEngineView(parent) {}

QString CShockwaveFlash::PlayerFolder() {
    return GetAppConfig().programDir + QStringLiteral("/player");
}

bool CShockwaveFlash::Create(const QString& windowName, QWidget* parent, const QRect& rect, int id) {
    // Without the player's page nothing is set up, and the caller learns it from false.
    if (!QFileInfo::exists(PlayerFolder() + QStringLiteral("/index.html"))) return false;
    InstallHandler();
    auto* page = new QWebEnginePage(AppWebProfile(), this);
    page->setBackgroundColor(QColor(0x14, 0x1a, 0x2e));
    page->settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, true);
    page->settings()->setAttribute(QWebEngineSettings::ShowScrollBars, false);
    setPage(page);
    setParent(parent);
    setWindowTitle(windowName);
    setObjectName(QString::number(id));
    setGeometry(rect);
    setContextMenuPolicy(Qt::NoContextMenu);
    // The result of the load is not looked at: the waiting scripts run either way, and later ones
    // go straight to the page.
    connect(this, &QWebEngineView::loadFinished, this, [this](bool) {
        m_bLoaded = true;
        for (const QString& script : std::as_const(m_pending)) this->page()->runJavaScript(script);
        m_pending.clear();
    });
    // The player page names itself "playing" once the movie plays.
    connect(page, &QWebEnginePage::titleChanged, this, [this](const QString& title) {
        if (title == QLatin1String("playing")) emit playing();
    });
    setUrl(QUrl(QStringLiteral("quvo-player://app/index.html")));
    show();
    return true;
}

void CShockwaveFlash::RunWhenLoaded(const QString& script) {
    if (m_bLoaded)
        page()->runJavaScript(script);
    else
        m_pending << script;
}

void CShockwaveFlash::SetMovie(const QString& path) {
    m_movie = path;
    // Set before the script is sent, because quvoLoad makes the page ask the handler for
    // /movie.swf.
    g_moviePath = path;
    RunWhenLoaded(QStringLiteral("quvoLoad('quvo-player://app/movie.swf');"));
}

void CShockwaveFlash::Play() {
    RunWhenLoaded(QStringLiteral("quvoPlay();"));
}

// Before the page has loaded there is nothing to stop, but a waiting load or play is dropped, so
// SetMovie must be called again before Play.
void CShockwaveFlash::Stop() {
    if (m_bLoaded) page()->runJavaScript(QStringLiteral("quvoStop();"));
    m_pending.clear();
}
