#pragma once
// The exchanges of the stored-files dialog, without widgets: the file list (asked once, answered
// in parts), the download of the chosen files (head, then the data in requests of at most 512
// bytes, each answer matched by file name and offset), and the deletion of the chosen files (each
// acknowledgement matched by file name). Each runs on TRequestChain: one request in flight, a
// time-out with bounded resends, a clear end on refusal, silence or cancel.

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

// A file whose copy on this PC is incomplete while the meter's card holds it whole.
struct TSDPartialCopy {
    QString FileName;
    int32_t Groups = 0;
    int32_t Total = 0;  // 0: not known
};
// The question asked before the card's copies of APartial go: by a deletion, or (AFormat) by
// formatting the card. In the interface's language.
QString fSDPartialCopiesQuestion(const std::vector<TSDPartialCopy>& APartial, bool AFormat);

// The card chains give their closing lines in the interface's language.
class TSDCardChain : public TRequestChain {
    Q_OBJECT
public:
    using TRequestChain::TRequestChain;

protected:
    QString fEndText(TChainEnd AEnd, const TChainRequest& ARequest, int ASent) const override;
};

class TSDListChain : public TSDCardChain {
    Q_OBJECT
public:
    using TSDCardChain::TSDCardChain;

    void Start();
    // Every listed run file so far, in the card's order: each part is placed by its first index,
    // and a file already listed (a part received twice) is not listed again.
    const std::vector<TFileListData>& Files() const { return FFiles; }

    // Each new file as its part arrives, with the row it takes in Files().
    std::function<void(const TFileListData&, int ARow)> FOnFile;

protected:
    void OnAnswer(const TCmdHandleData& AData) override;

private:
    void pPlace(const TFileListData& AFile);

    std::vector<TFileListData> FFiles;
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
        // The card's copy of AName is gone (deleted, or the card formatted): the rows here are
        // all that is left of it.
        std::function<void(const QString& AName)> CardCopyGone;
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
    // The current file read as far as its size goes: whole, or short on the card when its head
    // counts more groups.
    void pEndRead();
    void pEndFile(TSDFileEnd AEnd);

    TMeterControl FMeter;
    std::vector<TFileListData> FFiles;
    int FIndex = -1;
    bool FFileOpen = false;  // the current file's head is in the map
    TSDReadPlan FPlan;
    TZOR8CSVFileHead FHead;   // of the current file: units of its rows
    int32_t FHeadGroups = 0;  // groups the current file's head counts
    int FDone = 0;
    int FIncomplete = 0;
};

class TSDDeleteChain : public TSDCardChain {
    Q_OBJECT
public:
    using TSDCardChain::TSDCardChain;

    // Deletes AFiles in the order given (the dialog gives them from the bottom of its list up).
    bool Start(std::vector<TFileListData> AFiles);
    // Names whose deletion the meter acknowledged.
    const QStringList& Deleted() const { return FDeleted; }
    // Each file as the meter acknowledges its deletion.
    std::function<void(const QString& AName)> FOnDeleted;

protected:
    void OnAnswer(const TCmdHandleData& AData) override;

private:
    void pAskDelete();

    std::vector<TFileListData> FFiles;
    size_t FIndex = 0;
    QStringList FDeleted;
};
