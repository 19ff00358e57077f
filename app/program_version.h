#pragma once

namespace qc {

// --version: prints the program's version and the revision it was built from
// on one line; yields the exit status 0.
int runVersionMode();

}  // namespace qc
