// screenwindow_test.cpp: the 3D view's window after the scenes that take the whole screen
// (the travel map, the intro, the last level's message, the main menu in and out of a game,
// a cinema, game over), one after another as a game runs them, with video modes changing
// between the scenes and while one runs. The story table's own view-window entries and the
// renderer run on a made-up display; only events, drawing and sound are faked. After every
// scene the renderer's window is the game's window, inside the frame.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "cinema.h"
#include "gamecvars.h"
#include "introscreens.h"
#include "levelmap.h"
#include "menu_fixture.h"
#include "render_view.h"
#include "render_mode.h"
#include "screentext.h"
#include "video.h"
#include "videofake.h"
#include "viewwindow.h"

namespace {

enum : int32_t { kEsc = 1, kEnter = 28 };

struct Window {
    int32_t x1, y1, x2, y2;
    bool    operator==(const Window &o) const { return x1 == o.x1 && y1 == o.y1 && x2 == o.x2 && y2 == o.y2; }
};
std::ostream &operator<<(std::ostream &out, const Window &w)
{
    return out << "(" << w.x1 << "," << w.y1 << ")-(" << w.x2 << "," << w.y2 << ")";
}

Window rendererWindow(void) { return {viewWindowX1, viewWindowY1, viewWindowX2, viewWindowY2}; }
Window gameWindow(void) { return {nViewX1, nViewY1, nViewX2, nViewY2}; }

// What the vidmode command does: the new mode, then the game's window fitted to it.
void changeMode(int32_t width, int32_t height)
{
    ASSERT_EQ(videoSetGameMode(0, width, height, 8, 1), 0) << width << "x" << height;
    ResizeViewWindow();
}

// The view size keys: the border setting, then the window from it.
void setBorder(int32_t size)
{
    nScreenSize = size;
    ResizeViewWindow();
}

// A mode change run by the console while a scene pumps events: at the chosen tick the fake
// event pump changes the mode before the scene goes on.
int32_t (*scenePump)(void);
int32_t modeChangeTick = -1, modeChangeWidth, modeChangeHeight;
int32_t pumpWithModeChange(void)
{
    const int32_t r = scenePump();
    if (StoryWorld::ticks == modeChangeTick) changeMode(modeChangeWidth, modeChangeHeight);
    return r;
}

class ScreenWindowTest : public MenuTest {
protected:
    void SetUp() override
    {
        MenuTest::SetUp();
        startVideoForTests();
        resetVideo();
        installFakeDisplay({displayMode(1920, 1080), displayMode(1000, 750), displayMode(640, 480)});
        savedScreenSize_ = nScreenSize;
        useRealViewWindow();
        modeChangeTick = -1;
    }
    void TearDown() override
    {
        nScreenSize = savedScreenSize_;
        resetVideo();
        removeFakeDisplay();
        MenuTest::TearDown();
    }

    // The fake world with the story table's own view-window entries.
    static void useRealViewWindow(void)
    {
        const StoryServices fake = storyServices;
        SetDefaultStoryServices();
        const StoryServices real = storyServices;
        storyServices            = fake;
        storyServices.setFullScreenView = real.setFullScreenView;
        storyServices.restoreViewWindow = real.restoreViewWindow;
        storyServices.setViewWindow     = real.setViewWindow;
        storyServices.getViewWindow     = real.getViewWindow;
    }
    // A scene during which the mode changes `after` ticks into it.
    static void modeChangeDuring(int32_t after, int32_t width, int32_t height)
    {
        scenePump                  = storyServices.handleEvents;
        storyServices.handleEvents = pumpWithModeChange;
        modeChangeTick             = StoryWorld::ticks + after;
        modeChangeWidth = width, modeChangeHeight = height;
    }
    // A fresh world and a game in a 1000x750 frame with the view at border size `border`.
    static void startGame(int32_t border)
    {
        StoryWorld::reset();
        MenuWorld::reset();
        useRealViewWindow();
        changeMode(1000, 750);
        setBorder(border);
    }
    static void endModeChange(void)
    {
        if (modeChangeTick < 0) return;
        storyServices.handleEvents = scenePump;
        modeChangeTick             = -1;
    }
    int32_t savedScreenSize_ = 0;
};

// The scenes as the game runs them; each starts from whatever the one before left.
using Scene = std::function<void()>;
struct Step {
    const char *what;
    Scene       run;
};

void travelMap(void)
{
    StoryWorld::keysAt.insert({StoryWorld::ticks + 5, kEnter});   // at rest: Enter confirms
    EXPECT_EQ(ShowLevelMap(1, 2, 1), 2);
}
void menuInGame(void)
{
    StoryWorld::keysAt.insert({StoryWorld::ticks + 30, kEsc});
    EXPECT_EQ(RunMainMenu(1), kMenuBackToGame);
}
void menuIdle(void) { EXPECT_EQ(RunMainMenu(0), kMenuTimedOut); }
void intro(void) { PlayIntro(); }
void lastLevel(void)
{
    StoryWorld::charsAt.insert({StoryWorld::ticks + 300, 27});   // Escape while it types
    ShowLastLevelScreen();
}
void cinema(void)
{
    StoryWorld::keysAt.insert({StoryWorld::ticks + 50, kEsc});   // the story skipped
    PlayCinema(1);
}
void gameOver(void) { ShowGameOver(); }

TEST_F(ScreenWindowTest, TheGamesWindowComesBackAfterEveryScene)
{
    struct Case {
        const char       *name;
        std::vector<Step> steps;   // after each, the renderer's window is the game's
    };
    const Case kCases[] = {
        // The view enlarged after the map: Escape in the menu brings back the enlarged window.
        {"map, bigger view, menu",
         {{"map", travelMap}, {"view size 0", [] { setBorder(0); }}, {"menu", menuInGame}}},
        {"map, smaller view, menu", {{"map", travelMap}, {"view size 4", [] { setBorder(4); }}, {"menu", menuInGame}}},
        {"intro, bigger view, menu", {{"intro", intro}, {"view size 0", [] { setBorder(0); }}, {"menu", menuInGame}}},
        {"last level, bigger view, menu",
         {{"last level", lastLevel}, {"view size 0", [] { setBorder(0); }}, {"menu", menuInGame}}},
        {"idle menu, bigger view, menu",
         {{"idle menu", menuIdle}, {"view size 0", [] { setBorder(0); }}, {"menu", menuInGame}}},
        {"map, cinema, menu", {{"map", travelMap}, {"cinema", cinema}, {"menu", menuInGame}}},
        {"menu, game over, menu", {{"menu", menuInGame}, {"game over", gameOver}, {"menu", menuInGame}}},
        // The kept window of the larger mode must not come back into the smaller frame.
        {"map, smaller mode, menu",
         {{"map", travelMap}, {"640x480", [] { changeMode(640, 480); }}, {"menu", menuInGame}}},
        {"intro, smaller mode, menu", {{"intro", intro}, {"640x480", [] { changeMode(640, 480); }}, {"menu", menuInGame}}},
        {"last level, smaller mode, cinema, menu",
         {{"last level", lastLevel},
          {"640x480", [] { changeMode(640, 480); }},
          {"cinema", cinema},
          {"menu", menuInGame}}},
        {"idle menu, smaller mode, game over, menu",
         {{"idle menu", menuIdle},
          {"640x480", [] { changeMode(640, 480); }},
          {"game over", gameOver},
          {"menu", menuInGame}}},
    };
    for (const Case &c : kCases) {
        startGame(2);   // the view made smaller twice
        for (const Step &s : c.steps) {
            s.run();
            EXPECT_EQ(rendererWindow(), gameWindow()) << c.name << ": after " << s.what;
            EXPECT_TRUE(viewWindowX2 < xdim && viewWindowY2 < ydim) << c.name << ": after " << s.what;
        }
    }
}

// From a 1000x750 game through the map into every screen shape, and back to the game from
// the menu: the game's window of the new shape, inside its frame.
TEST_F(ScreenWindowTest, EveryScreenShapeGetsItsOwnWindowBack)
{
    struct Shape {
        const char *name;
        int32_t     w, h;
    };
    const Shape kShapes[] = {{"4:3", 640, 480}, {"16:9", 848, 480}, {"5:4", 640, 512}, {"1:1", 600, 600},
                             {"portrait", 480, 720}};
    for (const Shape &shape : kShapes)
        for (int32_t border : {0, 2, 14}) {
            startGame(border);
            travelMap();
            changeMode(shape.w, shape.h);
            menuInGame();
            EXPECT_EQ(rendererWindow(), gameWindow()) << shape.name << " border " << border;
            EXPECT_TRUE(viewWindowX2 < shape.w && viewWindowY2 < shape.h) << shape.name << " " << rendererWindow();
        }
}

// The console runs while the scenes pump events: a mode change in the middle of a scene
// leaves the window it found belonging to another frame, and the game's window, fitted to
// the new frame, comes back.
TEST_F(ScreenWindowTest, AModeChangeDuringASceneBringsBackTheWindowOfTheNewMode)
{
    struct Case {
        const char *name;
        Scene       run;
    };
    const Case kCases[] = {
        {"map", travelMap}, {"menu", menuInGame}, {"idle menu", menuIdle}, {"intro", intro},
        {"last level", lastLevel}, {"cinema", cinema}, {"game over", gameOver},
    };
    for (const Case &c : kCases) {
        startGame(2);
        modeChangeDuring(3, 640, 480);
        c.run();
        endModeChange();
        EXPECT_EQ(xdim, 640) << c.name;
        EXPECT_EQ(rendererWindow(), gameWindow()) << c.name;
        EXPECT_TRUE(viewWindowX2 < 640 && viewWindowY2 < 480) << c.name << " " << rendererWindow();
    }
}

}  // namespace

// A question box asked right after a scene (the menu's level-0 entry asks whether to quit the
// game) puts the game's window back when the game had it before the scene, as it does when
// asked in the game itself: the scenes leave that knowledge as they found it.
TEST_F(ScreenWindowTest, AQuestionAfterASceneGivesTheGameItsWindowBack)
{
    struct Case {
        const char *name;
        Scene       run;
    };
    const Case kCases[] = {
        {"map", travelMap}, {"menu", menuInGame}, {"idle menu", menuIdle}, {"intro", intro}, {"last level", lastLevel},
    };
    for (const Case &c : kCases) {
        startGame(2);
        RestoreViewWindow();   // as every frame with the status bar leaves it
        c.run();
        ShowQuestionBox(1, 0, "Quit current game?");
        EXPECT_EQ(rendererWindow(), gameWindow()) << c.name;
    }
}
