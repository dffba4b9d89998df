#pragma once
// The request of stored groups of a card file (SD_GET_FILE_DATA) as it goes on the wire, to read
// back what an append or a download asked for.

#include <cstdint>

struct [[gnu::packed]] TSDFileReadRequest {
    char FileName[15];
    int32_t BeginPointer;  // byte offset in the card file
    uint32_t ReadBytes;
};
static_assert(sizeof(TSDFileReadRequest) == 23);
