// msgbox_test.cpp: message boxes and a quit. A stand-in for SDL's box on X forks a helper and
// waits for it, as SDL does; a quit that comes while it waits closes the box without a word,
// and a box asked for after the quit waits for nobody: its text goes to standard error.
#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include "msgbox.h"
#include "sysprocess.h"

namespace {

int32_t withDisplay(void) { return 1; }

int32_t shownBoxes;   // boxes the stand-in put up

// As SDL on X: the box is a forked child, and the wait ends when the child does; a child that
// did not end by itself is a failure. The quit comes while the box is up.
int boxInAHelper(const SDL_MessageBoxData *data, int *button)
{
    shownBoxes++;
    const pid_t helper = fork();
    if (helper == 0) {
        for (;;) pause();
    }
    if (helper < 0) return -1;
    sysProcessEndHelpers();   // what the quit signal's handler does
    // A helper nothing ended is ended here after a while, so that the test cannot hang.
    int status = 0;
    for (int32_t waited = 0; waitpid(helper, &status, WNOHANG) != helper; waited += 10) {
        if (waited == 5000) kill(helper, SIGKILL);
        usleep(10000);
    }
    if (!WIFEXITED(status)) return -1;
    *button = data->buttons[0].buttonid;
    return 0;
}

}  // namespace

TEST(MsgboxDeathTest, AQuitClosesTheBoxUpAndShowsNoOther)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            sysProcessClaim();
            msgboxSetBackend({withDisplay, boxInAHelper});
            if (msgboxShow("Title", "closed by the quit\n") != 0) _exit(10);
            if (shownBoxes != 1) _exit(11);
            // After the quit: no box, the text on standard error, a question unanswered.
            msgboxShow("Later", "said on standard error\n");
            if (msgboxAskYesNo("Question", "Go on?") != 0) _exit(12);
            _exit(shownBoxes == 1 ? 0 : 13);
        },
        testing::ExitedWithCode(0), "^Later: said on standard error\nQuestion: Go on\\?\n$");
}
