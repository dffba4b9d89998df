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

class TSDListChain : public TRequestChain {
    Q_OBJECT
public:
    using TRequestChain::TRequestChain;

    void Start();
    // Every listed run file so far, in the order of arrival.
    const std::vector<TFileListData>& Files() const { return FFiles; }

    // Each file as its part arrives.
    std::function<void(const TFileListData&)> FOnFile;

protected:
    void OnAnswer(const TCmdHandleData& AData) override;

private:
    std::vector<TFileListData> FFiles;
};

class TSDDownloadChain : public TRequestChain {
    Q_OBJECT
public:
    using TRequestChain::TRequestChain;

    // Where downloaded files go (the data map of the meter's page).
    struct TTarget {
        // The map already holds a file of that name: it is not downloaded again.
        std::function<bool(const QString& AName)> HasFile;
        // A new file, from its head: no rows yet.
        std::function<void(const QString& AName, const TZOR8CSVFileHead& AHead)> AddFile;
        // Rows of that file, in order.
        std::function<void(const QString& AName, std::vector<TZOR8csvRunData>&& ARows)> AddRows;
        // The download of a file ended: whole (AComplete) or with only AGroups of ATotal groups.
        std::function<void(const QString& AName, bool AComplete, int32_t AGroups, int32_t ATotal)>
            FileEnded;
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
    void pEndFile(bool AComplete);

    TMeterControl FMeter;
    std::vector<TFileListData> FFiles;
    int FIndex = -1;
    bool FFileOpen = false;  // the current file's head is in the map
    TSDReadPlan FPlan;
    TZOR8CSVFileHead FHead;  // of the current file: units of its rows
    int FDone = 0;
    int FIncomplete = 0;
};

class TSDDeleteChain : public TRequestChain {
    Q_OBJECT
public:
    using TRequestChain::TRequestChain;

    // Deletes AFiles in the order given (the dialog gives them from the bottom of its list up).
    bool Start(std::vector<TFileListData> AFiles);
    // Names whose deletion the meter acknowledged.
    const QStringList& Deleted() const { return FDeleted; }

protected:
    void OnAnswer(const TCmdHandleData& AData) override;

private:
    void pAskDelete();

    std::vector<TFileListData> FFiles;
    size_t FIndex = 0;
    QStringList FDeleted;
};
