// def_local.h: what the definition statements share with the statement loop: the statement
// handlers and small helpers for their messages and blocks.
#pragma once
#include <cstdint>

#include "tokenizer.h"

// A statement runs with the tokenizer just past its keyword; `at` is the keyword's start.
typedef void (*DefStatement)(Tokenizer *t, char *at);

// The line of a position, for messages.
inline int32_t defLine(const Tokenizer *t, const char *p) { return tokenizerGetLineNumber(t, p); }

// Includes a file from a statement (include, includedefault).
void defStatementInclude(Tokenizer *t, char *at);
void defStatementIncludeDefault(Tokenizer *t, char *at);
void defStatementDefine(Tokenizer *t, char *at);
void defStatementEcho(Tokenizer *t, char *at);
void defStatementString(Tokenizer *t, char *at);       // one string, read and ignored
void defStatementNumber(Tokenizer *t, char *at);       // one number, read and ignored
void defStatementRffDefineId(Tokenizer *t, char *at);
void defStatementSkipBlock(Tokenizer *t, char *at);
void defStatementSound(Tokenizer *t, char *at);        // music and sound
void defStatementNamedBlock(Tokenizer *t, char *at);   // animsounds and cutscene
void defStatementMapInfo(Tokenizer *t, char *at);
void defStatementLocalization(Tokenizer *t, char *at);
void defStatementTileFont(Tokenizer *t, char *at);

void defTileFontsClear(void);
