/*
 * Shows the program's messages and brings the core's reports to the same place: the installed
 * reporter converts UTF-8 text and calls ShowMessageBox, which logs it and then runs either the
 * hook or a modal box.
 */
#include "platform/messagebox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QWidget>

#include "platform/applog.h"
#include "text/reporter.h"

namespace {

MessageBoxHook g_hook;

class MessageBoxReporter : public Reporter {
public:
    void ShowMessage(std::string_view utf8) override {
        ShowMessageBox(QApplication::activeWindow(),
                       QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())));
    }
};

}  // namespace

QString AppName() {
    return QStringLiteral("Lunvar--Quesselシリーズ㉚(Ostrel)");
}

void ShowMessageBox(QWidget* parent, const QString& text) {
    // What the user was told is what a bug report needs first.
    qCWarning(lcQuvo).noquote() << QString(text).replace(QLatin1Char('\n'), QLatin1Char(' '));
    // Tested after the log line, so a hooked message is still logged; setting an empty function
    // brings the box back.
    if (g_hook) {
        g_hook(text);
        return;
    }
    QMessageBox box(QMessageBox::NoIcon, AppName(), text, QMessageBox::Ok, parent);
    box.button(QMessageBox::Ok)->setText(QStringLiteral("OK"));
    box.exec();
}

void SetMessageBoxHook(MessageBoxHook hook) {
    g_hook = std::move(hook);
}

void InstallMessageBoxReporter() {
    // Static, so the pointer handed to SetReporter stays valid after this returns.
    static MessageBoxReporter reporter;
    SetReporter(&reporter);
}
