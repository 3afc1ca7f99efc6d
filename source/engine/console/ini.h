// ini.h: the INI-style configuration-script store. Documents live in 20 numbered slots;
// every operation names its document by slot number (the handle).
#pragma once
#include <cstddef>
#include <cstdint>

enum { INI_MAX_DOCUMENTS = 20, INI_MAX_NAME = 127 };

struct IniEntry {
    char     *key;        // stored with the entry
    char     *value;      // raw, as it stands in the file
    IniEntry *next;       // the last entry points to itself
    IniEntry *prev;       // the first entry points to itself
    IniEntry *hashNext;   // in the section's index
    size_t    valueRoom;  // bytes the value's buffer holds
};

struct IniEntryIndex;     // keys to entries, ignoring case (the lists keep the order)
struct IniSectionIndex;   // names to sections, ignoring case

struct IniSection {
    char          *name;
    IniEntry      *entries;
    IniSection    *next;  // the last section points to itself
    IniSection    *prev;  // the first section points to itself
    IniEntry      *lastEntry;
    IniEntryIndex *index;
    IniSection    *hashNext;   // in the document's index
};

struct IniDocument {
    IniSection      *sections;
    char             name[INI_MAX_NAME + 1];
    IniSection      *lastSection;
    IniSectionIndex *index;
};

// Documents
int32_t iniCreate(const char *name);                  // handle, or -1 when every slot is used
int32_t iniLoad(const char *path);                    // handle (empty document when unreadable), or -1
// iniLoad that also tells how the text parsed: *parsed is 0 when every line was taken, -1
// when any line was rejected (the good ones are kept), 1 when the file could not be read.
int32_t iniLoadChecked(const char *path, int32_t *parsed);
// The same for text already read (from a file opened and checked once); name names the document.
int32_t iniLoadText(const char *name, const char *text, size_t length, int32_t *parsed);
void    iniFree(int32_t handle);
// Writes to a temporary file beside the target and renames it over the target, so a
// failed save never loses the old file. 0 on success, -1 when nothing was written.
int32_t iniSave(int32_t handle, const char *path);
// 0, or -1 when any line was rejected; 1 for a null text or a negative length.
int32_t iniParseBuffer(int32_t handle, const char *text, int32_t length);

// Queries
int32_t     iniSectionCount(int32_t handle);
const char *iniSectionName(int32_t handle, int32_t n);
int32_t     iniEntryCount(int32_t handle, const char *section);
const char *iniEntryName(int32_t handle, const char *section, int32_t n);
const char *iniGetRaw(int32_t handle, const char *section, const char *key);
int32_t     iniGetNumber(int32_t handle, const char *section, const char *key, int32_t *out);
int32_t     iniGetBoolean(int32_t handle, const char *section, const char *key, int32_t *out);
// The string getters copy at most size - 1 characters and always terminate.
int32_t     iniGetString(int32_t handle, const char *section, const char *key, char *buffer, size_t size);
int32_t     iniGetStringAlloc(int32_t handle, const char *section, const char *key, char **text);
int32_t     iniGetStringPair(int32_t handle, const char *section, const char *key, char *buffer1, size_t size1,
                             char *buffer2, size_t size2);

// Updates
IniSection *iniAddSection(int32_t handle, const char *name);
void        iniFreeSection(int32_t handle, const char *name);
void        iniPutRaw(int32_t handle, const char *section, const char *key, const char *text);
void        iniPutString(int32_t handle, const char *section, const char *key, const char *text);
void        iniPutStringPair(int32_t handle, const char *section, const char *key, const char *text1,
                             const char *text2);
void        iniPutNumber(int32_t handle, const char *section, const char *key, int32_t value, int32_t hexadecimal);
void        iniPutBoolean(int32_t handle, const char *section, const char *key, int32_t value);
void        iniPutDouble(int32_t handle, const char *section, const char *key, double value);
