#pragma once
// What a write of several blocks did, told to the user in the program's language: the blocks
// the meter took, the one that stopped the write and why, and those never sent. A write that
// stops part-way leaves the meter half-written; the user must know which half.

#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

// Why a write stopped before its last block.
enum class TWriteStop {
    None,       // every block was taken
    Refused,    // the meter refused the block
    NoAnswer,   // the meter did not answer it
    BadAnswer,  // its answer could not be taken (too long, an index that cannot be)
    Closed,     // the dialog closed while the block waited for its answer
    MeterGone,  // the meter went away before it answered
    NotTaken,   // acknowledged, but what the meter says it holds is not what was sent
    // Whether the meter took the block is not known (no answer to any sending, a refusal that
    // may be another sending's, an answer that cannot be taken): it is read back.
    NotKnown,
};

// A block a write would carry that the meter sent shorter than it is when it was read: Sent of
// its bytes came, and the write would send the rest as the zeros the record holds.
struct TShortBlock {
    uint8_t Cmd = 0;  // the block as it is read (the state for the sampling interval)
    uint32_t Sent = 0;
};

struct TWriteReport {
    std::vector<uint8_t> Taken;  // commands the meter acknowledged, in order
    uint8_t Stopped = 0;         // the command that stopped the write; 0 when none did
    TWriteStop Why = TWriteStop::None;
    QString StoppedDetail;         // more about it ("10 of 20 sets taken"), in the language
    std::vector<uint8_t> NotSent;  // planned and never sent
    // Refused by the meter, the write going on without them (a block nothing later needs).
    std::vector<uint8_t> Refused;
    QStringList Notes;  // what the user must know besides (a text cut to its field)
    // Planned, and not written because the meter sent them short: the write did not start.
    std::vector<TShortBlock> Short;

    bool fIsComplete() const {
        return Why == TWriteStop::None && NotSent.empty() && Refused.empty() && Short.empty();
    }
    // Nothing was to be written: every block equal to what the meter holds.
    bool fIsEmpty() const { return fIsComplete() && Taken.empty(); }
};

// The blocks of a write in the order they are sent, and how far the write got.
class TWriteProgress {
public:
    void pBegin(std::vector<uint8_t> APlanned);
    // The block now due; 0 when every one was taken or the write stopped.
    uint8_t Current() const;
    // The block now due was acknowledged: the next one is due.
    void pTaken();
    // The meter refused the block now due and the write goes on: the next one is due.
    void pRefusedGoOn();
    // The block now due is no longer needed (nothing it would follow was taken): it is left out
    // of the write, as though it had never been planned.
    void pDrop();
    // The block now due was not sent: it and every later one are not sent.
    void pUnsent();
    // The write does not start: AShort of its blocks the meter sent short.
    void pNotWrittenShort(std::vector<TShortBlock> AShort);
    // The block now due stopped the write (it was sent): the later ones are not sent.
    void pStop(TWriteStop AWhy, const QString& ADetail = QString());
    // More about the block that stopped the write (what reading it back found).
    void pSetDetail(const QString& ADetail) { FDetail = ADetail; }
    bool IsStopped() const { return FStopped; }
    TWriteReport fReport() const;

private:
    std::vector<uint8_t> FPlanned;
    size_t FAt = 0;
    std::vector<uint8_t> FRefused;
    std::vector<TShortBlock> FShort;
    bool FStopped = false;
    bool FUnsent = false;
    TWriteStop FWhy = TWriteStop::None;
    QString FDetail;
};

// The block a set command writes, in the program's language ("the sensor templets").
QString fWriteBlockName(uint8_t ACmd);
// The report as one or more sentences in the program's language.
QString fWriteReportText(const TWriteReport& AReport);

// A block (ACmd, as it is read) the meter sent short, ASent bytes of it: what the pages show of
// the rest and that it is never written, in the program's language.
QString fShortBlockNote(uint8_t ACmd, uint32_t ASent);

// A text the user typed that is longer than its field of the meter.
enum class TCutField { OrgName, PrinterTitle };
// The note that tells it: AKept, what fits, was written (AWritten), or it is what the meter
// holds already and nothing was written.
QString fTextCutNote(TCutField AField, const QString& AKept, bool AWritten);
