/*
 * Shows local page files in an embedded browser and keeps the reader from leaving the one last
 * asked for. Navigate records the permitted file in the page object, then the location, and then
 * loads; the page object checks each main-frame request against that file. The location string
 * alone decides whether a page counts as shown, and the copy, print and preview commands depend on
 * it. The frame offers events to PreTranslateMessage before the browser gets them, which is where
 * the right button and the Ctrl key are taken over.
 */
#include "shell/bookview.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QEventLoop>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QWebEnginePage>
#include <QWebEngineSettings>

#include "platform/codepage.h"
#include "platform/messagebox.h"
#include "platform/trace.h"
#include "platform/webprofile.h"
#include "res/resources.h"
#include "shell/pageprinter.h"
#include "shell/printpreview.h"

namespace {

constexpr size_t kCopyLimit = 600;  // bytes of the Japanese code page: 300 kanji
const QString kUseRightButton = QStringLiteral("マウスの右ボタンでコピーして下さい。");

// The page of the book view: no scripts, and no way off the page files it is sent to.
class BookPage : public QWebEnginePage {
public:
    explicit BookPage(QObject* parent) : QWebEnginePage(AppWebProfile(), parent) {
        settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
        settings()->setAttribute(QWebEngineSettings::AutoLoadImages, true);
        settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
        settings()->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
        // A page load leaves the keyboard focus where it is, so the user can go on working in the
        // panel while pages change.
        settings()->setAttribute(QWebEngineSettings::FocusOnNavigationEnabled, false);
    }
    // Navigate writes it before loading, in the form absoluteFilePath() gives, because the check
    // compares strings. While it is empty only about:blank is accepted.
    QString m_allowedFile;  // the local file the view was last sent to

protected:
    // The engine asks here before it follows a link or a load, and false drops the request.
    // toLocalFile() leaves the fragment out, so a.html#0010 compares as a.html and passes when
    // that is the permitted file, while a link to b.html beside it fails.
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override {
        if (!isMainFrame) return false;
        if (url.toString() == QLatin1String("about:blank")) return true;
        // Only the page file the view was sent to, and anchors inside it.
        return url.isLocalFile() && !m_allowedFile.isEmpty() &&
               QFileInfo(url.toLocalFile()).absoluteFilePath() == m_allowedFile;
    }
};

}  // namespace

CBookView::CBookView(QWidget* parent) : QWebEngineView(parent) {
    // Navigate casts page() back to BookPage without a check, so no other kind of page may be set
    // on this view.
    setPage(new BookPage(this));
    setContextMenuPolicy(Qt::NoContextMenu);
    // Catches moves made inside the page, such as a click on an anchor. A move started by Navigate
    // has already stored its address in m_location, so the comparison keeps the signal from going
    // out twice.
    connect(this, &QWebEngineView::urlChanged, this, [this](const QUrl& url) {
        // An empty string stored as the location would differ from about:blank and so count as a
        // shown page.
        if (url.isEmpty()) return;
        const QString location = url.toString();
        if (location != m_location) {
            m_location = location;
            emit locationChanged(m_location);
        }
    });
    if (trace::Enabled()) TracePaints();
    auto shown = [this] { return IsPageShown(); };
    m_commands.On(
        ID_RIGHT_COPY, [this] { OnCopyLimited(); }, shown);
    m_commands.On(
        ID_RIGHT_SELECT_ALL, [this] { OnSelectAll(); }, shown);
    // Registered without the shown condition; OnPrint makes that check itself.
    m_commands.On(ID_PRINT, [this] { OnPrint(); });
    m_commands.On(ID_PAGE_SETUP, [this] { OnPageSetup(); });
    m_commands.On(
        ID_FILE_PRINT_DIRECT, [this] { OnPrint(); }, shown);
    m_commands.On(
        ID_FILE_PRINT_PREVIEW, [this] { OnPrintPreview(); }, shown);
}

CBookView::~CBookView() = default;

// For the window benchmark: when a page has loaded, the next frame the view paints.
void CBookView::TracePaints() {
    connect(this, &QWebEngineView::loadFinished, this, [this](bool ok) {
        trace::Mark("load-finished", ok ? m_location : QStringLiteral("failed"));
        m_bAwaitPaint = true;
        if (QWidget* surface = focusProxy()) {
            // The surface is looked up again after each load, as the engine may draw in another
            // widget by then.
            surface->removeEventFilter(this);
            surface->installEventFilter(this);
            surface->update();
        }
    });
}

bool CBookView::eventFilter(QObject* watched, QEvent* event) {
    if (m_bAwaitPaint && event->type() == QEvent::Paint && watched == focusProxy()) {
        m_bAwaitPaint = false;
        trace::Mark("painted");
    }
    return QWebEngineView::eventFilter(watched, event);
}

void CBookView::OnInitialUpdate() {
    Navigate(QStringLiteral("about:blank"));
}

// Turns a path, or a file URL, into an absolute file URL. For "/tmp/x/windows1.html#0000" the path
// before the mark becomes the permitted file and 0000 the fragment. The permitted file has to be
// set before setUrl, or the page object would refuse the load.
void CBookView::Navigate(const QString& pathWithOptionalAnchor) {
    auto* bookPage = static_cast<BookPage*>(page());
    if (pathWithOptionalAnchor == QLatin1String("about:blank")) {
        m_location = pathWithOptionalAnchor;
        setUrl(QUrl(m_location));
        emit locationChanged(m_location);
        return;
    }
    QString path = pathWithOptionalAnchor;
    QString anchor;
    // Searching from the end keeps an earlier mark in the path: "/a#b/c.html#0001" splits into
    // "/a#b/c.html" and "0001".
    const qsizetype hash = path.lastIndexOf(QLatin1Char('#'));
    if (hash >= 0) {
        anchor = path.mid(hash + 1);
        path.truncate(hash);
    }
    if (path.startsWith(QLatin1String("file:"))) path = QUrl(path).toLocalFile();
    const QFileInfo info(path);
    // A refusal leaves the location, the permitted file and the page on screen as they were, and
    // no signal goes out.
    if (path.isEmpty() || !info.isAbsolute()) return;  // local page files only
    bookPage->m_allowedFile = info.absoluteFilePath();
    QUrl url = QUrl::fromLocalFile(info.absoluteFilePath());
    if (!anchor.isEmpty()) url.setFragment(anchor);
    const QUrl shown(m_location);
    // Going from a.html#0000 to a.html#0010 is a move within the page. The same file without an
    // anchor counts as a new page, so the hook runs for it.
    const bool samePage = url.hasFragment() && url.adjusted(QUrl::RemoveFragment) == shown.adjusted(QUrl::RemoveFragment);
    // The hook runs while m_location still names the page being left.
    if (m_navigateHook && !samePage) m_navigateHook(url);
    m_location = url.toString();
    trace::Mark("navigate", m_location);
    setUrl(url);
    emit locationChanged(m_location);
}

QString CBookView::SelectedText() const {
    return page()->selectedText();
}

// A selection within the limit is copied by the browser itself. A longer one is cut: 400 kanji
// take 800 bytes, so the first 300 go to the clipboard.
void CBookView::OnCopyLimited() {
    QClipboard* clipboard = QGuiApplication::clipboard();
    const QString selection = SelectedText();
    // Measuring stops at the limit, so a huge text costs no more than a short one.
    if (selection.isEmpty()) {
        // The browser adds nothing; text already there is still held to the limit.
        const QString held = clipboard->text();
        const QString kept = Cp932Prefix(held, kCopyLimit);
        // The clipboard is rewritten only when something was cut, so short text keeps whatever
        // other formats lie beside it.
        if (kept.size() != held.size()) clipboard->setText(kept);
        return;
    }
    const QString kept = Cp932Prefix(selection, kCopyLimit);
    if (kept.size() == selection.size()) {
        triggerPageAction(QWebEnginePage::Copy);  // the browser's own formats
        return;
    }
    // Only plain text, cut at a whole character: a half character would be corrupted data.
    clipboard->setText(kept);
}

void CBookView::OnSelectAll() {
    triggerPageAction(QWebEnginePage::SelectAll);
}

// Made on first use and then kept, so what the user sets in the page setup dialog holds for later
// printing and previews.
QPrinter& CBookView::Printer() {
    if (!m_printer) m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    return *m_printer;
}

void CBookView::OnPrint() {
    if (!IsPageShown()) return;
    QPrintDialog dialog(&Printer(), this);
    dialog.setWindowTitle(QStringLiteral("印刷"));
    if (dialog.exec() != QDialog::Accepted) return;
    PrintShownPage(Printer());
}

// The page becomes a PDF laid out for this printer's paper and margins, and the PDF is then
// printed. A failure comes back through PrintPdf, with its text in error.
bool CBookView::PrintShownPage(QPrinter& printer) {
    QString error;
    if (!PrintPdf(MakePagePdfNow(page(), printer.pageLayout()), printer, title(), &error)) {
        ShowMessageBox(this, error);
        return false;
    }
    return true;
}

void CBookView::OnPageSetup() {
    QPageSetupDialog dialog(&Printer(), this);
    dialog.setWindowTitle(QStringLiteral("印刷設定"));
    // The dialog writes accepted settings into the printer itself, so its result needs no
    // handling.
    dialog.exec();
}

void CBookView::OnPrintPreview() {
    if (!IsPageShown()) return;
    CPrintPreviewDlg dialog(page(), Printer(), title(), this);
    dialog.exec();
}

void CBookView::ShowRightClickMenu(const QPoint& globalPos) {
    const std::vector<MenuTag>& menus = LoadMenuResource(IDR_RIGHTCLICK);
    if (menus.empty()) return;
    QMenu menu(this);
    for (const MenuItemTag& item : menus.front().items) {
        QAction* action = menu.addAction(QString::fromUtf8(item.text));
        action->setData(item.id);
        action->setEnabled(m_commands.Enabled(item.id));
    }
    if (QAction* chosen = menu.exec(globalPos)) {
        const int id = chosen->data().toInt();
        // Asked again because the menu runs its own event loop, during which the page may have
        // changed.
        if (m_commands.Enabled(id)) m_commands.Run(id);
    }
}

bool CBookView::IsFrameKey(const QKeyEvent* key) const {
    // Dropping the keypad flag lets keypad keys match accelerators written without it.
    const QKeySequence pressed(QKeyCombination(key->modifiers() & ~Qt::KeypadModifier, Qt::Key(key->key())));
    for (const AccelTag& accel : LoadAccelerators(IDR_MAINFRAME)) {
        if (accel.keys == pressed &&
            std::find(m_frameKeyCommands.begin(), m_frameKeyCommands.end(), accel.id) != m_frameKeyCommands.end())
            return true;
    }
    return false;
}

// Returns true to keep an event from the browser. Pressing Ctrl only arms m_bCtrlAlone; a listed
// key then disarms it and goes on to the frame, an unlisted one brings the message at once, and
// releasing Ctrl with the flag still set brings the message then.
bool CBookView::PreTranslateMessage(QObject* target, QEvent* event) {
    auto* widget = qobject_cast<QWidget*>(target);
    if (!widget || (widget != this && !isAncestorOf(widget))) return false;
    switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            if (static_cast<QMouseEvent*>(event)->button() != Qt::RightButton) return false;
            // The browser never sees the right button: our menu, or nothing.
            if (IsPageShown())
                ShowRightClickMenu(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
            return true;
        case QEvent::MouseButtonRelease:
            // The browser never got the press, so it must not get the release either.
            return static_cast<QMouseEvent*>(event)->button() == Qt::RightButton;
        case QEvent::ContextMenu:
            return true;
        case QEvent::KeyPress: {
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Control) {
                if (m_frameKeyCommands.empty()) {
                    ShowMessageBox(this, kUseRightButton);
                } else if (!key->isAutoRepeat()) {
                    // Repeats of a held Ctrl are ignored, or they would arm the flag again after
                    // another key had cleared it.
                    m_bCtrlAlone = true;  // spoken at the release, unless a frame key follows
                }
                return true;
            }
            if (!(key->modifiers() & Qt::ControlModifier) || m_frameKeyCommands.empty()) return false;
            // Shift or Alt joining Ctrl is still on the way to a key (Ctrl+Shift+C).
            if (key->key() == Qt::Key_Shift || key->key() == Qt::Key_Alt || key->key() == Qt::Key_Meta ||
                key->key() == Qt::Key_AltGr)
                return false;
            m_bCtrlAlone = false;
            // False lets the event travel on to the frame's accelerator lookup, which runs the
            // command.
            if (IsFrameKey(key)) return false;
            ShowMessageBox(this, kUseRightButton);
            return true;
        }
        case QEvent::KeyRelease:
            if (static_cast<QKeyEvent*>(event)->key() != Qt::Key_Control || !m_bCtrlAlone) return false;
            m_bCtrlAlone = false;
            ShowMessageBox(this, kUseRightButton);
            return true;
        default:
            return false;
    }
}
