#pragma once

#include <QProcessEnvironment>
#include <QString>

// The environment for running the real program over a home of its own under `root`: `files` small text
// files "Documents/bericht-<n>.txt", the MIME database linked in, private XDG folders, no index roots
// and no forced Qt platform (the X server of the test decides).
QProcessEnvironment seededHome(const QString& root, int files);
