// image.h: true-colour pictures for the definition files' tile imports. A picture file is read
// whole into one shared buffer, recognised from its first bytes, measured, and decoded (PNG,
// JPEG, GIF, BMP, PCX, TGA) into a caller's array of 0xAARRGGBB pixels.
#pragma once
#include <cstdint>

// The largest picture the decode buffer is made for: each side, and all pixels together.
enum : int32_t { IMAGE_MAXSIDE = 32767, IMAGE_MAXPIXELS = 1 << 26 };

// The whole file being decoded, followed by one zero byte; kept between loads and released at
// engine shutdown (which sets the size back to 0).
extern uint8_t *imageFileBuffer;
extern int32_t  imageFileBufferSize;

// Opens the name through the game filesystem (mode 0), reads it whole into imageFileBuffer and
// returns the number of bytes read; 0 when the file cannot be opened.
int32_t imageLoadWholeFile(const char *name);
// Reads an open file whole into imageFileBuffer; returns the bytes really read.
int32_t imageReadWholeFile(int32_t handle);
void    imageFreeFileBuffer(void);

// Decodes the first size bytes of imageFileBuffer into a new array of width * height pixels
// (the caller frees it). Pixels null when the picture is not recognised, is refused, is larger
// than the limits above, or no memory is left; width and height are what the header gave.
// A picture whose data ends before its pixels is refused, before anything is allocated when
// the data is too short for the size its header claims. A picture of a kind the decoders do not
// read (see imageRefusal) is refused for that, before its size is judged.
void imageDecodeToBuffer(int32_t size, uint32_t **pixels, int32_t *width, int32_t *height);
// Why the last imageDecodeToBuffer refused a picture it recognised ("its data ends before its
// pixels", or a kind the decoders do not read, such as a run-length BMP), for the caller to
// report with the file's name; null when it gave pixels or did not recognise the data.
const char *imageRefusal(void);
// imageLoadWholeFile, then imageDecodeToBuffer.
void imageLoadFile(const char *name, uint32_t **pixels, int32_t *width, int32_t *height);

// The picture's size from its header; the outputs are left untouched when the format is not
// recognised or the file is too short for its fields (callers preset them to 0).
void imageGetDimensions(const uint8_t *buffer, int32_t size, int32_t *width, int32_t *height);
// Sets both to 0, then measures when the data is longer than 15 bytes.
void imageProbeDimensions(const uint8_t *buffer, int32_t size, int32_t *width, int32_t *height);
bool imageIsTga(const uint8_t *buffer, int32_t size);

// Decodes into a destination of width x height pixels, rows pitch bytes apart; only pixels
// inside it are written. 0; -1 for an unrecognised format or a refused header; IMAGE_CUT when
// the data ends (or breaks off) before the pixels: what arrived is written, nothing is read or
// decoded past the end.
enum : int32_t { IMAGE_CUT = -2 };
int32_t imageDecode(const uint8_t *buffer, int32_t size, uint32_t *destination, int32_t pitch, int32_t width,
                    int32_t height);

// The decoders behind imageDecode, each given data of its own format.
int32_t imageDecodePng(const uint8_t *buffer, int32_t size, uint32_t *destination, int32_t pitch, int32_t width,
                       int32_t height);
int32_t imageDecodeJpeg(const uint8_t *buffer, int32_t size, uint32_t *destination, int32_t pitch,
                        int32_t width, int32_t height);
int32_t imageDecodeGif(const uint8_t *buffer, int32_t size, uint32_t *destination, int32_t pitch, int32_t width,
                       int32_t height);
int32_t imageDecodeBmp(const uint8_t *buffer, int32_t size, uint32_t *destination, int32_t pitch, int32_t width,
                       int32_t height);
int32_t imageDecodePcx(const uint8_t *buffer, int32_t size, uint32_t *destination, int32_t pitch, int32_t width,
                       int32_t height);
int32_t imageDecodeTga(const uint8_t *buffer, int32_t size, uint32_t *destination, int32_t pitch, int32_t width,
                       int32_t height);
