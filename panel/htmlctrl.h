// The keyword field: an embedded browser used as a plain child control, showing
// the page "INPUT.HTM" from the resources.
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <vector>
#include <QWebEnginePage>
#include <QWebEngineView>

class QWebChannel;

// What the page sends to C++ over the web channel (registered as "field").
class CFieldBridge : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

public slots:
    void report(const QString& value);
    void enter(const QString& value);
    // The page's answer to the key that asks for its value (see CHtmlCtrl::FetchValue).
    void answer(const QString& value);

signals:
    void valueReported(const QString& value);
    void enterPressed(const QString& value);
    void valueAnswered(const QString& value);
};

// Keeps the field on its own page: links, dropped files and scripts cannot take it elsewhere.
class CFieldPage : public QWebEnginePage {
    Q_OBJECT
public:
    using QWebEnginePage::QWebEnginePage;

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
};

class CHtmlCtrl : public QWebEngineView {
    Q_OBJECT
public:
    explicit CHtmlCtrl(QWidget* parent = nullptr);

    // Takes the place, geometry and id of the hidden static with this id in parent;
    // false when parent has no such static.
    bool CreateFromStatic(int id, QWidget* parent);
    // Shows a page of the resources, e.g. "INPUT.HTM".
    void NavigateResource(const QString& name);

    // A document has loaded and reported its input value.
    bool HasDocument() const { return m_bHasDocument; }
    // The value of the page's last input element, as of the last input event.
    QString Value() const { return m_value; }
    // Asks the page for the value it shows now, then calls done (not when the control
    // goes away first); Value() then holds that value. The question travels as a key
    // (F24, which no keyboard types) behind any input still on its way to the page, so
    // the answer includes it.
    void FetchValue(std::function<void()> done);
    static constexpr int kAskKey = Qt::Key_F24;
    // Puts text into the field (a search chosen from the history, a restored session):
    // Value() holds it at once; the page shows it once loaded.
    void SetValue(const QString& text);
    // Takes the focus with the field's text selected, so that typing replaces it.
    void FocusAndSelect();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

signals:
    // Enter pressed in the field (not while an input method composes).
    void enterPressed();
    void valueChanged(const QString& value);
    // The page has loaded and reported its value: the field takes keys.
    void ready();

private:
    void OnReport(const QString& value);
    void OnAnswer(const QString& value);
    // Gives every waiting caller what is known now.
    void AnswerWaiting();

    CFieldBridge m_bridge;
    QWebChannel* m_pChannel = nullptr;
    QString m_value;
    bool m_bHasDocument = false;
    bool m_bValuePending = false;  // SetValue before the page loaded
    std::vector<std::function<void()>> m_waiting;
    int m_nQuestion = 0;
};
