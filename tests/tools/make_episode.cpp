// make_episode: writes the synthetic episode (test data made by this project, not the
// game's) into a folder, for starting the program on it with "-j FOLDER".
//   make_episode FOLDER
#include <cstdio>

#include "episode.h"

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    if (writeEpisode(argv[1]) != 0) {
        fprintf(stderr, "could not write the episode into %s\n", argv[1]);
        return 1;
    }
    printf("Wrote %s and %s into %s\n", kEpisodeGroupName, kEpisodeInfoName, argv[1]);
    return 0;
}
