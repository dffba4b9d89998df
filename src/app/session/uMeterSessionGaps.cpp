// Samples a meter's recording lost on the line: the live recording notes the indexes it never got
// (the file is marked as lacking them), TSampleGapFetch reads them back from the recording's file
// on the meter's card, and the file is whole again when they came. A recording that stops while
// they are read is saved once the reading ended (whole, or under the name of a file cut short);
// a meter or page that goes first leaves the file marked with what it lacks.

#include <QPointer>

#include "uAppDataDef.h"
#include "uLiveRecording.h"
#include "uMeterRecordings.h"
#include "uMeterSession.h"
#include "uPublic.h"
#include "uRecordingAppendChain.h"
#include "uSDFileData.h"
#include "uSampleGapFetch.h"
#include "uSaveFailures.h"

namespace {
const QString TAG_GAP = QStringLiteral("ZOR8RunData.pFetchLostSamples");
}  // namespace

void TMeterSession::pBindGapFetch() {
    QPointer<TMeterSession> self(this);
    TSampleGapFetch::TTarget& t = FGapFetch->FTarget;
    t.Missing = [self](const QString& AName) -> const TIndexRanges* {
        return self ? self->FRecordings->Missing(AName) : nullptr;
    };
    t.Begins = [self](const QString& AName, uint32_t AFirst) {
        if (self) self->FRecordings->NotRecordedBelow(AName, AFirst);
    };
    t.EndsBefore = [self](const QString& AName, uint32_t AEnd) {
        if (self) self->pCardFileEnds(AName, AEnd);
    };
    t.Group = [self](const QString& AName, const TZOR8SendRealData& AGroup) {
        return self && self->fMergeFetchedGroup(AName, AGroup);
    };
    t.Newest = [self](const QString& AName) -> std::optional<uint32_t> {
        if (!self || AName != self->CurrentFileName() || !self->fIsRecording()) return std::nullopt;
        const uint64_t next = self->FRecordings->Live().NextIndex();
        return next == TLiveRecording::kNoIndex || next == 0 ? 0 : uint32_t(next - 1);
    };
    // One exchange at a time: the append reads the same card.
    t.MayRead = [self] { return self && !self->FAppendChain->IsRunning(); };
    t.Ended = [self](const QString& AName) {
        if (self) self->pOnGapFetchEnded(AName);
    };
    t.NameChecked = [self](const QString& AName, const QByteArray& ARawName) {
        if (self) self->pOnStopNameChecked(AName, ARawName);
    };
    FGapFetch->SetSendFunc(fChainSender());
    connect(FGapFetch, &TRequestChain::Line, this, [this](uint32_t AColor, const QString& AText) {
        if (!AText.isEmpty()) pShowDebugMsg(static_cast<TColor>(AColor), TAG_GAP, AText);
    });
}

void TMeterSession::pSetCardFile(const char (&AName)[15], std::optional<uint32_t> AFirst) {
    FCardName = fSDRawName(AName);
    FCardFirst = AFirst;
}

void TMeterSession::pCardFileEnds(const QString& AName, uint32_t AEnd) {
    // The recording ends where its card file does, whatever count its stop carried (a count
    // the line changed is not seen otherwise).
    if (!FRecordings->Missing(AName)) return;
    if (AEnd > 1)
        FRecordings->Live().EndsAt(AName, AEnd - 1);
    else
        FRecordings->NotRecordedFrom(AName, AEnd);
}

void TMeterSession::pOnSamplesLost() {
    pWantGapFetch(CurrentFileName(), false);
}

void TMeterSession::pNoteLostTail(const TMeterStopData& AData) {
    // The count of a recording whose first index is not known tells nothing.
    if (!FCardFirst || !fIsRecording()) return;
    FRecordings->Live().NoteLastIndex(*FCardFirst, AData.DataNumber);
}

TMeterSession::TCardFile TMeterSession::fLiveCardFile() const {
    return TCardFile{FCardName, FRecordings->Live().GroupLength(), FCardFirst};
}

void TMeterSession::pWantGapFetch(const QString& AName, bool AStopped) {
    pFetchFromCard(AName, fLiveCardFile(), AStopped);
}

void TMeterSession::pFetchFromCard(const QString& AName, const TCardFile& ACard, bool AStopped) {
    // A recording whose file on the card is not known (its description never came) cannot have
    // its samples read back: the file says what it lacks. One none of whose samples came has
    // its group length read from the card.
    if (ACard.Raw.isEmpty() || (ACard.Length != 0 && !fSDGroupLengthUsable(ACard.Length)) ||
        !fCommHandle())
        return;
    FGapFetch->SetCommID(FCommID);
    FRecordings->SetGapFetching(AName, true);
    FGapFetch->pFetch(AName, ACard.Raw, ACard.Length, ACard.First, AStopped);
}

bool TMeterSession::fFetchGapsAtStop(const QString& AName) {
    return fFetchGapsAtStop(AName, fLiveCardFile());
}

bool TMeterSession::fFetchGapsAtStop(const QString& AName, const TCardFile& ACard) {
    if (!FRecordings->Missing(AName)) return false;
    pFetchFromCard(AName, ACard, true);
    if (!FGapFetch->IsFetching(AName)) return false;
    // The groups read after the stop are converted as the recording's were.
    FFetchAfterStop[AName] = std::make_shared<const TMeterControl>(fRecordOrEmpty());
    return true;
}

bool TMeterSession::fMergeFetchedGroup(const QString& AName, const TZOR8SendRealData& AGroup) {
    TLiveRecording& live = FRecordings->Live();
    const auto stopped = FFetchAfterStop.find(AName);
    const TMeterControl& meter =
        stopped != FFetchAfterStop.end() ? *stopped->second : fRecordOrEmpty();
    const TLiveRecording::TTaken taken = live.MergeInto(meter, AName, AGroup);
    if (taken == TLiveRecording::TTaken::None) return false;
    if (taken == TLiveRecording::TTaken::Filled && AName == CurrentFileName() && fIsRecording())
        emit groupMerged(AGroup, live.MergedShow());
    return true;
}

void TMeterSession::pOnGapFetchEnded(const QString& AName) {
    FRecordings->SetGapFetching(AName, false);
    if (const TIndexRanges* missing = FRecordings->Missing(AName))
        pShowDebugMsg(clr::Maroon, TAG_GAP,
                      fLangText(QStringLiteral("文件[%1]缺少的采样[%2]无法从仪表SD卡读回."),
                                QStringLiteral("The samples %2 that [%1] lacks could not be read "
                                               "back from the meter's card."),
                                QStringLiteral("Les échantillons %2 qui manquent à [%1] n'ont pas "
                                               "pu être relus sur la carte de l'appareil."))
                          .arg(AName, missing->Text()));
    const bool live = AName == CurrentFileName() && fIsRecording();
    FFetchAfterStop.erase(AName);
    if (!live) emit fileRowsChanged(AName);
    // Its save waits for the check of its card file too.
    if (!FGapFetch->IsChecking(AName)) pSaveStopped(AName);
}

void TMeterSession::pSaveStopped(const QString& AName) {
    if (!FSaveAfterFetch.erase(AName) || !FRecordings->Files()) return;
    // The automatic save of its stop, now that the reading ended; a failure told in one box.
    const TSaveFailures::TGroup told;
    const auto it = FRecordings->Files()->find(AName);
    if (it == FRecordings->Files()->end() || it->second.FileState != FileState_NO_SAVE) return;
    if (!FRecordings->SkipOnAutoSave(AName) && FRecordings->SaveAuto(AName, it->second))
        pShowDebugMsg(clr::Orange, TAG_GAP,
                      QStringLiteral("选择自动保存模式时数据文件[") + AName +
                          QStringLiteral("]-->自动保存."));
    FRecordings->SaveAsideOf(AName);
}

void TMeterSession::pEndGapFetches() {
    for (const QString& name : FGapFetch->fStopAll()) FRecordings->SetGapFetching(name, false);
    FFetchAfterStop.clear();
    FSaveAfterFetch.clear();
    FNameChecks.clear();
}
