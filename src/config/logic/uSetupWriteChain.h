#pragma once
// Writes a meter's configuration as a chain of set commands, one in flight at a time: each
// acknowledgement (0x12) decides the next command, a refusal or silence stops the chain with a
// line that names the step, and each acknowledged block is told as accepted (uAcceptedBlocks.h),
// so that the meter's record takes exactly what the meter has acknowledged. A set whose outcome
// is not known (no answer to any of its sendings, a refusal after it went again, an answer that
// cannot be taken) stops the write and is read back from the meter: the block told is then the
// one the meter holds, and the report says what that is.
//
// The chain works on its own copy of the record, taken when it starts: what the user edits while
// it runs goes into the next chain.

#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "uAcceptedBlocks.h"
#include "uBlockReadBack.h"
#include "uMeterControl.h"
#include "uSensorLibEdit.h"
#include "uSensorLibWriteChain.h"
#include "uSetupRules.h"
#include "uSetupWriteReport.h"

// What the whole-configuration chain writes besides the blocks that differ from the meter's.
struct TSetupConfigPlan {
    bool WriteOrgName = false;  // the name the user typed differs from the meter's: 0x4B first
    // The recording and trigger block goes at the end of the write (when it differs from the
    // meter's): its trigger row follows a change of channel 1 the write makes.
    bool ExtFuncFollows = false;
    // The library the templets are built from, when the meter has not acknowledged it: 0xA8
    // heads the write, so that no templet names a model the meter does not hold.
    std::optional<TSensorModelLibSumData> Lib;
};

class TSetupWriteChain : public TReadBackChain {
    Q_OBJECT
public:
    using TReadBackChain::TReadBackChain;

    // Where each block the meter accepted is told, synchronously on its acknowledgement (the
    // meters' sessions; nobody while unset).
    void SetAcceptedBlocks(IAcceptedBlocks* ASink) { FAcceptedTo = ASink; }
    // After the block ACmd was told: what the dialog does besides showing the meter's record.
    std::function<void(uint8_t ACmd)> FOnAccepted;

    // The blocks of AWrite go; a block whose bytes equal those AHeld (what the meter holds) has
    // is not sent, so that a write never rewrites what the user did not change, nor stops at a
    // block the meter would refuse as it stands. Model 30: [0xA8] [0x4B] [0x2D] [0xAB]
    // [0xAA ...] [0xA7] [0xA6], then [0xA2] (extended functions, APlan.ExtFuncFollows), which
    // ends the write, or 0x4E when a block of the configuration went. Other models: 0xA0 with
    // the four-channel configuration, then 0xA1, 0x4E, whatever they hold.
    // A refused sampling interval is told and the write goes on: nothing later depends on it.
    bool StartConfig(const TMeterControl& AHeld, const TMeterControl& AWrite,
                     const TSetupConfigPlan& APlan);
    // [0xA5, then 0x4E].
    bool StartDisplay(const TMeterControl& AHeld, const TMeterControl& AWrite);
    // [0xA2] alone.
    bool StartExtFunc(const TMeterControl& AHeld, const TMeterControl& AWrite);

    // The bytes of the block ACmd as a write of AMeter sends them (the library: ALib).
    static QByteArray fBlockPayload(uint8_t ACmd, const TMeterControl& AMeter,
                                    const TSensorModelLibSumData* ALib = nullptr);

    // The blocks the write was planned to send, in order.
    const std::vector<uint8_t>& Planned() const { return FPlanned; }

protected:
    void OnAnswer(const TCmdHandleData& AData) override;
    bool OnRefusedGoOn(const TCmdHandleData& AData) override;
    QString fCalDetail() const override;
    TReadBackSides fReadBackSides(uint8_t ACmd, const TMeterControl& ARead) const override;
    void OnReadBack(uint8_t ACmd, const TMeterControl& ARead) override;
    const TMeterControl& fReadBackOnto() const override { return FHeld; }
    void OnReadSending(TChainRequest& ARead) override;

private:
    bool pStartPlan(const TMeterControl& AMeter, std::vector<uint8_t> APlanned);
    // A planned block the meter sent short ends the write before anything is sent (true).
    bool fRefusedShort();
    void pNext();
    bool pSendRequest(TChainRequest ARequest);
    TChainRequest fRequest(uint8_t ACmd) const;
    // AReadBack: AFrom holds what the meter answered a read with, taken as it stands; otherwise a
    // table is recorded as it was sent.
    // Tells the block ACmd of AFrom as accepted.
    void pRaiseEvent(uint8_t ACmd, const TMeterControl& AFrom, bool AReadBack = false);
    void pOnCalParamAck(const TCmdHandleData& AData);
    void pOnLibAck(const TCmdHandleData& AData);
    bool fTooLong(const TCmdHandleData& AData, size_t ABound);
    bool fParamsDue(const TMeterControl& AHeld) const;

    IAcceptedBlocks* FAcceptedTo = nullptr;
    TMeterControl FMeter;
    TMeterControl FHeld;  // what the meter held before the write
    TMeterControl FReadBack;
    uint8_t FReadingBack = 0;  // the set whose block is read back
    bool FReadBackEnded = false;
    int FReadRefusals = 0;  // of the read-back in flight
    const TMeterControl* FAnnounced = &FMeter;
    TSetupConfigPlan FPlan;
    std::vector<uint8_t> FPlanned;
    TCalParamWrite FCalParams;
    int FStep = 0;
};
