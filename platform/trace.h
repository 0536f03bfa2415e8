// Timestamps of what a user waits for: an input event, the list filled, a page loaded
// and painted. Written, one line each, to the file named by the environment variable
// QUVO_TRACE; without it nothing is recorded and every call returns at once.
//   <microseconds since the epoch> TAB <event> [TAB <detail>]
#pragma once

#include <QString>

class QApplication;
class QRect;
class QWidget;

namespace trace {

bool Enabled();
void Mark(const char* event, const QString& detail = {});
// A "layout" mark: where a visible widget's rect stands on the screen, for a
// benchmark that clicks it ("<name> <x> <y> <width> <height>").
void MarkLayout(const char* name, const QWidget* widget, const QRect& rect);
// Records each key press and mouse button press as it arrives from the window system.
void InstallInputTrace(QApplication& app);

}  // namespace trace
