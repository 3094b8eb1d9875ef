// The program's broken-pipe choice: a write to a pipe or socket whose other
// end is gone (an X server's connection dropped as the server resets, an
// output nobody reads any more) fails and the program goes on, where the
// signal would have ended it silently; and the programs it starts get the
// signal's default back, as they would from a shell.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "host/system.h"
#include "kestrin_binary.h"
#include "support/app/process.h"
#include "support/host/scoped_env.h"

namespace kestrin {
namespace {

TEST(BrokenPipe, theProgramEndsOnItsOwnWhenNobodyReadsItsOutput) {
    test::PlayerEnvironment env;
    const test::ProcessResult run = test::runWithUnreadOutput(test::kestrinBinary(), {"--version"}, "kestrin");
    EXPECT_NE(run.status, 128 + SIGPIPE) << "ended by the broken-pipe signal:\n" << run.err;
    EXPECT_LT(run.status, 128) << run.err;
}

// In a child of this test process, so that the test process keeps its own
// disposition: the choice made, a write to a pipe without a reader fails
// with EPIPE, and a shell started then still ends by the signal it sends
// itself.
TEST(BrokenPipe, aWriteFailsInsteadAndStartedProgramsGetTheDefaultBack) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        hostFailBrokenPipeWrites();
        int unread[2];
        if (pipe(unread) != 0) _exit(10);
        close(unread[0]);
        const char byte = 'x';
        if (write(unread[1], &byte, 1) != -1 || errno != EPIPE) _exit(11);
        const pid_t shell = fork();
        if (shell < 0) _exit(12);
        if (shell == 0) {
            execl("/bin/sh", "sh", "-c", "kill -PIPE $$; exit 7", static_cast<char*>(nullptr));
            _exit(13);
        }
        int status = 0;
        while (waitpid(shell, &status, 0) < 0 && errno == EINTR) {
        }
        _exit(WIFSIGNALED(status) && WTERMSIG(status) == SIGPIPE ? 0 : 14);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    ASSERT_FALSE(WIFSIGNALED(status)) << "the write ended the process by signal " << WTERMSIG(status);
    // 11: the write did not fail with EPIPE; 14: the shell did not end by
    // the signal (it inherited an ignored one).
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace kestrin
