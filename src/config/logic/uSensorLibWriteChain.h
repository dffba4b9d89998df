#pragma once
// Writing a meter's sensor tables, without widgets: the model library (0xA8), the calculation
// parameter sets (0xAA, continued in parts when the meter takes only some of them) and the sensor
// templets (0xA7), in this order, each only when asked for. One set is in flight at a time and
// the next is sent only after the meter has acknowledged the previous one; a refusal, silence or
// an acknowledgement that cannot be one ends the chain with a clear line, and the report says
// which tables the meter took and which were not sent. A table whose outcome is not known (no
// answer to any sending, a refusal that may be another sending's, an answer that cannot be taken,
// parameter sets taken in part and the rest not) is read back from the meter: the table told as
// accepted is then the one the meter holds, and the report says what that is.

#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "uAcceptedBlocks.h"
#include "uBlockReadBack.h"
#include "uSensorLibDef.h"
#include "uSetupWriteReport.h"

// A parameter-set write as the meter takes it; both write chains use it. The whole table goes
// first (AddDataID 0); its acknowledgement names set 0 as the first taken. While an acknowledgement
// names fewer sets than the table holds, a continuation follows from the first set not taken
// (AddDataID := its index; all the rest when they fit in 512 bytes, else 10 sets). A continuation's
// acknowledgement names its own first set (any other is a late answer to an earlier one and is not
// taken for it), and it must move the index on: one that does not ends the write instead of asking
// again without end.
class TCalParamWrite {
public:
    struct TNext {
        enum TKind { Done, Piece, Failed } Kind = Done;
        TChainRequest Request;  // Piece: the continuation to send
        QString Why;            // Failed: the line that says why
    };

    // The whole table, as the first write.
    TChainRequest fBegin(const TSensorCalParamSum& ASets);
    // What follows the acknowledgement AAck of the request last made.
    TNext fOnAck(const TCmdHandleData& AAck);
    // The purple line of an acknowledgement: the index and count it names.
    static QString fAckLine(const TCmdHandleData& AAck);

    const TSensorCalParamSum& Sets() const { return FSets; }
    size_t Total() const { return ClampedParamNumber(FSets); }
    // Sets the meter has taken so far.
    size_t Taken() const { return FTaken; }
    // "10 of 20 sets taken", in the program's language.
    QString fTakenText() const;

private:
    TSensorCalParamSum FSets{};
    int FPieceFrom = -1;  // first set of the continuation in flight; -1 for the whole table
    size_t FTaken = 0;
};

class TSensorLibWriteChain : public TReadBackChain {
    Q_OBJECT
public:
    using TReadBackChain::TReadBackChain;

    // What to write; an empty table is not written.
    struct TPlan {
        std::optional<TSensorModelLibSumData> Lib;
        std::optional<TSensorCalParamSum> CalParams;
        std::optional<TZOR8ArraySensorTempletSumData> Templets;
        bool fIsEmpty() const { return !Lib && !CalParams && !Templets; }
    };

    // Starts the writes of APlan; false when there is nothing to write or the first set could not
    // be sent. AHeld: the tables the meter holds before, where the caller knows them, so that a
    // table read back can be told as it was before the write.
    bool Start(const TPlan& APlan, const TPlan& AHeld = {});
    // The tables the meter sent short when they were read (the record's marks): a write of one
    // of them does not start, as it would send bytes the meter never sent.
    void SetShortBlocks(const std::map<uint8_t, uint32_t>& AShort) { FShortBlocks = AShort; }

    // Where each table the meter accepted is told (the meters' sessions; nobody while unset): once
    // it has acknowledged it, or once it was read back after a write whose outcome is not known.
    void SetAcceptedBlocks(IAcceptedBlocks* ASink) { FAcceptedTo = ASink; }
    // The same tables, after they were told, for what the page does besides. The library: the one
    // sent, and the one the meter now holds (the acknowledgement's own image when it carries a
    // whole library, else the one sent); raised also when the meter holds another library than the
    // one sent, which ends the chain as not taken. The parameter sets and templets: as written, or
    // as read back.
    std::function<void(const TSensorModelLibSumData& ASent, const TSensorModelLibSumData& AHeld)>
        FOnLibWritten;
    std::function<void(const TSensorCalParamSum&)> FOnCalParamsWritten;
    std::function<void(const TZOR8ArraySensorTempletSumData&)> FOnTempletsWritten;

    // A library acknowledgement carries the library when its length is 10 + 35 x its count.
    static bool fLibFromAck(const TCmdHandleData& AData, TSensorModelLibSumData& ALib);
    // The library the meter holds after the acknowledgement AData of ASent: the one it carries,
    // else ASent. AProblem: a line on an acknowledgement that carries bytes but no library.
    static TSensorModelLibSumData fLibHeld(const TCmdHandleData& AData,
                                           const TSensorModelLibSumData& ASent, QString& AProblem);

protected:
    void OnAnswer(const TCmdHandleData& AData) override;
    QString fCalDetail() const override;
    TReadBackSides fReadBackSides(uint8_t ACmd, const TMeterControl& ARead) const override;
    void OnReadBack(uint8_t ACmd, const TMeterControl& ARead) override;

private:
    void pNext();
    bool pSendStep(TChainRequest ARequest, const char* AWhat);
    std::map<uint8_t, uint32_t> FShortBlocks;
    void pOnLibAck(const TCmdHandleData& AData);
    void pOnCalParamAck(const TCmdHandleData& AData);
    void pOnTempletAck(const TCmdHandleData& AData);

    // Tells the table AData of the set ACmd (the record keeps it at AField) as accepted.
    template <class T>
    void pTellTaken(uint8_t ACmd, T TMeterMirror::*AField, const T& AData) {
        const auto taken = std::make_unique<TMeterMirror>();
        (*taken).*AField = AData;
        pTellAccepted(FAcceptedTo, CommID(), ACmd, *taken);
    }

    IAcceptedBlocks* FAcceptedTo = nullptr;
    TPlan FPlan;
    TPlan FSent;  // the tables of this write, kept for the read-back
    TPlan FHeld;  // what the meter held before, where known
    TCalParamWrite FCalParams;
};
