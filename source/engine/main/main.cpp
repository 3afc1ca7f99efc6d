// main.cpp: the process entry. Everything after it is the game's app_main.
#include "app.h"

int main(int argc, char **argv)
{
    return app_main(argc, argv);
}
