// The application object: start-up, the application-wide pre-filter, About and shutdown.
#pragma once

#include <QDialog>
#include <QObject>

#include "platform/commands.h"

class CMainFrame;
class CBookDoc;

class CBookApp : public QObject {
    Q_OBJECT
public:
    CBookApp();
    ~CBookApp() override;  // shutdown: companion program, then the frame goes

    bool InitInstance();
    bool PreTranslateMessage(QObject* target, QEvent* event);
    void OnAppAbout();

    CMainFrame* m_pMainWnd = nullptr;
    CBookDoc* m_pDocument = nullptr;
    CommandTarget m_commands;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void PostNcDestroy();
    void RunDemo();
    void TraceUsable();
    void RunDemoSearch(const QString& word);
};

// About box: the picture of bitmap 168; a left-button release anywhere closes it.
class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* parent = nullptr);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};
