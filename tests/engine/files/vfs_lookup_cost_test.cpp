#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fileopen.h"
#include "files_fixture.h"

using VfsLookupCost = FilesTest;

namespace {

// A folder `depth` folders below `top`: "top/d/d/.../d".
std::string deepFolder(const std::string &top, int32_t depth)
{
    std::string folder = top;
    for (int32_t i = 0; i < depth; i++) folder += "/d";
    return folder;
}

}  // namespace

// A search folder is kept open when it is added, so a lookup in it opens only the name's own
// parts below it (and what the current folder costs), however deep the folder lies: a lookup
// that walked the folder's name again would cost its depth each time.
TEST_F(VfsLookupCost, ALookupInASearchFolderCostsTheSameWhateverItsDepth)
{
    enum { kLookups = 100 };
    struct Case { const char *name; const char *want; };
    const Case cases[] = {
        {"sub/x.dat", "deep"},   // found in the search folder
        {"SUB/X.DAT", "deep"},   // found as lower-cased, after the name as given was not
        {"sub/missing.dat", "<none>"},
    };
    for (const bool absolute : {false, true}) {
        SCOPED_TRACE(absolute ? "added by its absolute name" : "added by a relative name");
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            int64_t perLookup[2] = {};
            const int32_t depths[2] = {2, 40};
            for (int32_t i = 0; i < 2; i++) {
                const std::string folder = deepFolder(absolute ? "abs" : "rel", depths[i]);
                put(folder + "/sub/x.dat", "deep");
                ASSERT_EQ(vfsAddSearchPath((absolute ? full(folder) : folder).c_str(), 1), 0);
                const int64_t before = fileWalkOpens();
                for (int32_t n = 0; n < kLookups; n++) ASSERT_EQ(openText(c.name), c.want);
                const int64_t opens = fileWalkOpens() - before;
                vfsRemoveSearchPathsByUser(1);
                // Every lookup the same: nothing grows with the lookups made.
                ASSERT_EQ(opens % kLookups, 0) << opens << " names opened in " << kLookups << " lookups";
                perLookup[i] = opens / kLookups;
            }
            EXPECT_EQ(perLookup[1], perLookup[0]) << "names opened per lookup at depth " << depths[1] << " and "
                                                  << depths[0];
            // At most the name's two parts, once in the current folder and for each of the three
            // spellings tried in the search folder: a small constant, below even the shallow
            // folder's name from the root.
            EXPECT_GT(perLookup[0], 0);
            EXPECT_LE(perLookup[0], 8);
        }
    }
}

// Most search folders hold not even a name's first folder: each of them is passed by asking
// whether that first part stands there, not by a walk, so a lookup opens as many names with
// twenty such folders as with one, whether the name is found or not.
TEST_F(VfsLookupCost, SearchFoldersWithoutTheNamesFirstFolderCostNoWalk)
{
    enum { kLookups = 20 };
    const char *const names[] = {"tiles/t.png", "TILES/T.PNG", "tiles/missing.png", "missing/t.png"};
    put("holder/tiles/t.png", "tile");
    for (const char *name : names) {
        SCOPED_TRACE(name);
        int64_t perLookup[2] = {};
        const int32_t others[2] = {1, 20};
        for (int32_t i = 0; i < 2; i++) {
            ASSERT_EQ(vfsAddSearchPath("holder", 1), 0);
            for (int32_t n = 0; n < others[i]; n++) {
                const std::string folder = "other" + std::to_string(n);
                put(folder + "/note.txt", "not a tile");
                ASSERT_EQ(vfsAddSearchPath(folder.c_str(), 1), 0);
            }
            const int64_t before = fileWalkOpens();
            for (int32_t n = 0; n < kLookups; n++)
                ASSERT_EQ(openText(name), strstr(name, "missing") ? "<none>" : "tile");
            perLookup[i] = (fileWalkOpens() - before) / kLookups;
            vfsRemoveSearchPathsByUser(1);
        }
        EXPECT_EQ(perLookup[1], perLookup[0]) << "names opened per lookup with " << others[1] << " folders without it and "
                                              << others[0];
    }
}
