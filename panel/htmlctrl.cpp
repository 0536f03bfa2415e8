#include "panel/htmlctrl.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QWebChannel>
#include <QWebEngineContextMenuRequest>

#include "platform/webprofile.h"

void CFieldBridge::report(const QString& value) {
    emit valueReported(value);
}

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
    connect(&m_bridge, &CFieldBridge::valueReported, this, &CHtmlCtrl::OnReport);
    connect(&m_bridge, &CFieldBridge::enterPressed, this, [this] { emit enterPressed(); });
    // A new page has no value until its script reports one.
    connect(this, &QWebEngineView::loadStarted, this, [this] { m_bHasDocument = false; });
}

bool CHtmlCtrl::CreateFromStatic(int id, QWidget* parent) {
    const QString name = QString::number(id);
    QWidget* placeholder = parent ? parent->findChild<QWidget*>(name, Qt::FindDirectChildrenOnly) : nullptr;
    if (!placeholder) return false;
    const QRect rect = placeholder->geometry();
    delete placeholder;
    setParent(parent);
    setObjectName(name);
    setGeometry(rect);
    show();
    return true;
}

void CHtmlCtrl::NavigateResource(const QString& name) {
    setUrl(QUrl(QStringLiteral("qrc:/") + name));
}

void CHtmlCtrl::OnReport(const QString& value) {
    m_bHasDocument = true;
    if (value == m_value) return;
    m_value = value;
    emit valueChanged(value);
}

// Only the edit menu of the field: reload or page navigation would lose the keywords.
void CHtmlCtrl::contextMenuEvent(QContextMenuEvent* event) {
    const QWebEngineContextMenuRequest* request = lastContextMenuRequest();
    if (!request || !request->isContentEditable()) return;
    QMenu* menu = createStandardContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}
