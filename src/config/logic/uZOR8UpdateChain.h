#pragma once
// The exchanges of the firmware update, without widgets: entering update mode, erasing the program
// memory, and programming a checked firmware file, a text file line by line (0x14) or a binary file
// in blocks of 256 bytes with their offsets (0x17, then the end 0x18). Each command waits for its
// acknowledgement before the next goes; a refusal or an answer that does not come in time stops
// the run with a clear line. AUTO (erase, then program) holds only for the run it was chosen for.
//
// An acknowledgement names only its command. An answer that has not come in time may still come,
// later than any wait, and would then be taken for the answer of what went after it: a line or
// block never written would count as written, and the address line sent before a repeated TI-TXT
// data line (which carries no address) could count as taken though it was lost. So no erase or
// write is ever sent again: the run ends there, with the line that tells the user to erase and
// write again (AUTO). Every answer is counted (FCountsEveryAnswer): one that nothing is owed (a
// doubled one) ends the run as failed, and a run starts only once the answers owed to the run
// before came, or were waited for. A programming is done only once the link stayed quiet for a
// whole wait after its last answer, and an answer of its last line or block can no longer come,
// so a surplus answer or a refusal still on its way (of a line whose answer a doubled one stood
// in for) is seen. A second answer of the erase or of the end of a binary write, sent once each,
// changes nothing and is dropped.
// The erase that starts an AUTO run drains the link: the first line goes only once no answer has
// come for a whole wait, so an answer of a failed run before, however late, is not taken for it.
//
// How a run ended, as far as the program can tell (Outcome): done; not done (the meter refused to
// enter or to erase, or the programming stopped before a line or block that programs bytes had
// gone since the last erase the meter acknowledged, so the meter lacks them); or not known (an
// answer lost, late or taken for another's: the meter may hold the whole file or not).

#include <QString>

#include "uFirmwareFile.h"
#include "uRequestChain.h"

class TZOR8UpdateChain : public TRequestChain {
    Q_OBJECT
public:
    enum class TStage { None, Enter, Erase, Program, End };
    enum class TOutcome { Done, NotDone, NotKnown };

    explicit TZOR8UpdateChain(QObject* AParent = nullptr);

    // The checked file that Program and AUTO send.
    void SetFile(TFirmwareFile AFile);
    const TFirmwareFile& File() const { return FFile; }

    // Puts the meter into update mode; the run is done once the meter says it is in update mode.
    bool Enter();
    // Erases the program memory; with AAuto the programming follows once the erase is
    // acknowledged and the link is quiet. False when the chain runs already or AAuto has no file
    // to send.
    bool Erase(bool AAuto);
    // Programs the file without erasing first. False without a file to send.
    bool Program();
    // Takes the meter out of update mode: sent as the dialog closes, not waited for.
    static TChainRequest fExitRequest();

    TStage Stage() const { return FStage; }
    bool IsAuto() const { return FIsAuto; }
    // Lines, or bytes of a binary file, the meter has acknowledged, of all.
    int Done() const { return FDone; }
    int Total() const { return FFile.fSteps(); }
    // How the last run ended (meaningful once it has).
    TOutcome Outcome() const { return FOutcome; }
    // The meter's program may be gone or part-written: an erase went (and was not refused) or a
    // programming began, and no programming was finished after it.
    bool ProgramIncomplete() const { return FIncomplete; }
    // The meter lacks bytes of the file for sure: it acknowledged an erase, and a line or block
    // that programs bytes has not gone since.
    bool ProgramKnownIncomplete() const;

    // An erase can take the meter a while.
    int FEraseTimeoutMs = 30000;

signals:
    // A line for the dialog's detail pane.
    void Detail(uint32_t AColor, const QString& AText);

protected:
    void OnAnswer(const TCmdHandleData& AData) override;
    void OnEnded(TChainState AState) override;
    void OnTransmitted(const TChainRequest& ARequest) override;
    QString fEndText(TChainEnd AEnd, const TChainRequest& ARequest, int ASent) const override;

private:
    bool pBeginProgram(bool AAfterErase);
    void pSendLine(int AIndex, bool AWhenQuiet = false);
    void pSendBlock(bool AWhenQuiet = false);
    void pSendEnd();
    void pOnLineDone();
    void pOnBlockDone();
    TOutcome fOutcomeOfFailure(TChainState AState) const;

    TFirmwareFile FFile;
    TStage FStage = TStage::None;
    TOutcome FOutcome = TOutcome::NotKnown;
    bool FIsAuto = false;
    bool FIncomplete = false;
    int FCurrListLine = 0;       // the text line in flight
    int32_t FCurrentOffset = 0;  // bytes of the binary file sent so far
    int FDone = 0;
    int FStep = 0;  // the line or block in flight (from 0)
    // An erase the meter acknowledged (and no refusal showed it was another's), and the furthest
    // line or block sent since; -1: none.
    bool FErasedKnown = false;
    int FSentSinceErase = -1;
    bool FEraseOkToShow = false;  // AUTO shows its erase done once the first line goes
};
