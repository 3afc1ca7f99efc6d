// zip_fuzz.cpp: ZIP containers: add the input, enumerate its members by wildcard, open and
// read each (stored and deflated) through the game filesystem and through the zip reader. The
// input is added as the program adds a container (the group adder, which finds the file,
// judges it and hands the zip reader what it opened), then again by its name alone.
#include <string>
#include <vector>

#include "containers_common.h"
#include "fuzz_common.h"

static void readMembers()
{
    std::vector<std::string> members;
    char name[ZIP_MAXJOINED];
    zipFindStart("*");
    while (members.size() < 256 && zipFindNext(name, sizeof name))
        if (name[0] == '|') members.push_back(name + 1);
    zipFindStart("*.A?T");
    while (zipFindNext(name, sizeof name)) {}

    for (const std::string &m : members) {
        int32_t h = vfsOpen(m.c_str(), 2);   // containers and groups only
        if (h >= 0) {
            fuzz::readHandle(h);
            vfsClose(h);
        }
        if (zipOpenMember(m.c_str())) {
            uint8_t buf[777];
            int64_t total = 0;
            for (int32_t n; total < (int64_t(1) << 22) && (n = zipRead(buf, sizeof buf)) > 0;) total += n;
            zipSeek(zipLength() / 3, SEEK_SET);
            zipRead(buf, sizeof buf);
            zipSeek(-5, SEEK_END);
            zipRead(buf, sizeof buf);
            zipClose();
        }
    }
    fuzz::resetFilesystem();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::enterScratchFolder();
    fuzz::writeFile("fuzz.zip", data, size);
    vfsAddGroupFile("fuzz.zip");
    readMembers();
    zipAddContainer("fuzz.zip");
    readMembers();
    return 0;
}
