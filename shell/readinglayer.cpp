/*
 * Turns the reader's choices of direction, printed lines, typeface and spacing into scripts that
 * lay out the book view's pages, and turns keys and the wheel into movement along vertical text. A
 * setter changes m_look, stores the choice and calls Apply, which renews the scripts and reloads
 * the page shown; when the load ends, AfterLoad collects the page script's report and emits
 * laidOut. Before a navigation the hook reads the printed lines of the coming page into m_page, so
 * that they travel in the same settings script. The choices belong to the collection folder open
 * now, so FollowCollection has to run before m_look is relied on for a direction. The frame's
 * toolbar and book view must exist before the layer is built.
 */
#include "shell/readinglayer.h"

#include <QActionGroup>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPointer>
#include <QSettings>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWheelEvent>
#include <filesystem>

#include "panel/leftform.h"
#include "platform/appconfig.h"
#include "platform/collectionid.h"
#include "platform/commands.h"
#include "platform/profile.h"
#include "platform/trace.h"
#include "res/resources.h"
#include "shell/bookview.h"
#include "shell/mainfrm.h"
#include "shell/statusline.h"

namespace {

const QString kCreationScript = QStringLiteral("quvo-look-settings");
const QString kLayoutScript = QStringLiteral("quvo-look-layout");
const QString kTypefaceKey = QStringLiteral("View/typeface");
const QString kSpacingKey = QStringLiteral("View/lineSpacing");
const QString kLinesVerticalKey = QStringLiteral("View/printedLinesVertical");
const QString kLinesHorizontalKey = QStringLiteral("View/printedLinesHorizontal");

// The direction is stored under the collection's key, not its folder: the key "abc" gives
// "Reading/abc/vertical".
QString DirectionKey(const QString& collectionKey) {
    return QStringLiteral("Reading/%1/vertical").arg(collectionKey);
}

// The toolbar button: 縦 in the strip's manner, sunk in while the text is vertical.
QPixmap VerticalButtonImage(bool on, QColor ink, int size) {
    QPixmap pixmap(size, size);
    // A new pixmap starts with undefined pixels, so it is cleared before anything is drawn.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    if (on) {
        p.setPen(QPen(QColor(0x8a, 0x74, 0x48, 200), 1));
        p.setBrush(QColor(0xff, 0xf4, 0xd8, 200));
        // The half-pixel offsets let the one-pixel outline fall on whole pixels: starting at 1.5
        // it covers exactly the pixel from 1 to 2.
        p.drawRoundedRect(QRectF(1.5, 1.5, size - 3, size - 3), 3, 3);
    }
    QFont font(QStringLiteral("Noto Serif CJK JP"));
    // The character takes two thirds of the button: 26 pixels for a 40-pixel image.
    font.setPixelSize(size * 2 / 3);
    font.setBold(true);
    p.setFont(font);
    p.setPen(ink);
    p.drawText(QRect(0, 0, size, size), Qt::AlignCenter, QStringLiteral("縦"));
    return pixmap;
}

// Finds the anchor named by the URL's fragment and measures the B element after it, provided no
// text lies between the two; otherwise the anchor itself is measured. The answer reads like "0012
// 1 340,80 -600": name, in view or not, left and top, horizontal scroll. A hit that is only partly
// visible counts as 0. Without a fragment or a matching anchor the answer is empty.
const QString kHitCheck = QStringLiteral(R"js((function () {
  var name = decodeURIComponent(location.hash.slice(1));
  var a = name ? document.getElementsByName(name)[0] : null;
  if (!a) return '';
  var next = a.nextElementSibling;
  var t = next && next.tagName === 'B' && a.nextSibling === next ? next : a;
  var r = t.getBoundingClientRect(), view = document.scrollingElement;
  var inside = r.left >= 0 && r.right <= view.clientWidth && r.top >= 0 && r.bottom <= view.clientHeight;
  return name + ' ' + (inside ? 1 : 0) + ' ' + Math.round(r.left) + ',' + Math.round(r.top) + ' ' +
         Math.round(view.scrollLeft);
})())js");

}  // namespace

// The typeface and spacing are common to the collections and are read once here; FollowCollection
// adds the choices that depend on the collection. The scripts go in last, so that the first page
// already gets the complete look.
CReadingLayer::CReadingLayer(CMainFrame* frame) : QObject(nullptr), m_pFrame(frame) {
    const QSettings profile = OpenProfile();
    m_look.typeface = TypefaceFromName(profile.value(kTypefaceKey).toString());
    m_look.spacing = LineSpacingFromName(profile.value(kSpacingKey).toString());
    FollowCollection();
    View()->SetNavigateHook([this](const QUrl& url) { BeforeNavigate(url); });
    connect(View(), &QWebEngineView::loadFinished, this, &CReadingLayer::AfterLoad);
    // For the end-to-end runs: where each hit the view was sent to stands.
    if (trace::Enabled()) {
        connect(View(), &QWebEngineView::urlChanged, this, [this](const QUrl& url) {
            if (url.hasFragment()) TraceHitLater();
        });
    }
    InstallScripts();
}

// The hook holds a bare pointer to this layer and would be called after its end if it stayed in
// the view. The signal connections need no such care, since Qt drops them with their receiver. The
// view may already be gone, hence the test.
CReadingLayer::~CReadingLayer() {
    if (CBookView* view = View()) view->SetNavigateHook({});
}

CLeftForm* CReadingLayer::Panel() const {
    return m_pFrame->m_pLeftForm;
}

CBookView* CReadingLayer::View() const {
    return m_pFrame->GetBookView();
}

// The reference is to the member itself, so what it shows changes with later setters and with a
// change of collection.
const PageLookTag& CReadingLayer::Look() {
    FollowCollection();
    return m_look;
}

bool CReadingLayer::HasPrintedLines() {
    FollowCollection();
    return m_lines.IsOpen();
}

// Does its work only when the data folder differs from the remembered one, so it is cheap to call
// first in other methods. The isNull test lets the first call through even with an empty folder,
// because a null QString compares equal to an empty one.
void CReadingLayer::FollowCollection() {
    const QString folder = GetAppConfig().dataDir;
    if (folder == m_collection && !m_collection.isNull()) return;
    m_collection = folder;
    // Opened before the direction is read, since IsOpen supplies the default for it.
    m_lines.Open(std::filesystem::path(folder.toStdU16String()));
    m_collectionKey = IdentifyCollection(folder).key;
    const QSettings profile = OpenProfile();
    // Texts that keep their printed lines are read as printed, the first time.
    m_look.vertical = profile.value(DirectionKey(m_collectionKey), m_lines.IsOpen()).toBool();
    // The direction must be settled first: it picks the key and is also the default. With nothing
    // stored, a collection that has printed lines gets vertical = true and then printedLines =
    // true; one without gets false for both.
    m_look.printedLines =
        profile.value(m_look.vertical ? kLinesVerticalKey : kLinesHorizontalKey, m_look.vertical).toBool();
    // The lines in m_page belong to a page of the previous collection and must not reach the next
    // script.
    m_hasPage = false;
    UpdateButton();
}

// ---- Commands -------------------------------------------------------------------------------

void CReadingLayer::RegisterCommands(CommandTarget& commands) {
    // The toggles read through Look() rather than m_look, so that they flip the choice of the
    // collection open now.
    commands.On(
        ID_VIEW_VERTICAL, [this] { SetVertical(!Look().vertical); }, {}, [this] { return Look().vertical; });
    commands.On(
        ID_VIEW_PRINTED_LINES, [this] { SetPrintedLines(!Look().printedLines); },
        [this] { return HasPrintedLines(); }, [this] { return HasPrintedLines() && Look().printedLines; });
    CommandRouter& router = m_pFrame->Commands();
    router.Action(ID_VIEW_VERTICAL)->setCheckable(true);
    router.Action(ID_VIEW_VERTICAL)->setToolTip(CommandToolTip(ID_VIEW_VERTICAL));
    router.Action(ID_VIEW_PRINTED_LINES)->setCheckable(true);
    // The menu bar must already hold the 原本の改行 action, because BuildMenus finds its place by it.
    BuildMenus();
    UpdateButton();
}

// 書体 and 行間 under 原本の改行 in the 表示 menu.
void CReadingLayer::BuildMenus() {
    // The menu is found by its content, not by its title. If no top menu holds the action, nothing
    // is built and both action groups stay null, which the setters allow for.
    QAction* lines = m_pFrame->Commands().Action(ID_VIEW_PRINTED_LINES);
    QMenu* view = nullptr;
    for (QAction* top : m_pFrame->menuBar()->actions())
        if (top->menu() && top->menu()->actions().contains(lines)) view = top->menu();
    if (!view) return;
    const int at = int(view->actions().indexOf(lines));
    // Null when 原本の改行 is the last entry; insertMenu then appends. Both menus go in before this
    // same action, so 書体 comes first and 行間 second.
    QAction* before = at + 1 < view->actions().size() ? view->actions().at(at + 1) : nullptr;

    auto* typefaces = new QMenu(QStringLiteral("書体(&F)"), view);
    typefaces->setObjectName(QStringLiteral("typefaceMenu"));
    // An action group is exclusive by default, so choosing one entry unchecks the others.
    m_pTypefaces = new QActionGroup(typefaces);
    for (const auto& [typeface, text] : {std::pair{Typeface::kMincho, "明朝（Noto Serif CJK）"},
                                         std::pair{Typeface::kKaisho, "楷書（AR PL UKai）"},
                                         std::pair{Typeface::kIpamjMincho, "IPAmj明朝（異体字の字形）"}}) {
        QAction* action = typefaces->addAction(QString::fromUtf8(text));
        action->setCheckable(true);
        action->setChecked(typeface == m_look.typeface);
        action->setData(int(typeface));
        action->setStatusTip(QStringLiteral("本文の書体を変えます。無い字は花園明朝・BabelStone Han で表示します"));
        m_pTypefaces->addAction(action);
        connect(action, &QAction::triggered, this, [this, typeface = typeface] { SetTypeface(typeface); });
    }
    auto* spacings = new QMenu(QStringLiteral("行間(&G)"), view);
    spacings->setObjectName(QStringLiteral("lineSpacingMenu"));
    m_pSpacings = new QActionGroup(spacings);
    for (const auto& [spacing, text] : {std::pair{LineSpacing::kNarrow, "狭い"}, std::pair{LineSpacing::kNormal, "標準"},
                                        std::pair{LineSpacing::kWide, "広い"}}) {
        QAction* action = spacings->addAction(QString::fromUtf8(text));
        action->setCheckable(true);
        action->setChecked(spacing == m_look.spacing);
        action->setData(int(spacing));
        action->setStatusTip(QStringLiteral("行（縦書きでは列）の間隔を変えます"));
        m_pSpacings->addAction(action);
        connect(action, &QAction::triggered, this, [this, spacing = spacing] { SetLineSpacing(spacing); });
    }
    view->insertMenu(before, typefaces);
    view->insertMenu(before, spacings);
}

void CReadingLayer::UpdateButton() {
    CXToolBar& bar = m_pFrame->m_wndToolBar;
    const int size = bar.m_nImageWidth;
    bar.SetButtonImages(ID_VIEW_VERTICAL, VerticalButtonImage(m_look.vertical, QColor(0x6b, 0x4a, 0x22), size),
                        VerticalButtonImage(m_look.vertical, QColor(0xb8, 0xb0, 0xa0), size),
                        VerticalButtonImage(m_look.vertical, QColor(0xc0, 0x50, 0x10), size));
}

// The printed lines are left out on purpose: SetPrintedLines stores them under the key of the
// direction, and writing them here would turn a mere default into a stored choice.
void CReadingLayer::SaveLook() {
    QSettings profile = OpenProfile();
    profile.setValue(DirectionKey(m_collectionKey), m_look.vertical);
    profile.setValue(kTypefaceKey, TypefaceName(m_look.typeface));
    profile.setValue(kSpacingKey, LineSpacingName(m_look.spacing));
    profile.sync();
}

void CReadingLayer::SetVertical(bool vertical) {
    FollowCollection();
    if (vertical == m_look.vertical) return;
    m_look.vertical = vertical;
    const QSettings profile = OpenProfile();
    // Each direction has its own choice of printed lines, so the flag is read again after the
    // switch. With nothing stored, going vertical turns the lines on and going back turns them
    // off.
    m_look.printedLines = profile.value(vertical ? kLinesVerticalKey : kLinesHorizontalKey, vertical).toBool();
    SaveLook();
    UpdateButton();
    Apply(vertical ? QStringLiteral("縦書きで表示します（← で次の頁、→ で前の頁）") : QStringLiteral("横書きで表示します"));
}

// Stores the flag only for the present direction; the choice for the other one stays as it was.
void CReadingLayer::SetPrintedLines(bool shown) {
    FollowCollection();
    if (shown == m_look.printedLines) return;
    m_look.printedLines = shown;
    QSettings profile = OpenProfile();
    profile.setValue(m_look.vertical ? kLinesVerticalKey : kLinesHorizontalKey, shown);
    profile.sync();
    Apply(shown ? QStringLiteral("原本の行の終わりで改行します") : QStringLiteral("原本の改行を表示しません"));
}

void CReadingLayer::SetTypeface(Typeface typeface) {
    if (typeface == m_look.typeface) return;
    m_look.typeface = typeface;
    SaveLook();
    // The groups exist only once the menus are built. setChecked does not emit triggered, so
    // marking the entry here does not call the setter again.
    if (m_pTypefaces)
        for (QAction* action : m_pTypefaces->actions()) action->setChecked(action->data().toInt() == int(typeface));
    Apply(QStringLiteral("書体：%1").arg(m_pTypefaces && m_pTypefaces->checkedAction()
                                              ? m_pTypefaces->checkedAction()->text()
                                              : TypefaceName(typeface)));
}

void CReadingLayer::SetLineSpacing(LineSpacing spacing) {
    if (spacing == m_look.spacing) return;
    m_look.spacing = spacing;
    SaveLook();
    if (m_pSpacings)
        for (QAction* action : m_pSpacings->actions()) action->setChecked(action->data().toInt() == int(spacing));
    Apply(QStringLiteral("行間：%1").arg(m_pSpacings && m_pSpacings->checkedAction()
                                              ? m_pSpacings->checkedAction()->text()
                                              : LineSpacingName(spacing)));
}

// The scripts must be renewed before the reload, because the settings script acts while a document
// is being created. The lines in m_page are still those of the page shown and are used again.
void CReadingLayer::Apply(const QString& status) {
    InstallScripts();
    trace::Mark("look", QStringLiteral("vertical=%1 lines=%2 typeface=%3 spacing=%4")
                            .arg(m_look.vertical)
                            .arg(m_look.printedLines)
                            .arg(TypefaceName(m_look.typeface), LineSpacingName(m_look.spacing)));
    // With no page shown the new scripts simply wait for the next one.
    if (View()->IsPageShown()) View()->page()->triggerAction(QWebEnginePage::Reload);
    m_pFrame->Commands().UpdateCommandUI();
    if (!status.isEmpty()) m_pFrame->StatusLine()->showMessage(status, 4000);
}

// ---- Pages ----------------------------------------------------------------------------------

void CReadingLayer::BeforeNavigate(const QUrl& url) {
    // The collection may have changed since the last page, and its lines file must be the one open
    // before Read is called.
    FollowCollection();
    // Cleared first, so that a page without lines of its own does not inherit those of the page
    // before it.
    m_hasPage = false;
    if (url.isLocalFile() && m_lines.IsOpen() && Panel()) {
        // The panel has taken the page it asks the view to show.
        m_hasPage = m_lines.Read(Panel()->m_CurEntry, m_page) && m_page.HasLayout();
    }
    // Needed even when no lines were read, since the script installed so far may still carry the
    // previous page's.
    InstallScripts();
}

void CReadingLayer::InstallScripts() {
    QWebEngineScriptCollection& scripts = View()->page()->scripts();
    // The new script goes in before the old one goes: a document made meanwhile (a
    // page still loading) gets one of them, never none.
    const QList<QWebEngineScript> old = scripts.find(kCreationScript);
    QWebEngineScript settings;
    settings.setName(kCreationScript);
    settings.setInjectionPoint(QWebEngineScript::DocumentCreation);
    // The page's own scripts cannot see this world, but the runJavaScript calls made with the same
    // world id can; that is how __quvoReport and __quvoStep are reached.
    settings.setWorldId(QWebEngineScript::ApplicationWorld);
    settings.setRunsOnSubFrames(false);
    settings.setSourceCode(LookCreationScript(m_look, m_hasPage ? &m_page : nullptr));
    scripts.insert(settings);
    for (const QWebEngineScript& script : old) scripts.remove(script);
    // The layout script takes no settings, so one copy serves for all pages. It runs when the
    // document is ready, after the settings script has run at its creation.
    if (scripts.find(kLayoutScript).isEmpty()) {
        QWebEngineScript layout;
        layout.setName(kLayoutScript);
        layout.setInjectionPoint(QWebEngineScript::DocumentReady);
        layout.setWorldId(QWebEngineScript::ApplicationWorld);
        layout.setRunsOnSubFrames(false);
        layout.setSourceCode(LookLayoutScript());
        scripts.insert(layout);
    }
}

void CReadingLayer::AfterLoad(bool ok) {
    if (!ok || !View()->IsPageShown()) return;
    // The answer arrives later, when the layer may be gone. The URL is copied now because the view
    // may have moved on by then.
    QPointer<CReadingLayer> self(this);
    const QUrl url = View()->url();
    View()->page()->runJavaScript(QStringLiteral("JSON.stringify(window.__quvoReport || null)"),
                                  QWebEngineScript::ApplicationWorld, [self, url](const QVariant& result) {
                                      if (!self) return;
                                      const QString report = result.toString();
                                      // A page that came while its scripts were being changed
                                      // is loaded once more with them.
                                      if (report == QLatin1String("null") && url.isLocalFile() &&
                                          self->m_reloaded != url) {
                                          self->m_reloaded = url;
                                          trace::Mark("page-look-again", url.toString());
                                          self->View()->page()->triggerAction(QWebEnginePage::Reload);
                                          return;
                                      }
                                      // Forgetting the URL lets a later visit to the same page
                                      // have its one reload again.
                                      self->m_reloaded.clear();
                                      trace::Mark("page-look", report);
                                      emit self->laidOut(report);
                                  });
    if (trace::Enabled() && View()->url().hasFragment()) TraceHitLater();
}

void CReadingLayer::TraceHitLater() {
    QPointer<CReadingLayer> self(this);
    // The place is measured 600 ms later instead of at once, when layout and scrolling may still
    // move the hit.
    QTimer::singleShot(600, this, [self] {
        if (self)
            self->CheckHitInView([](const QString& where) {
                if (!where.isEmpty()) trace::Mark("hit-view", where);
            });
    });
}

// Returns at once; done is called when the page answers, so whatever it captures must live until
// then or be guarded, as TraceHitLater does.
void CReadingLayer::CheckHitInView(std::function<void(const QString&)> done) {
    View()->page()->runJavaScript(kHitCheck, QWebEngineScript::ApplicationWorld,
                                  [done = std::move(done)](const QVariant& result) { done(result.toString()); });
}

// ---- Keys -----------------------------------------------------------------------------------

int CReadingLayer::ReadingStep(int key, bool vertical) {
    // In horizontal mode no key is a reading key, which leaves them to the view.
    if (!vertical) return 0;
    switch (key) {
        case Qt::Key_Left:
        case Qt::Key_PageDown:
            return +1;
        case Qt::Key_Right:
        case Qt::Key_PageUp:
            return -1;
        default:
            return 0;
    }
}

// The page script answers true when it could scroll. On false, or when the script is not there,
// the page is turned: Step(+1) at the end of a page calls OnNextPage if there is a next page, and
// otherwise does nothing.
void CReadingLayer::Step(int direction) {
    QPointer<CReadingLayer> self(this);
    View()->page()->runJavaScript(
        QStringLiteral("window.__quvoStep ? window.__quvoStep(%1) : false").arg(direction),
        QWebEngineScript::ApplicationWorld, [self, direction](const QVariant& moved) {
            if (!self || moved.toBool()) return;
            // At the page's end the key turns the page, as the buttons do.
            CMainFrame* frame = self->m_pFrame;
            if (direction > 0 && frame->CanNextPage()) frame->OnNextPage();
            if (direction < 0 && frame->CanPrevPage()) frame->OnPrevPage();
        });
}

// Takes events for the view or a widget inside it, and only while a vertical page is shown.
bool CReadingLayer::PreTranslate(QObject* target, QEvent* event) {
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::Wheel) return false;
    auto* widget = qobject_cast<QWidget*>(target);
    CBookView* view = View();
    if (!widget || !view || (widget != view && !view->isAncestorOf(widget))) return false;
    if (!m_look.vertical || !view->IsPageShown()) return false;
    if (event->type() == QEvent::Wheel) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        // A wheel with a modifier key, or one that moves only sideways, keeps its usual effect.
        if (wheel->modifiers() != Qt::NoModifier || wheel->angleDelta().y() == 0) return false;
        // The columns run on to the left: the wheel moves along them.
        const int dx = wheel->pixelDelta().y() != 0 ? wheel->pixelDelta().y() : wheel->angleDelta().y() * 5 / 6;
        view->page()->runJavaScript(QStringLiteral("window.scrollBy(%1, 0)").arg(dx),
                                    QWebEngineScript::ApplicationWorld);
        return true;
    }
    auto* key = static_cast<QKeyEvent*>(event);
    // The keypad flag is ignored, so that arrows and paging keys on the number pad work too.
    if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
    if (key->key() == Qt::Key_Home || key->key() == Qt::Key_End) {
        view->page()->runJavaScript(
            QStringLiteral("window.__quvoEdge && window.__quvoEdge(%1)").arg(key->key() == Qt::Key_End),
            QWebEngineScript::ApplicationWorld);
        return true;
    }
    const int step = ReadingStep(key->key(), true);
    if (step == 0) return false;
    // The key counts as taken whatever comes of it, because the page's answer is not known yet.
    Step(step);
    return true;
}
