// The real platform layer's hand-over: without the console's launcher the
// call returns, so the program can end normally.
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

namespace {

TEST(real_platform, hand_over_returns_when_the_launcher_is_absent)
{
    if (std::filesystem::exists("/usr/gp2x/gp2xmenu"))
        GTEST_SKIP() << "this machine has the console's launcher";
    const pid_t pid = fork();
    if (pid == 0) {
        platform_hand_over();
        _exit(0); // reached only when the exec failed
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace
