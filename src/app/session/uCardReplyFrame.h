#pragma once
// A decoded reply of the meter offered to a request chain as the frame it came in (its payload is
// the record), and the card offset a data reply (0x73) answers: for the session's exchanges that
// are handed decoded replies.

#include <cstddef>
#include <cstring>
#include <memory>

#include "uCommHandle.h"
#include "uProtocolDef.h"
#include "uSDFileDef.h"

template <class T>
std::unique_ptr<TCmdHandleData> fReplyFrameOf(uint8_t ACmd, uint8_t AAddID, const T& ARecord) {
    static_assert(sizeof(T) <= CMD_HANDLE_VALUE_SIZE);
    auto frame = std::make_unique<TCmdHandleData>();
    std::memset(static_cast<void*>(frame.get()), 0, sizeof(TCmdHandleData));
    frame->CmdChar = ACmd;
    frame->AddDataID = AAddID;
    frame->DataType = PACKET_REPLY;
    frame->ParamNum = static_cast<int32_t>(sizeof(T));
    std::memcpy(frame->ArrayCharValue, &ARecord, sizeof(T));
    return frame;
}

// The offset a card data reply answers, from the first bytes of its frame.
inline int32_t fCardReplyPointer(const TCmdHandleData& AData) {
    int32_t begin = 0;
    if (AData.fBlockLength() >= offsetof(TSDFileRealDataResult, ReadBytes))
        std::memcpy(&begin, AData.ArrayCharValue + offsetof(TSDFileRealDataResult, BeginPointer),
                    sizeof(begin));
    return begin;
}
