#pragma once

#include <QProcess>

// A keyring daemon of our own on the test's private bus, unlocked with an empty password, stopped with
// the test. HOME is the test's temporary home, so its keyrings never touch the user's.
class KeyringDaemon {
public:
    // Whether gnome-keyring-daemon is installed at all (tests skip without it).
    static bool installed();
    // Starts it and waits until its unlocked login keyring is the default collection.
    bool start();
    ~KeyringDaemon();

    // Locks the default collection, as a screen lock or a timeout would.
    static bool lockDefaultCollection();

private:
    QProcess process_;
};
