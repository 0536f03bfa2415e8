// The one off-the-record web profile of the program, its fonts and its local-only rule.
#pragma once

class QWebEngineProfile;

// Created on first use; CJK fonts set; requests to the network refused.
QWebEngineProfile* AppWebProfile();

// Registers the program's own URL schemes; must run before the QApplication exists.
void RegisterAppSchemes();

// Web views drawn by the CPU (Chromium's software compositor, Qt Quick's software
// backend, no OpenGL for the windows) unless QUVO_GPU=1: the pages are still text, and
// composing every window update through OpenGL costs far more than it saves where the
// OpenGL is itself software (virtual machines, remote desktops, Xvfb); loading OpenGL
// alone takes a large part of the start. Must run before the QApplication exists;
// settings the user made in the environment stay. True when OpenGL is left out.
bool ChooseWebRendering();
