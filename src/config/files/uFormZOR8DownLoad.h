#pragma once
// "File Down": the run files stored on one meter's SD card. Lists them (saying so when the list
// did not come whole), downloads the checked ones into the data map of the meter's page (the page
// writes them as CSV files when automatic saving is on), and deletes checked files from the card:
// asking first when the page's copy of one of them is incomplete, since the rest of it goes with
// the card's copy. Where a deletion is not acknowledged the card's list is read to find out; the
// list shown is then the card's, and a deletion whose outcome stays unknown is said so, its rows
// kept. The exchanges are the chains of uZOR8DownLoadChain and uZOR8DownLoadChainCard; this
// window only shows their state. A file cut short is shown in red with what it holds, and said so
// in the window, or in a message when the meter went and the window closed.

#include <QString>

#include "uMeterDialog.h"
#include "uZOR8DownLoadChainCard.h"

class QGroupBox;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QTimer;

class TFormZOR8DownLoad : public TMeterDialog {
    Q_OBJECT
public:
    // ATarget: the data map of the meter's page.
    TFormZOR8DownLoad(QWidget* AParent, const TMeterControl& AMeterControl,
                      TSDDownloadChain::TTarget ATarget, TReplyChannel* AChannel = nullptr);

    // Asks the meter for its file list.
    void pInit();

    // Checks every item.
    void OnBtnALLClick();
    // Downloads the checked files; with none checked the dialog closes.
    void OnBtnOKClick();
    // Deletes the checked files, from the bottom of the list up.
    void OnBtnDeleteClick();

    QListWidget* FileList() const { return clbFileList; }
    QPushButton* BtnOK() const { return FBtnOK; }
    QPushButton* BtnDelete() const { return FBtnDelete; }
    QPushButton* BtnALL() const { return FBtnALL; }
    QPushButton* BtnCancel() const { return FBtnCancel; }
    QLabel* LabelBarPrompt() const { return FLabelBarPrompt; }
    QProgressBar* ProgressBar() const { return sProgressBar; }
    QProgressBar* ProgressBarAll() const { return sProgressBarAll; }
    TSDListChain* ListChain() const { return FList; }
    TSDDownloadChain* DownloadChain() const { return FDownload; }
    TSDDeleteChain* DeleteChain() const { return FChange->DeleteChain(); }
    // The deletion with what the card holds afterwards.
    TSDCardChange* CardChange() const { return FChange; }
    // Files of this window's downloads that ended cut short (and were not fetched whole since).
    struct TCutShort {
        QString FileName;
        int32_t Groups = 0;
        int32_t Total = 0;
        bool OnCard = false;  // the card itself holds no more
    };
    const std::vector<TCutShort>& CutShort() const { return FCutShort; }
    // What the window says about a file cut short.
    static QString fCutShortText(const TCutShort& AFile);

protected:
    void OnClosing() override;

private:
    void pBuild();
    void pSetCaptions();
    void pSetBusy(bool ABusy);
    std::vector<TFileListData> fCheckedFiles() const;
    void pShowProgress();
    // The file's bar takes the count kept by pShowProgress.
    void pShowFileBar();
    void pOnFileBarPace();
    void pOnListEnded(TChainState AState, const QString& AText);
    void pOnDownloadEnded(TChainState AState, const QString& AText);
    void pOnDeleteEnded(TSDCardEnd AEnd, const QString& AText);
    // The status line: ALines, then what the list shown lacks (while it is not the card's).
    void pSetStatusWithList(QStringList ALines, bool AIsError);
    // After a deletion: the card's list where it was read whole, else the list less the files
    // that went.
    void pRemoveDeleted();
    void pClearList();
    void pInsertFile(const TFileListData& AFile, int ARow);
    void pFileEnded(const QString& AName, TSDFileEnd AEnd, int32_t AGroups, int32_t ATotal);
    // True when AFiles may go from the card: none of them is cut short here, or the user agrees.
    bool fConfirmDelete(const std::vector<TFileListData>& AFiles);

    QGroupBox* gbFileList = nullptr;
    QListWidget* clbFileList = nullptr;
    QProgressBar* sProgressBar = nullptr;
    QProgressBar* sProgressBarAll = nullptr;
    // The file's bar shows each new count of groups at most once a pace: the count it is to show
    // next, and whether it has not shown it yet.
    QTimer* FFileBarPace = nullptr;
    int32_t FFileBarMax = 1;
    int32_t FFileBarValue = 0;
    bool FFileBarPending = false;
    QLabel* FLabelBarPrompt = nullptr;
    QPushButton* FBtnALL = nullptr;
    QPushButton* FBtnOK = nullptr;
    QPushButton* FBtnDelete = nullptr;
    QPushButton* FBtnCancel = nullptr;

    TSDListChain* FList = nullptr;
    TSDDownloadChain* FDownload = nullptr;
    TSDCardChange* FChange = nullptr;
    // The listed files, by list row.
    std::vector<TFileListData> FFileListData;
    std::vector<TCutShort> FCutShort;
    // What the list shown lacks, in the interface's language: empty while it is the card's whole
    // list. Failed: it did not come whole (not merely unchecked).
    QString FListMissing;
    bool FListFailed = false;
};
