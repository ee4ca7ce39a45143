// Where and as whom the program runs: what a dry run tells the sysop first,
// since permissions and relative names depend on both.
#pragma once
#include <string>

namespace session {

// The current directory, as the host names it; empty when it cannot tell.
std::string directory();
// The effective user ID, the one that permissions are checked against.
unsigned user_id();

}  // namespace session
