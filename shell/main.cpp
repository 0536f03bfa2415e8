// quvo: reader and full-text search for a collection of classical Chinese texts.
#include <unistd.h>

#include <QApplication>
#include <QFont>
#include <QFontDatabase>

#include "platform/appconfig.h"
#include "platform/applog.h"
#include "platform/messagebox.h"
#include "platform/quitsignals.h"
#include "platform/trace.h"
#include "platform/translations.h"
#include "platform/webprofile.h"
#include "res/resources.h"
#include "shell/book.h"

int main(int argc, char** argv) {
    // Chromium refuses to run as root with its sandbox on.
#ifdef Q_OS_UNIX
    if (geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
#endif
    trace::Mark("start");
    const bool software = ChooseWebRendering();
    RegisterAppSchemes();
    // The web engine shares its OpenGL contexts with the windows' when it draws with OpenGL.
    if (!software) QApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    trace::Mark("application");
    trace::InstallInputTrace(app);
    InstallQtTranslations(app);
    QApplication::setApplicationName(AppName());
    QApplication::setOrganizationName(QStringLiteral("Local AppWizard-Generated Applications"));
    QApplication::setDesktopFileName(QStringLiteral("quvo"));
    InstallAppLog();
    QuvoInitResources();
    QApplication::setWindowIcon(LoadResIcon(IDI_MAINFRAME));
    // A Japanese face for the whole interface, when one is installed.
    for (const char* family : {"Noto Sans CJK JP", "IPAexGothic", "Droid Sans Fallback"}) {
        if (QFontDatabase::families().contains(QLatin1String(family))) {
            QFont font{QString::fromLatin1(family)};
            font.setPointSize(10);
            QApplication::setFont(font);
            break;
        }
    }

    AppConfigScope config(QApplication::arguments());
    InstallMessageBoxReporter();
    if (!config.Error().isEmpty()) {
        ShowMessageBox(nullptr, config.Error());
        return 2;
    }
    // Told to stop: close the windows as the user would (the session is written),
    // then leave the event loop, so that the run's folder goes as at any exit.
    QuitOnSignals([] {
        QApplication::closeAllWindows();
        QApplication::quit();
    });
    int result = 0;
    {
        CBookApp theApp;
        if (!theApp.InitInstance()) return 1;
        result = app.exec();
    }  // the frame goes, the companion program starts, the layout is written
    return result;
}
