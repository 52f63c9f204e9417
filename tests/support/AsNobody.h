// Runs a check as a normal user. Tests run as root here, and root ignores
// mode bits, so a case about permissions proves nothing unless it runs as
// someone else: the check runs in a child process that has become the user
// and group nobody (65534) with no supplementary groups, as
// setpriv --reuid=65534 --regid=65534 --clear-groups would make it.
#pragma once

#include <functional>

namespace keltrix::test {

// The child's exit status: what `check` returned (0 meaning it held), or -1
// when the child did not exit normally or could not drop root. Not run as
// root, the check runs as the current user. `check` must not use gtest
// assertions, which would report in the child only.
int RunAsNobody(const std::function<int()>& check);

}  // namespace keltrix::test
