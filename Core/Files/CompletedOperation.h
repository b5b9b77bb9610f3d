#pragma once

#include "Core/Files/FileOperation.h"

#include <QDateTime>
#include <QStringList>

// The record of one move or copy in which every item succeeded: where the items were and where they
// are now (same length and order), and when it was done.
struct CompletedOperation {
    FileOperation operation = FileOperation::move;
    QStringList sources;
    QStringList destinations;
    QDateTime date;

    bool operator==(const CompletedOperation&) const = default;
};
