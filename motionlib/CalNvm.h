#ifndef MOTIONLIB_CALNVM_H
#define MOTIONLIB_CALNVM_H

// Calibration store: a 38-byte image of the stored calibrations, each element
// followed by its CRC-32/MPEG-2, mirrored to the store file through the
// host's file backend (LibBackend.h). Shared by both library halves:
// whichever opens first opens it, either close closes it.
//
// Layout (little-endian): element 0 AccelOffsetRecord (offset 0, 6 bytes),
// element 1 its CRC (6, 4), element 2 MagCalData (10, 24), element 3 its CRC
// (34, 4).

#include <stdint.h>

#define CAL_NVM_IMAGE_SIZE 38

enum CalNvmElement {
  kNvmAccelOffsets = 0,
  kNvmAccelCrc = 1,
  kNvmMagCal = 2,
  kNvmMagCrc = 3,
};

// 6 if open. 1 if the file cannot be opened (store stays closed). A short
// read rewrites the (zero-padded) image and returns that write's result.
int CalNvm_Open();
// 7 if not open; 1 if the file close failed; else 0.
int CalNvm_Close();
// 1 on size mismatch or bad element; 7 if not open; 1 on seek/write error;
// 5 invalid descriptor; else 0. The image keeps the new content either way.
// Writes and invalidations that change no byte of an image the file already
// holds touch nothing and return 0.
int CalNvm_WriteElement(int element, const void* data, int size);
// 1 on size mismatch; 7 if not open; 10 on CRC mismatch (out untouched).
int CalNvm_ReadElement(int element, void* out, int size);
// Overwrites the element's CRC with 0xFF bytes and rewrites the file.
int CalNvm_InvalidateElement(int element);
bool CalNvm_IsOpen();

// CRC-32/MPEG-2 (poly 0x04C11DB7, MSB first, init 0xFFFFFFFF, no final XOR).
uint32_t CalNvm_Crc32(const void* data, int length);

#endif  // MOTIONLIB_CALNVM_H
