// The manual, in a window of its own beside the main window.
#pragma once

#include <QTextBrowser>

class CHelpWnd : public QTextBrowser {
    Q_OBJECT
public:
    explicit CHelpWnd(QWidget* parent = nullptr);
    // Opens the window (or brings it to the front) at the manual's start.
    static CHelpWnd* Open(QWidget* owner);

protected:
    void keyPressEvent(QKeyEvent* event) override;  // Escape closes the window
    void closeEvent(QCloseEvent* event) override;
};
