#pragma once

#include <QStringList>

// "--indexcheck [folders]": how much of what lies on disk under the folders the file index knows, with a
// verdict. Main thread; the event loop turns until the measurement has answered (its probes bound their
// own waits). Returns the exit status: 0 complete, 1 incomplete, 2 no verdict.
namespace IndexCheckMode {

// words: everything after the option; words that begin with "--" are no folders.
int run(const QStringList& words);

} // namespace IndexCheckMode
