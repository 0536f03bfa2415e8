/*
 * Appends time-stamped lines to a trace file, or does nothing when tracing is off. Every mark goes
 * through Mark, which asks File for the one shared file; the first call opens it and later calls
 * reuse the result, even a null one.
 */
#include "platform/trace.h"

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>
#include <chrono>
#include <memory>

namespace trace {

namespace {

QFile* File() {
    static std::unique_ptr<QFile> file = []() -> std::unique_ptr<QFile> {
        const QString path = qEnvironmentVariable("QUVO_TRACE");
        if (path.isEmpty()) return nullptr;
        auto f = std::make_unique<QFile>(path);
        // Append lets several runs share one file, and Unbuffered hands each line to the system at
        // once, so lines already marked outlast a crash.
        if (!f->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) return nullptr;
        return f;
    }();
    return file.get();
}

// Window-system input reaches the top-level window before any widget: seen there once.
class InputTrace : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Skips events the program sent itself and deliveries to objects other than windows, so
        // that one press gives one mark. Returning false lets the event go on to its receiver.
        if (!event->spontaneous() || !watched->isWindowType()) return false;
        if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (!key->isAutoRepeat())
                Mark("key", QKeySequence(key->keyCombination()).toString(QKeySequence::PortableText));
        } else if (event->type() == QEvent::MouseButtonPress) {
            Mark("click");
        }
        return false;
    }
};

}  // namespace

bool Enabled() {
    return File() != nullptr;
}

void Mark(const char* event, const QString& detail) {
    QFile* file = File();
    if (!file) return;
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    QByteArray line = QByteArray::number(qint64(std::chrono::duration_cast<std::chrono::microseconds>(now).count()));
    line += '\t';
    line += event;
    if (!detail.isEmpty()) line += '\t' + detail.toUtf8();
    line += '\n';
    file->write(line);
}

void MarkLayout(const char* name, const QWidget* widget, const QRect& rect) {
    if (!widget || !widget->isVisible()) return;
    const QPoint origin = widget->mapToGlobal(rect.topLeft());
    Mark("layout", QStringLiteral("%1 %2 %3 %4 %5")
                       .arg(QLatin1String(name))
                       .arg(origin.x())
                       .arg(origin.y())
                       .arg(rect.width())
                       .arg(rect.height()));
}

void InstallInputTrace(QApplication& app) {
    // A filter on the application sees the events of all its objects, so it is left out when there
    // is nothing to write.
    if (!Enabled()) return;
    app.installEventFilter(new InputTrace(&app));
}

}  // namespace trace
