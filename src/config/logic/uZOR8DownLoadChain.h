#pragma once
// The exchanges of the stored-files dialog, without widgets: the file list (answered in parts,
// checked against the counts they carry) and the download of the chosen files (head, then the
// data in requests of at most 512 bytes, each answer matched by file name and offset). Each runs
// on TRequestChain: one request in flight, a time-out with bounded resends, a clear end on
// refusal, silence or cancel. Deletion and format, which change the card: uZOR8DownLoadChainCard.
//
// The replies carry no checksum: a byte damaged on the line is caught only by what the reply can
// be. A name in the list must be one the meter makes; a head must fit its list entry and itself;
// each group must have its length, the sample index of its place (the head's first plus its place)
// and a time no earlier than the group before it; a reply must hold the bytes asked for. A head or
// a data reply that fails is read again (a read names its file and offset, so it may go again),
// up to the resends allowed; the same bytes twice are the card's own. A file whose groups still
// fail ends cut short at the first that does, never whole. A damaged value inside a group fits
// every check and cannot be seen.

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "uCsvDef.h"
#include "uMeterControl.h"
#include "uRequestChain.h"
#include "uSDFileData.h"

// How the download of one file ended.
enum class TSDFileEnd : uint8_t {
    Whole,        // every group its size and its head count
    CutShort,     // stopped before its end (cancel, silence, refusal, a group unreadable): the
                  // card still holds the file whole, it can be downloaded again
    ShortOnCard,  // the card holds fewer groups than its head or its size counts: what came is
                  // all there is
};

// What the meter's card holds of a file, as far as the program knows.
enum class TSDCardCopy : uint8_t {
    Whole,     // the card holds it (as it was)
    Gone,      // deleted, or the card formatted: a copy here is all there is of it
    NotKnown,  // a deletion or a format was asked for and its outcome is not known (yet)
};

// A file whose copy on this PC is incomplete while the meter's card holds it whole.
struct TSDPartialCopy {
    QString FileName;
    int32_t Groups = 0;
    int32_t Total = 0;  // 0: not known
};
// The question asked before the card's copies of APartial go: by a deletion, or (AFormat) by
// formatting the card. In the interface's language.
QString fSDPartialCopiesQuestion(const std::vector<TSDPartialCopy>& APartial, bool AFormat);

// A card reply's block as the record T: zeros where the reply is short, never more than T holds.
template <class T>
T fReplyRecord(const TCmdHandleData& AData) {
    T r;
    AData.fCopyTo(r);
    return r;
}

// The card chains give their closing lines in the interface's language.
class TSDCardChain : public TRequestChain {
    Q_OBJECT
public:
    using TRequestChain::TRequestChain;

protected:
    QString fEndText(TChainEnd AEnd, const TChainRequest& ARequest, int ASent) const override;
};

// The card's file list. Its pieces are checked against the counts they carry; a reading with a
// gap is read again (as often as a request is resent), a reading whose pieces contradict each
// other is read again from the start, and a list that never came whole ends the chain as failed,
// with what came listed and a line that says it is incomplete.
class TSDListChain : public TSDCardChain {
    Q_OBJECT
public:
    using TSDCardChain::TSDCardChain;

    void Start();
    // Every listed run file so far, in the card's order: each part is placed by its first index,
    // and a file already listed (a part received twice) is not listed again.
    const std::vector<TFileListData>& Files() const { return FFiles; }
    // The list came whole: every entry its pieces count, none contradicting another.
    bool fWhole() const { return FGather.fWhole(); }
    // The meter's pieces carried counts to check the list by.
    bool fChecked() const { return FGather.fHasCounts(); }
    // Entries (run files or not) the list holds by its counts; -1 before a piece came.
    int Entries() const { return FGather.Total(); }
    // What the list shown lacks, in the interface's language: empty for a whole list.
    QString fIncompleteText() const;

    // Each new file as its part arrives, with the row it takes in Files().
    std::function<void(const TFileListData&, int ARow)> FOnFile;
    // The files listed so far are forgotten: the list is read again from the start.
    std::function<void()> FOnCleared;

protected:
    void OnAnswer(const TCmdHandleData& AData) override;

private:
    void pAsk();
    void pPlace(const TFileListData& AFile);

    std::vector<TFileListData> FFiles;
    TSDListGather FGather;
    int FReadings = 0;
};

class TSDDownloadChain : public TSDCardChain {
    Q_OBJECT
public:
    using TSDCardChain::TSDCardChain;

    // Where downloaded files go (the data map of the meter's page).
    struct TTarget {
        // The map already holds a file of that name: it is not downloaded again.
        std::function<bool(const QString& AName)> HasFile;
        // A new file, from its head: no rows yet.
        std::function<void(const QString& AName, const TZOR8CSVFileHead& AHead)> AddFile;
        // Rows of that file, in order.
        std::function<void(const QString& AName, std::vector<TZOR8csvRunData>&& ARows)> AddRows;
        // The download of a file ended, with AGroups of ATotal groups.
        std::function<void(const QString& AName, TSDFileEnd AEnd, int32_t AGroups, int32_t ATotal)>
            FileEnded;
        // The files of the map whose copy here is incomplete while the card holds them whole.
        std::function<std::vector<TSDPartialCopy>()> PartialCopies;
        // What the card holds of AName now: gone (deleted, or the card formatted), the rows
        // here are all that is left of it; not known, they are kept as if; whole after all.
        std::function<void(const QString& AName, TSDCardCopy ACopy)> CardCopy;
    };
    TTarget FTarget;

    // The meter whose files are read: its sensor type table decides the units of the rows.
    void SetMeterControl(const TMeterControl& AMeter) { FMeter = AMeter; }

    // Downloads AFiles (the chosen ones, in list order). False when nothing is left to do.
    bool Start(std::vector<TFileListData> AFiles);

    // Progress: the file in work (from 0) of how many, and its groups so far of all.
    int FileIndex() const { return FIndex; }
    int FileTotal() const { return int(FFiles.size()); }
    const TFileListData* CurrentFile() const;
    int FilesDone() const { return FDone; }
    int FilesIncomplete() const { return FIncomplete; }

protected:
    void OnAnswer(const TCmdHandleData& AData) override;
    void OnEnded(TChainState AState) override;

private:
    bool pNextFile();
    void pAskHead();
    void pAskData();
    void pHandleHead(const TCmdHandleData& AData);
    void pHandleData(const TCmdHandleData& AData);
    // A reply that failed its check goes again, unless it came twice the same (the card holds it)
    // or the re-reads allowed are spent: false then. AStepBack: the read starts one group earlier,
    // so that the group before the reply is read again too.
    bool pReadAgain(const TCmdHandleData& AData, const QString& AWhy, bool AStepBack = false);
    void pPassed();  // a reply passed: the next fault has its re-reads again
    // The current file read as far as its size goes: whole, or short on the card when its head
    // counts more groups.
    void pEndRead();
    void pEndFile(TSDFileEnd AEnd);

    TMeterControl FMeter;
    std::vector<TFileListData> FFiles;
    int FIndex = -1;
    bool FFileOpen = false;  // the current file's head is in the map
    TSDReadPlan FPlan;
    TZOR8CSVFileHead FHead;       // of the current file: units of its rows
    int32_t FHeadGroups = 0;      // groups the current file's head counts
    uint32_t FHeadBegin = 0;      // and the sample index of its first group
    std::vector<int64_t> FTimes;  // the time of each group of the current file taken so far
    int FRereads = 0;             // of the reply in work
    QByteArray FFailedReply;      // its last reading that failed
    int FDone = 0;
    int FIncomplete = 0;
};
