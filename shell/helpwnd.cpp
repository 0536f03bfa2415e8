/*
 * Shows the manual from the program's resources in a top-level window of which Open keeps one at a
 * time. Closing deletes the window, and the guarded pointer in Open then turns null, so the next
 * call makes a new one.
 */
#include "shell/helpwnd.h"

#include <QDesktopServices>
#include <QKeyEvent>
#include <QPointer>

#include "res/resources.h"

CHelpWnd::CHelpWnd(QWidget* parent) : QTextBrowser(parent) {
    // Without this flag a browser with a parent would be drawn inside the parent.
    setWindowFlag(Qt::Window);
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("HelpWnd"));
    setWindowTitle(QStringLiteral("quvo の使い方"));
    setOpenExternalLinks(false);
    // Links inside the manual stay here; anything else goes to the desktop's browser.
    setOpenLinks(false);
    connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
        if (url.scheme() == QLatin1String("qrc") || url.isRelative())
            setSource(url);
        else
            QDesktopServices::openUrl(url);
    });
    QuvoInitResources();
    setSource(QUrl(QStringLiteral("qrc:/manual/index.html")));
    resize(720, 820);
}

// The owner counts only when a window is made; an open window keeps its first one.
CHelpWnd* CHelpWnd::Open(QWidget* owner) {
    static QPointer<CHelpWnd> window;
    if (!window) window = new CHelpWnd(owner);
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

void CHelpWnd::closeEvent(QCloseEvent* event) {
    // Back to the main window, where the reader was.
    if (QWidget* owner = parentWidget()) owner->activateWindow();
    QTextBrowser::closeEvent(event);
}

void CHelpWnd::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        // Goes through closeEvent, so Escape also brings the owner back to the front.
        close();
        return;
    }
    QTextBrowser::keyPressEvent(event);
}
