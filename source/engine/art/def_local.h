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

// Tiles.
void defStatementDummyTile(Tokenizer *t, char *at);
void defStatementDummyTileRange(Tokenizer *t, char *at);
void defStatementSetupTile(Tokenizer *t, char *at);
void defStatementSetupTileRange(Tokenizer *t, char *at);
void defStatementUndefineTile(Tokenizer *t, char *at);
void defStatementUndefineTileRange(Tokenizer *t, char *at);
void defStatementAnimTileRange(Tokenizer *t, char *at);
void defStatementDummyTileFromPic(Tokenizer *t, char *at);
void defStatementTileFromTexture(Tokenizer *t, char *at);
void defStatementCopyTile(Tokenizer *t, char *at);
void defStatementArtFile(Tokenizer *t, char *at);
void defStatementTexHitscanRange(Tokenizer *t, char *at);
void defStatementNoFullbrightRange(Tokenizer *t, char *at);
void defStatementSpriteCol(Tokenizer *t, char *at);

// Palettes and colour tables.
void defStatementBasePalette(Tokenizer *t, char *at);
void defStatementPalookup(Tokenizer *t, char *at);
void defStatementBlendTable(Tokenizer *t, char *at);
void defStatementMakePalookup(Tokenizer *t, char *at);
void defStatementFogPal(Tokenizer *t, char *at);
void defStatementNoFloorPalRange(Tokenizer *t, char *at);
void defStatementNumAlphaTables(Tokenizer *t, char *at);
void defStatementUndefBasePaletteRange(Tokenizer *t, char *at);
void defStatementUndefPalookupRange(Tokenizer *t, char *at);
void defStatementUndefBlendTableRange(Tokenizer *t, char *at);
void defStatementShadeFactor(Tokenizer *t, char *at);
void defStatement2dCol(Tokenizer *t, char *at);
void defStatement2dColIdxRange(Tokenizer *t, char *at);

// Voxels and skies.
void defStatementDefineVoxel(Tokenizer *t, char *at);
void defStatementDefineVoxelTiles(Tokenizer *t, char *at);
void defStatementVoxel(Tokenizer *t, char *at);
void defStatementMultiPsky(Tokenizer *t, char *at);

// The hardware renderer's statements.
void defStatementTexture(Tokenizer *t, char *at);
void defStatementDefineTexture(Tokenizer *t, char *at);
void defStatementUndefTexture(Tokenizer *t, char *at);
void defStatementUndefTextureRange(Tokenizer *t, char *at);
void defStatementModel(Tokenizer *t, char *at);
void defStatementDefineModel(Tokenizer *t, char *at);
void defStatementDefineModelFrame(Tokenizer *t, char *at);
void defStatementDefineModelAnim(Tokenizer *t, char *at);
void defStatementDefineModelSkin(Tokenizer *t, char *at);
void defStatementSymbol(Tokenizer *t, char *at);   // one symbol, read and ignored
void defStatementUndefModel(Tokenizer *t, char *at);
void defStatementUndefModelRange(Tokenizer *t, char *at);
void defStatementUndefModelOf(Tokenizer *t, char *at);
void defStatementSkybox(Tokenizer *t, char *at);
void defStatementDefineSkybox(Tokenizer *t, char *at);
void defStatementTint(Tokenizer *t, char *at);
void defStatementDefineTint(Tokenizer *t, char *at);
void defStatementHighPalookup(Tokenizer *t, char *at);
void defStatementAlphaHack(Tokenizer *t, char *at);
void defStatementAlphaHackRange(Tokenizer *t, char *at);

void defTileFontsClear(void);
