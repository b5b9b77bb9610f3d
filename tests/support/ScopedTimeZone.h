#pragma once

#include <QByteArray>

// Puts the process into a time zone for as long as it lives and gives back the previous one after.
// Tests of calendar rules hold one as a fixture member so that the zone is the same on every machine.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone = "Europe/Berlin");
    ~ScopedTimeZone();
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    QByteArray previous_;
    bool hadZone_ = false;
};
