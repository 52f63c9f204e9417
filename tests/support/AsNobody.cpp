/*
 * Forks a child that gives up root before running the check, and brings the check's result back as
 * an exit status.
 */
#include "AsNobody.h"

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace keltrix::test {

int RunAsNobody(const std::function<int()>& check) {
  const pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    constexpr uid_t kNobody = 65534;
    // Groups change first: once the user is nobody, the process may no longer set them.
    if (geteuid() == 0 &&
        (setgroups(0, nullptr) != 0 || setresgid(kNobody, kNobody, kNobody) != 0 ||
         setresuid(kNobody, kNobody, kNobody) != 0))
      _exit(255);
    int result = 254;
    try {
      result = check();
    } catch (...) {
    }
    _exit(result);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0)
    if (errno != EINTR) return -1;
  // 254 (the check threw) and 255 (root not dropped) both become -1.
  if (!WIFEXITED(status) || WEXITSTATUS(status) >= 254) return -1;
  return WEXITSTATUS(status);
}

}  // namespace keltrix::test
