// msgbox.h: modal message boxes and yes/no questions through SDL. With no display
// they print to standard error and never wait for anyone. A quit (sysProcessEndHelpers)
// closes the box that is up, as if closed unanswered, and from then on a box's text goes to
// standard error in its place.
#pragma once
#include <cstdint>

#include <SDL_messagebox.h>

int32_t msgboxShow(const char *title, const char *text);       // 0 once dismissed
int32_t msgboxAskYesNo(const char *title, const char *text);   // 1 for "Yes", 0 otherwise
// Non-zero when a box shown now would be on a display, zero when its text would go to
// standard error in its place.
int32_t msgboxCanBeSeen(void);

// What the boxes need of the outside world; tests put their own in.
struct MsgboxBackend {
    int32_t (*hasDisplay)(void);                                  // non-zero when a box can be seen
    int (*show)(const SDL_MessageBoxData *data, int *buttonid);   // SDL_ShowMessageBox
};
MsgboxBackend msgboxSetBackend(MsgboxBackend backend);         // returns the previous one
