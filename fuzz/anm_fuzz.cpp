// anm_fuzz.cpp: ANM animations held in memory (an exact-size copy), opened and drawn forward,
// repeated and backward.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_common.h"
#include "anim.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::DropMessageLog dropLog;   // the message log keeps every line printed: not across inputs
    std::vector<uint8_t> file(data, data + size);
    if (animOpen(file.data(), int32_t(file.size())) == 0) {
        const int32_t records = animGetRecordCount();
        const int32_t last = records < 0 || records > 40 ? 40 : records;
        for (int32_t f = 0; f <= last; f++) animDrawFrame(f);
        animDrawFrame(last);
        animDrawFrame(last / 2);
        animDrawFrame(-1);
    }
    animClose();
    return 0;
}
