// Why a folder cannot be opened as a collection, said so that its user knows
// which folder it was and what is missing there.
#pragma once

#include <QString>

// Empty when the folder holds a collection (IsCollectionDir); else one Japanese
// message naming the folder and what is missing, and what to do. part: the name of
// the library part the folder is for, named in the message when given.
QString NotACollectionMessage(const QString& folder, const QString& part = QString());
