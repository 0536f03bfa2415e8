// The right pane: shows the page files the panel writes, in an embedded browser.
#pragma once

#include <QString>
#include <QUrl>
#include <QWebEngineView>
#include <functional>
#include <memory>
#include <vector>

#include "platform/commands.h"

class QKeyEvent;
class QPrinter;

class CBookView : public QWebEngineView {
    Q_OBJECT
public:
    explicit CBookView(QWidget* parent = nullptr);
    ~CBookView() override;

    // First update: shows "about:blank".
    void OnInitialUpdate();

    // Shows a local file, optionally followed by "#anchor" ("/tmp/x/windows1.html#0000"),
    // or "about:blank". Anything else is refused.
    void Navigate(const QString& pathWithOptionalAnchor);
    // Called with the URL of each page before the view goes there (not for an anchor
    // of the page shown): the reader's layout of pages gets ready for it.
    void SetNavigateHook(std::function<void(const QUrl&)> hook) { m_navigateHook = std::move(hook); }
    // The location last navigated to: "about:blank" or a file URL with its anchor.
    QString GetLocationURL() const { return m_location; }
    // A page is shown exactly when the location is not "about:blank".
    bool IsPageShown() const { return m_location != QLatin1String("about:blank"); }

    // Copy within 600 bytes of the Japanese code page (commands 32771 and 57634).
    void OnCopyLimited();
    void OnSelectAll();
    // Print dialog, then the page as a PDF with its text kept as text.
    void OnPrint();
    // The page shown on that printer, without a dialog; false (with a message) on failure.
    bool PrintShownPage(QPrinter& printer);
    void OnPageSetup();
    void OnPrintPreview();
    QPrinter& Printer();

    // Right button and Ctrl key rules; true when the event was consumed.
    bool PreTranslateMessage(QObject* target, QEvent* event);
    // Commands whose Ctrl keys (accelerator table 128) pass the Ctrl block to the frame:
    // the text size, go to page, bookmarks. The block then speaks when Ctrl is released
    // with no key pressed, or with any other key.
    void SetFrameKeyCommands(std::vector<int> ids) { m_frameKeyCommands = std::move(ids); }

    // The view's own commands (32771, 32772, 32777, 32776, 57607).
    CommandTarget& Commands() { return m_commands; }

    // The plain text a copy of the current selection would take.
    QString SelectedText() const;

signals:
    void locationChanged(const QString& location);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void TracePaints();
    bool m_bAwaitPaint = false;
    void ShowRightClickMenu(const QPoint& globalPos);

    bool IsFrameKey(const QKeyEvent* key) const;

    std::vector<int> m_frameKeyCommands;
    bool m_bCtrlAlone = false;  // Ctrl is down and no other key was pressed with it
    QString m_location = QStringLiteral("about:blank");
    CommandTarget m_commands;
    std::unique_ptr<QPrinter> m_printer;
    std::function<void(const QUrl&)> m_navigateHook;
};
