#pragma once

// "--clips": how many entries of the stored clipboard history this process can read. Reads the sealed
// file once; the clipboard itself is never watched, so a check never records or rewrites anything.
// Main thread. Returns the exit status.
namespace ClipsMode {

int run();

} // namespace ClipsMode
