// tokenizer_fuzz.cpp: the text tokenizer. The first byte picks the order of the reads; the rest
// is written to a file, opened, and read to the end with every kind of read, checking the
// preparsed buffer's invariants on the way.
#include <cstdlib>

#include "fuzz_common.h"
#include "tokenizer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::enterScratchFolder();
    uint32_t order = fuzz::takeSelector(data, size);
    fuzz::writeFile("fuzz.txt", data, size);
    Tokenizer *t = tokenizerOpenFile("fuzz.txt");
    if (!t) abort();
    if (t->textLength < 2 || t->textLength > size + 2 || t->text[t->textLength - 1] || t->text[t->textLength - 2])
        abort();
    for (int32_t i = 1; i < t->lineCount; i++)
        if (t->lineOffsets[i - 1] > t->lineOffsets[i]) abort();
    if (t->lineOffsets[t->lineCount - 1] != int32_t(t->textLength) - 1) abort();

    const TokenizerKeyword keywords[] = {{"a", 1}, {"B", 2}, {"{", 3}, {"", 4}};
    int32_t                steps = 0;
    while (!tokenizerEof(t)) {
        int32_t value;
        double  d;
        char   *text, *end;
        switch ((order + uint32_t(steps)) % 8) {
        case 0: tokenizerGetNumber(t, &value); break;
        case 1: tokenizerGetDouble(t, &d); break;
        case 2:
            if (tokenizerGetString(t, &text) == 0) {
                tokenizerAddSymbol(text, steps);
                if (!tokenizerFindSymbol(text, &value)) abort();
            }
            break;
        case 3: tokenizerGetSymbol(t, &value); break;
        case 4:
            if (tokenizerGetBraces(t, &end) == 0) {
                if (end < t->position || end > t->end) abort();
                if (order & 0x80) tokenizerSkipBlock(t, end);
            }
            break;
        case 5: tokenizerGetKeyword(t, keywords, 4); break;
        case 6: tokenizerGetToken(t); break;
        default:
            if (tokenizerGetLineNumber(t, t->position) > t->lineCount) abort();
            tokenizerGetToken(t);
        }
        if (t->position > t->end || t->lastTokenStart > t->end) abort();
        steps++;
    }
    tokenizerClose(t);
    tokenizerClearSymbols();
    logMessagesFree();   // the message log keeps every line printed: not across inputs
    return 0;
}
