#pragma once
// The rows of the reply dispatcher, for the tables of uMainBaseBLLDispatch.cpp (read replies) and
// uMainBaseBLLAck.cpp (commands accepted, carried out and refused, pushes, pieces of the stored
// file list). A row names a frame by its packet type and command and says what the dispatcher
// does with it: its log line, and its work, which copies what the frame carries into its
// record, checks it and hands it on (a block to the meter's session, or to the store while the
// meter has none). The works are TReplyRows's, which may reach into the business logic.

#include <QString>
#include <cstddef>
#include <cstdint>

#include "uMainBaseBLL.h"
#include "uMainBaseBLLDispatchUtil.h"

namespace blldispatch {

// How a row's line is made from its text.
enum class TLineOf : uint8_t {
    None,  // no line
    Text,  // the text as it stands
    Rece,  // "收到CommID[" + CommID + text
    Read,  // "读取CommID[" + CommID + text
    Set,   // "设置CommID[" + CommID + text
    Push,  // "主动上传CommID[" + CommID + text
};
// The place tag of a row's line.
enum class TTagOf : uint8_t { Full, Brackets, Short };

struct TReplyRow;
// What a row does besides its line; true when the reply takes the read chain's next step.
using TRowWork = bool (*)(TMainBaseBLL& ABLL, const QString& ACommID, const TCmdHandleData& AData,
                          const TReplyRow& ARow);

struct TReplyRow {
    uint8_t Cmd;
    TColor Color = 0;
    TTagOf Tag = TTagOf::Full;
    TLineOf Line = TLineOf::None;
    const char* Text = nullptr;
    TRowWork Work = nullptr;
    // The start of the line of a work that failed; nullptr: the work runs unguarded.
    const char* Guard = nullptr;
    // A read reply of the initial read chain: it takes the next step when its work says so.
    bool Chain = false;
};

// The rows of one packet type, and the row of every command that has none of its own (nullptr:
// such a command is ignored).
struct TPacketTable {
    uint8_t Type;
    const TReplyRow* Rows;
    size_t Count;
    const TReplyRow* Other;
};

// The tables of the dispatcher's files.
extern const TPacketTable kReadReplies;
extern const TPacketTable kAcceptedCmds;
extern const TPacketTable kExecutedCmds;
extern const TPacketTable kRefusedCmds;
extern const TPacketTable kPushedData;
extern const TPacketTable kFileListPieces;

inline const QString& fTagOf(TTagOf ATag) {
    switch (ATag) {
        case TTagOf::Brackets:
            return kTagBrackets();
        case TTagOf::Short:
            return kTagShort();
        case TTagOf::Full:
            break;
    }
    return kTag();
}

}  // namespace blldispatch

// The works of the rows: templates over a row's record, and the few that do more.
struct TReplyRows {
    using TRow = blldispatch::TReplyRow;

    // Finds the row of the frame and runs it: its line, its work, the chain's step.
    static void Dispatch(TMainBaseBLL& ABLL, const QString& ACommID, const TCmdHandleData& AData);

    // A block: the payload in a zeroed record, checked (ACheck), handed over (pHandBlock) inside
    // the row's guard. It goes on in the read chain.
    template <class T, void (TMainBaseBLL::*ACheck)(const QString&, T&) = nullptr>
    static bool Block(TMainBaseBLL& ABLL, const QString& ACommID, const TCmdHandleData& AData,
                      const TRow& ARow) {
        T record = blldispatch::fRecord<T>(AData);
        Guarded(ABLL, ARow, [&] {
            if constexpr (ACheck != nullptr) (ABLL.*ACheck)(ACommID, record);
            ABLL.pHandBlock(ACommID, record);
            if constexpr (blldispatch::kMarksShort<T>)
                ABLL.pHandBlockLength(ACommID, blldispatch::fBlockLength(AData, record));
        });
        return true;
    }
    // A whole block handed over (the rows' tables of sensor tables).
    template <class T>
    static void Hand(TMainBaseBLL& ABLL, const QString& ACommID, const T& ARecord) {
        ABLL.pHandBlock(ACommID, ARecord);
    }
    // A record the meter's record does not keep: to the meter's session only, checked (ACheck).
    // ALimit: a payload longer than the record is not used at all.
    template <class T, bool ALimit = false,
              void (TMainBaseBLL::*ACheck)(const QString&, T&) = nullptr>
    static bool Tell(TMainBaseBLL& ABLL, const QString& ACommID, const TCmdHandleData& AData,
                     const TRow& ARow) {
        if (ALimit && !blldispatch::fFitsRecord<T>(AData)) return false;
        T record = blldispatch::fRecord<T>(AData);
        Guarded(ABLL, ARow, [&] {
            if constexpr (ACheck != nullptr) (ABLL.*ACheck)(ACommID, record);
            ABLL.pTellMeter(ACommID, record);
        });
        return false;
    }

    // ---- Works of their own (the files of the tables) ----
    static bool Prototype(TMainBaseBLL&, const QString&, const TCmdHandleData&, const TRow&);
    static bool Alive(TMainBaseBLL&, const QString&, const TCmdHandleData&, const TRow&);
    static bool StateRead(TMainBaseBLL&, const QString&, const TCmdHandleData&, const TRow&);
    static bool SpaceText(TMainBaseBLL&, const QString&, const TCmdHandleData&, const TRow&);
    static bool Calibration(TMainBaseBLL&, const QString&, const TCmdHandleData&, const TRow&);
    static bool SDBase(TMainBaseBLL&, const QString&, const TCmdHandleData&, const TRow&);
    static bool FactoryData(TMainBaseBLL&, const QString&, const TCmdHandleData&, const TRow&);
    static bool OnceSample(TMainBaseBLL&, const QString&, const TCmdHandleData&, const TRow&);
    static bool SensorTable(TMainBaseBLL&, const QString&, const TCmdHandleData&, const TRow&);
    static bool SensorTypes(TMainBaseBLL&, const QString&, const TCmdHandleData&, const TRow&);
    static bool OnlineMode(TMainBaseBLL&, const QString&, const TCmdHandleData&, const TRow&);
    static bool Password(TMainBaseBLL&, const QString&, const TCmdHandleData&, const TRow&);
    static bool AppState(TMainBaseBLL&, const QString&, const TCmdHandleData&, const TRow&);
    static bool RunData(TMainBaseBLL&, const QString&, const TCmdHandleData&, const TRow&);
    static bool LiveSwitch(TMainBaseBLL&, const QString&, const TCmdHandleData&, const TRow&);
    static bool VEXState(TMainBaseBLL&, const QString&, const TCmdHandleData&, const TRow&);
    static bool CompanyName(TMainBaseBLL&, const QString&, const TCmdHandleData&, const TRow&);
    static bool ManageID(TMainBaseBLL&, const QString&, const TCmdHandleData&, const TRow&);
    static bool CalibrationLoaded(TMainBaseBLL&, const QString&, const TCmdHandleData&,
                                  const TRow&);
    static bool SDOperation(TMainBaseBLL&, const QString&, const TCmdHandleData&, const TRow&);
    static bool Start(TMainBaseBLL&, const QString&, const TCmdHandleData&, const TRow&);
    static bool Stop(TMainBaseBLL&, const QString&, const TCmdHandleData&, const TRow&);
    static bool RelationID(TMainBaseBLL&, const QString&, const TCmdHandleData&, const TRow&);
    static bool SampleRate(TMainBaseBLL&, const QString&, const TCmdHandleData&, const TRow&);
    static bool Refused(TMainBaseBLL&, const QString&, const TCmdHandleData&, const TRow&);
    static bool Sample(TMainBaseBLL&, const QString&, const TCmdHandleData&, const TRow&);
    static bool AlivePush(TMainBaseBLL&, const QString&, const TCmdHandleData&, const TRow&);
    static bool ShowMessage(TMainBaseBLL&, const QString&, const TCmdHandleData&, const TRow&);
    static bool StatePush(TMainBaseBLL&, const QString&, const TCmdHandleData&, const TRow&);
    static bool OlderValues(TMainBaseBLL&, const QString&, const TCmdHandleData&, const TRow&);
    // A command without a row of its own: the row's text, the command's name and "].".
    static bool Unknown(TMainBaseBLL&, const QString&, const TCmdHandleData&, const TRow&);

    // The line of a work: in the row's colour and tag, made as the row's line is.
    static void Line(TMainBaseBLL& ABLL, const TRow& ARow, const QString& AText) {
        ABLL.pShowDebugMsg(ARow.Color, blldispatch::fTagOf(ARow.Tag), AText);
    }
    template <class TWork>
    static void Guarded(TMainBaseBLL& ABLL, const TRow& ARow, TWork&& AWork) {
        if (ARow.Guard)
            blldispatch::pGuard(ABLL, QString::fromUtf8(ARow.Guard), AWork);
        else
            AWork();
    }
};
