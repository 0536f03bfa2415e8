// The one message box of the program: modal, one OK button, the application name as caption.
#pragma once

#include <QString>
#include <functional>

class QWidget;

// "Lunvar--Quesselシリーズ㉚(Ostrel)".
QString AppName();

void ShowMessageBox(QWidget* parent, const QString& text);

// Tests replace the modal box: while a hook is set, ShowMessageBox calls it instead.
using MessageBoxHook = std::function<void(const QString& text)>;
void SetMessageBoxHook(MessageBoxHook hook);

// Makes the core's ReportMessage show message boxes (parented to the active window).
void InstallMessageBoxReporter();
