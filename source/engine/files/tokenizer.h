// tokenizer.h: the text tokenizer every text reader shares (definition files, map hacks,
// game-data descriptions). A file is preparsed once into NUL-separated tokens with comments
// and quotes resolved, and a line table; reads then only walk that buffer. One global symbol
// table of names with 32-bit values is filled by define-style statements.
#pragma once
#include <cstdint>

struct Tokenizer {
    char    *text;             // preparsed tokens, each followed by a NUL, two NULs at the end
    uint32_t textLength;       // including both closing NULs
    char    *lastTokenStart;   // messages take their line number from here
    char    *position;
    char    *end;              // the last NUL; reading stops here
    char    *fileName;         // none for a tokenizer made from a string
    int32_t  lineCount;        // 1 + the number of line breaks
    int32_t *lineOffsets;      // per line break the preparsed offset reached; last: end's offset
};

// One entry of a keyword table; several keywords may share an id (synonyms).
struct TokenizerKeyword {
    const char *text;
    int32_t     id;
};

Tokenizer *tokenizerOpenFile(const char *name);     // none when the file cannot be opened (silent)
// A file the user named: a path that names it outright (absolute, or climbing with "..") is
// read as given; any other name as tokenizerOpenFile reads it. None when it cannot be opened.
Tokenizer *tokenizerOpenUserFile(const char *name);
Tokenizer *tokenizerOpenString(const char *text);   // none for a null text
void       tokenizerClose(Tokenizer *t);
// Preparses length bytes of buffer in place; buffer holds length + 2 bytes and becomes the text.
void       tokenizerPreparse(Tokenizer *t, char *buffer, int32_t length);

char   *tokenizerGetToken(Tokenizer *t);                       // none at the end
int32_t tokenizerGetString(Tokenizer *t, char **out);          // 0, -2 at the end (printed)
int32_t tokenizerEof(Tokenizer *t);                            // 1 at the end
int32_t tokenizerCheckEof(Tokenizer *t);                       // 0, -1 at the end (printed)
int32_t tokenizerGetNumber(Tokenizer *t, int32_t *out);        // 0, -1 end, -2 junk (printed)
int32_t tokenizerGetDouble(Tokenizer *t, double *out);         // 0, -1 end, -2 junk (printed)
int32_t tokenizerGetSymbol(Tokenizer *t, int32_t *out);        // 0, -1 end (silent), -2 unknown (printed)
// Expects '{' and finds its matching '}'; 0 with the block end stored, -1 (printed).
// A '{' without its '}' runs to the end of the text.
int32_t tokenizerGetBraces(Tokenizer *t, char **blockEnd);
// Moves past a block found by tokenizerGetBraces (never beyond the end of the text).
void    tokenizerSkipBlock(Tokenizer *t, char *blockEnd);
// The id of the next token in the table (case-insensitive, last entry first), -1 unknown or
// no tokenizer, -2 at the end of the text.
int32_t tokenizerGetKeyword(Tokenizer *t, const TokenizerKeyword *table, int32_t count);
int32_t tokenizerGetLineNumber(const Tokenizer *t, const char *p);   // 1-based
const char *tokenizerFileName(const Tokenizer *t);                    // "" when there is none

int32_t tokenizerAddSymbol(const char *name, int32_t value);          // 1
int32_t tokenizerFindSymbol(const char *name, int32_t *out);          // 1 found, 0 not
void    tokenizerClearSymbols(void);
