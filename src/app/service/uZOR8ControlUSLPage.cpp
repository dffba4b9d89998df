#include "uZOR8ControlUSLPage.h"

#include <QLayout>
#include <QPointer>
#include <QVBoxLayout>

#include "uFrameZOR8Meter.h"
#include "uPageControl.h"
#include "uPageLife.h"

namespace {

// A TFrameZOR8Meter seen as a page of the service layer. A frame made here is freed with the
// page; the main window's own frame of tab 1 belongs to the window.
class TZOR8MeterFramePage final : public IZOR8MeterPage {
public:
    TZOR8MeterFramePage(TFrameZOR8Meter* AFrame, bool AOwnsFrame)
        : FFrame(AFrame), FOwnsFrame(AOwnsFrame) {}
    ~TZOR8MeterFramePage() override {
        // Its timers or queued calls may still be on their way, and a dialog opened from it may
        // still run: it goes later.
        if (FOwnsFrame && FFrame) pDisposePage(FFrame);
    }

    QWidget* fWidget() const override { return FFrame; }
    void pInit() override {
        if (FFrame) FFrame->pInit();
    }
    void pExit() override {
        if (FFrame) FFrame->pExit();
    }
    void pExitTable() override {
        if (FFrame) FFrame->pExitTable();
    }
    void pEnterFrame() override {
        if (FFrame) FFrame->pEnterFrame();
    }
    void pReplaceForm() override {
        if (FFrame) FFrame->pReplaceForm();
    }
    void pFirstCheck() override {
        if (FFrame) FFrame->pFirstCheck();
    }
    void SetMeterControl(const TMeterControl& AMeterControl) override {
        if (FFrame) FFrame->SetMeterControl(AMeterControl);
    }
    void SetUSLActionRequest(TUSLActionRequestFunc AEvent) override {
        if (!FFrame) return;
        if (!AEvent) {
            FFrame->SetUSLActionRequest(nullptr);
            return;
        }
        FFrame->SetUSLActionRequest(
            [AEvent](const QString& id, int action, bool enabled) { AEvent(id, action, enabled); });
    }
    void SetUSLMeterRunStateRequest(TUSLMeterRunStateRequestFunc AEvent) override {
        if (!FFrame) return;
        if (!AEvent) {
            FFrame->SetUSLMeterRunStateRequest(nullptr);
            return;
        }
        FFrame->SetUSLMeterRunStateRequest(std::move(AEvent));
    }
    void SetOnShowDebugMsg(TShowMsgEvent AEvent) override {
        if (FFrame) FFrame->SetOnShowDebugMsg(std::move(AEvent));
    }
    void pSetScreenShowMode(int32_t AMode) override {
        if (FFrame) FFrame->pSetScreenShowMode(AMode);
    }
    void pResetChannelColor(const TChanelColorDef& AColor) override {
        if (FFrame) FFrame->pResetChannelColor(AColor);
    }
    void pOnActionOpenExecute() override {
        if (FFrame) FFrame->pOnActionOpenExecute();
    }
    void pOnActionSaveExecute() override {
        if (FFrame) FFrame->pOnActionSaveExecute();
    }
    void pOnActionSaveAsExecute() override {
        if (FFrame) FFrame->pOnActionSaveAsExecute();
    }
    void pOnActionSaveAllExecute() override {
        if (FFrame) FFrame->pOnActionSaveAllExecute();
    }
    TSDDownloadChain::TTarget fDownloadTarget() override {
        return FFrame ? FFrame->FrameZOR8RunData1->fDownloadTarget() : TSDDownloadChain::TTarget{};
    }
    QStringList pAddRecoveredFiles(std::vector<TRecoveredRecording>& AList) override {
        return FFrame ? FFrame->FrameZOR8RunData1->pAddRecoveredFiles(AList) : QStringList();
    }
    QStringList fSaveUnsavedFiles() override {
        return FFrame ? FFrame->fSaveUnsavedFiles() : QStringList();
    }

    void pListen(TMeterSession* ASession) override {
        if (FFrame) FFrame->pListen(ASession);
    }

private:
    QPointer<TFrameZOR8Meter> FFrame;
    bool FOwnsFrame;
};

}  // namespace

std::unique_ptr<IZOR8MeterPage> fNewZOR8MeterPage(int ARecord, TTabSheet* ASheet,
                                                  const QString& AName) {
    if (!ASheet) return nullptr;
    // The main window's own page of tab 1, when it made one.
    if (ARecord == 0)
        if (auto* own = ASheet->findChild<TFrameZOR8Meter*>(QString(), Qt::FindDirectChildrenOnly))
            return std::make_unique<TZOR8MeterFramePage>(own, false);
    auto* frame = new TFrameZOR8Meter(ASheet);
    frame->setObjectName(AName);
    QLayout* lay = ASheet->layout();
    if (!lay) {
        lay = new QVBoxLayout(ASheet);
        lay->setContentsMargins(0, 0, 0, 0);
    }
    lay->addWidget(frame);
    // Record 0 keeps its page for the whole run, like the window's own page would be.
    return std::make_unique<TZOR8MeterFramePage>(frame, ARecord != 0);
}
