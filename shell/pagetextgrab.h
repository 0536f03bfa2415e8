// The text of the page shown as the reader copies it: the selection (or the whole
// page), line ends where the page shows them, and the notes set in small type kept
// apart from the main text in parentheses, as the sources write them ("(…)").
#pragma once

#include <QString>
#include <functional>

class QWebEnginePage;

// Reads the text in a script world of the reader's own (the page's scripts stay off)
// and calls done with it on the user-interface thread; empty when nothing is selected.
void GrabPageText(QWebEnginePage* page, bool selectionOnly, std::function<void(const QString&)> done);

// What the script reads, tidied: runs of blanks become one, blanks at line ends go,
// no more than one empty line in a row, nothing blank at either end.
QString TidyPageText(const QString& raw);
