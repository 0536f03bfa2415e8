/*
 * Keeps a text in step between the input element of an embedded web page and C++. The page calls
 * the bridge's slots, which pass the text on as signals, and OnReport stores it in m_value; in the
 * other direction SetValue runs a script in the page. m_bHasDocument gates both ways: it is false
 * from the start of a load until the page's first report, and until then a set text waits and
 * FetchValue returns what is known.
 */
#include "panel/htmlctrl.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <QAction>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QTimer>
#include <QMenu>
#include <QPointer>
#include <QWebChannel>
#include <QWebEngineContextMenuRequest>

#include "platform/trace.h"
#include "platform/webprofile.h"

void CFieldBridge::report(const QString& value) {
    emit valueReported(value);
}

void CFieldBridge::answer(const QString& value) {
    emit valueAnswered(value);
}

// The value goes out first, so OnReport has already stored it when a listener of enterPressed
// reads Value().
void CFieldBridge::enter(const QString& value) {
    emit valueReported(value);
    emit enterPressed(value);
}

bool CFieldPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) {
    return url.scheme() == QLatin1String("qrc");
}

CHtmlCtrl::CHtmlCtrl(QWidget* parent) : QWebEngineView(parent) {
    setPage(new CFieldPage(AppWebProfile(), this));
    m_pChannel = new QWebChannel(this);
    m_pChannel->registerObject(QStringLiteral("field"), &m_bridge);
    page()->setWebChannel(m_pChannel);
    page()->setBackgroundColor(QColor(0xEC, 0xE9, 0xD8));
    // The web engine brings no Japanese texts of its own for the field's edit menu.
    const std::pair<QWebEnginePage::WebAction, const char*> texts[] = {
        {QWebEnginePage::Undo, "元に戻す"},       {QWebEnginePage::Redo, "やり直し"},
        {QWebEnginePage::Cut, "切り取り"},        {QWebEnginePage::Copy, "コピー"},
        {QWebEnginePage::Paste, "貼り付け"},      {QWebEnginePage::PasteAndMatchStyle, "書式なしで貼り付け"},
        {QWebEnginePage::SelectAll, "すべて選択"},
    };
    // The standard context menu is built from these same action objects, so the texts set here
    // appear in it.
    for (const auto& [action, text] : texts) page()->action(action)->setText(QString::fromUtf8(text));
    connect(&m_bridge, &CFieldBridge::valueReported, this, &CHtmlCtrl::OnReport);
    connect(&m_bridge, &CFieldBridge::enterPressed, this, [this] { emit enterPressed(); });
    connect(&m_bridge, &CFieldBridge::valueAnswered, this, &CHtmlCtrl::OnAnswer);
    // A new page has no value until its script reports one.
    connect(this, &QWebEngineView::loadStarted, this, [this] { m_bHasDocument = false; });
}

bool CHtmlCtrl::CreateFromStatic(int id, QWidget* parent) {
    const QString name = QString::number(id);
    QWidget* placeholder = parent ? parent->findChild<QWidget*>(name, Qt::FindDirectChildrenOnly) : nullptr;
    if (!placeholder) return false;
    const QRect rect = placeholder->geometry();
    // Deleted before this control takes the name, so that a lookup by id finds one child only.
    delete placeholder;
    setParent(parent);
    setObjectName(name);
    setGeometry(rect);
    // setParent hides a widget, so it has to be shown again.
    show();
    return true;
}

void CHtmlCtrl::NavigateResource(const QString& name) {
    setUrl(QUrl(QStringLiteral("qrc:/") + name));
}

void CHtmlCtrl::FetchValue(std::function<void()> done) {
    // The engine takes its input through the focus proxy, not through the view, so the key must be
    // sent there.
    QWidget* surface = focusProxy();
    if (!m_bHasDocument || !surface) {
        done();
        return;
    }
    m_waiting.push_back(std::move(done));
    if (m_waiting.size() > 1) return;  // one question answers them all
    QKeyEvent press(QEvent::KeyPress, kAskKey, Qt::NoModifier);
    QKeyEvent release(QEvent::KeyRelease, kAskKey, Qt::NoModifier);
    QCoreApplication::sendEvent(surface, &press);
    QCoreApplication::sendEvent(surface, &release);
    // A page that cannot answer (gone, or busy far too long) does not hold the search up.
    const int question = ++m_nQuestion;
    // The number ties the timer to its question: if question 1 is answered and question 2 asked
    // within 1.5 seconds, timer 1 sees 2 and leaves the new callers waiting.
    QTimer::singleShot(1500, this, [this, question] {
        if (question == m_nQuestion) AnswerWaiting();
    });
}

void CHtmlCtrl::SetValue(const QString& text) {
    // m_value changes before the page does, so the page's report of the same text ends in OnReport
    // without a second valueChanged.
    if (text != m_value) {
        m_value = text;
        trace::Mark("field", text);
        emit valueChanged(text);
    }
    m_bValuePending = !m_bHasDocument;
    if (m_bValuePending) return;  // given to the page when it has loaded
    // JSON does the quoting: a"b becomes ["a\"b"], and the script takes element 0. The array is
    // there because a JSON document holds an array or object, not a bare string.
    const QString literal = QString::fromUtf8(QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact));
    page()->runJavaScript(QStringLiteral("(function(w){var i=document.getElementsByTagName('input');"
                                         "if(!i.length)return;var f=i[i.length-1];f.value=w;"
                                         "f.dispatchEvent(new Event('input',{bubbles:true}));})(%1[0]);")
                              .arg(literal));
}

void CHtmlCtrl::FocusAndSelect() {
    setFocus(Qt::ShortcutFocusReason);
    if (m_bHasDocument)
        page()->runJavaScript(QStringLiteral("(function(){var i=document.getElementsByTagName('input');"
                                             "if(i.length){i[i.length-1].focus();i[i.length-1].select();}})();"));
}

void CHtmlCtrl::OnAnswer(const QString& value) {
    OnReport(value);
    AnswerWaiting();
}

void CHtmlCtrl::AnswerWaiting() {
    std::vector<std::function<void()>> waiting;
    // Swapped out first, since a callback may call FetchValue again; that then starts a new list
    // and a new question.
    waiting.swap(m_waiting);
    for (auto& done : waiting) done();
}

void CHtmlCtrl::OnReport(const QString& value) {
    if (!m_bHasDocument) {
        // Set before SetValue is called below, which would otherwise only mark the text as pending
        // again.
        m_bHasDocument = true;
        if (m_bValuePending) {
            SetValue(m_value);  // the page gets what was set before it loaded
        } else if (value != m_value) {
            m_value = value;
            trace::Mark("field", value);
            emit valueChanged(value);
        }
        // Last: whoever hears it may set the value at once.
        emit ready();
        return;
    }
    if (value == m_value) return;
    m_value = value;
    trace::Mark("field", value);
    emit valueChanged(value);
}

// Only the edit menu of the field: reload or page navigation would lose the keywords.
void CHtmlCtrl::contextMenuEvent(QContextMenuEvent* event) {
    const QWebEngineContextMenuRequest* request = lastContextMenuRequest();
    if (!request || !request->isContentEditable()) return;
    QMenu* menu = createStandardContextMenu();
    // popup() returns at once, so the menu has to delete itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}
