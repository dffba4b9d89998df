#pragma once
// The exchanges that change the meter's card: the deletion of chosen files (each acknowledgement
// matched by file name) and the format of the card; and what the card holds afterwards.
//
// An acknowledgement proves the change. Its absence proves nothing: a refusal may answer a repeat
// of a request the meter carried out (its first acknowledgement lost or late: the meter then
// refuses a name it no longer has), and a silence may hide a request carried out with its answer
// lost. So where the acknowledgement does not come, the card's list is read: a file the whole
// list no longer holds is gone, one it holds was not deleted; a list that cannot be read whole
// leaves the outcome not known, and the rows this PC holds of such a file are kept.

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <utility>
#include <vector>

#include "uZOR8DownLoadChain.h"

class TSDDeleteChain : public TSDCardChain {
    Q_OBJECT
public:
    using TSDCardChain::TSDCardChain;

    // Deletes AFiles in the order given (the dialog gives them from the bottom of its list up).
    bool Start(std::vector<TFileListData> AFiles);
    // Names whose deletion the meter acknowledged.
    const QStringList& Deleted() const { return FDeleted; }
    // The file whose deletion was asked for last (null before the start).
    const TFileListData* Current() const;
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

// The format of the card: one request, its acknowledgement (additional byte 0, no name) proves it.
class TSDFormatChain : public TSDCardChain {
    Q_OBJECT
public:
    // A card takes its time to format: the wait for its answer is longer than a read's.
    explicit TSDFormatChain(QObject* AParent = nullptr);
    bool Start();

protected:
    void OnAnswer(const TCmdHandleData& AData) override;
};

// How a change of the card ended.
enum class TSDCardEnd : uint8_t {
    Done,       // every file deleted, or the card formatted
    Failed,     // the card still holds what was to go
    NotKnown,   // whether it does is not known
    Cancelled,  // stopped (what was in work is not known)
};

// A deletion of files or a format of the card, and what the card holds afterwards (see the head
// of this file). Its three chains are fed and cancelled by whoever runs it (a dialog adds them
// with pAddChain); the change ends once, with Finished.
class TSDCardChange : public QObject {
    Q_OBJECT
public:
    explicit TSDCardChange(QObject* AParent = nullptr);

    TSDDeleteChain* DeleteChain() const { return FDelete; }
    TSDFormatChain* FormatChain() const { return FFormat; }
    // The card's list, read where an acknowledgement did not come.
    TSDListChain* CheckChain() const { return FCheck; }
    std::vector<TRequestChain*> Chains() const { return {FDelete, FFormat, FCheck}; }
    void SetCommID(const QString& ACommID);
    void SetSendFunc(const TChainSendFunc& AFunc);

    // Deletes AFiles in the order given. False when there is nothing to delete.
    bool StartDelete(std::vector<TFileListData> AFiles);
    // Formats the card; AWatched: the files whose card copy matters here (copies cut short).
    bool StartFormat(const QStringList& AWatched);
    bool IsRunning() const { return FRunning; }

    TSDCardEnd End() const { return FEnd; }
    const QString& ResultText() const { return FResultText; }
    // What became of each file in question, in the order it was settled: the files of a
    // deletion as far as it went, the watched files of a format.
    const std::vector<std::pair<QString, TSDCardCopy>>& Results() const { return FResults; }
    // The card's list was read whole (to find out): Files() of CheckChain() is the card's.
    bool fCardListRead() const { return FListRead; }

signals:
    // What the card holds of one file: gone (acknowledged, or the card's whole list no longer
    // holds it), whole (its whole list still holds it) or not known; as soon as it is settled.
    void FileSettled(const QString& AName, TSDCardCopy AResult);
    // The change ended, with its closing line in the interface's language.
    void Finished(TSDCardEnd AEnd, const QString& AText);
    // A line for the debug pane.
    void Line(uint32_t AColor, const QString& AText);

private:
    void pOnWriteEnded(TChainState AState, const QString& AText);
    void pOnCheckEnded(TChainState AState, const QString& AText);
    void pFormatChecked(bool ACancelled);
    void pDeletionChecked(bool ACancelled);
    // The card's list that was read holds AName.
    bool fOnCard(const QString& AName) const;
    int fGoneCount() const;
    void pCheckDeletion();
    void pCheckFormat();
    void pSettle(const QString& AName, TSDCardCopy AResult);
    void pEnd(TSDCardEnd AEnd, const QString& AText);
    // The files of the deletion after the one in work.
    std::vector<TFileListData> fRest() const;

    TSDDeleteChain* FDelete;
    TSDFormatChain* FFormat;
    TSDListChain* FCheck;
    bool FRunning = false;
    bool FFormatting = false;
    std::vector<TFileListData> FFiles;  // of the deletion, in order
    size_t FAt = 0;                     // the first file of the deletion chain's run
    QStringList FWatched;               // of the format
    QString FInQuestion;                // the file whose deletion is checked
    QString FWriteText;                 // why the acknowledgement did not come
    TSDCardEnd FEnd = TSDCardEnd::Done;
    QString FResultText;
    std::vector<std::pair<QString, TSDCardCopy>> FResults;
    bool FListRead = false;
};
