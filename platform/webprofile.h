// The one off-the-record web profile of the program, its fonts and its local-only rule.
#pragma once

class QWebEngineProfile;

// Created on first use; CJK fonts set; requests to the network refused.
QWebEngineProfile* AppWebProfile();

// Registers the program's own URL schemes; must run before the QApplication exists.
void RegisterAppSchemes();
