// inputrecord.h: a buffered file of raw input bytes behind a 6-byte header ("VORM" and a
// 16-bit value of the caller's): opening a missing file starts a recording, an existing one
// plays back. Closing puts back a map snapshot (0 after a recording, 1 after playback).
#pragma once
#include <cstdint>
#include <cstdio>

constexpr int32_t kInputRecordBufferSize = 16384;
enum : int16_t { kInputRecordClosed = 0, kInputRecordRecording = 1, kInputRecordPlaying = 2, kInputRecordEnded = 3 };

extern FILE   *inputRecordFile;
extern uint8_t InputRecordHeader[6];
extern uint8_t InputRecordBuffer[kInputRecordBufferSize];
extern int32_t nInputRecordPos;   // position in the buffer
extern int32_t nInputRecordEnd;   // -1 after a full refill, else the bytes the last refill gave
extern int16_t nInputRecordState;

// 1 opened (value read from the header, or written into a new one), else 0.
int32_t OpenInputRecording(const char *path, int16_t *value);
void    WriteInputRecordByte(uint8_t b);
// The next byte; a byte at or past the end of the data reads as 0.
uint8_t ReadInputRecordByte(void);
// Reads (playing) or writes (recording) n bytes: 0 once the data has run out, else 1.
int32_t TransferInputRecord(uint8_t *buffer, int32_t n);
// 0 when the last bytes of a recording could not be written, else 1.
int32_t CloseInputRecording(void);
