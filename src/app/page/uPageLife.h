#pragma once
// Pages and the dialogs opened from them. A dialog runs a modal loop, and meters keep talking
// meanwhile: a meter may be unplugged and its page closed before the dialog returns. The rule:
// a page, and every frame under it, is never destroyed while a dialog opened from it (or from
// anything under it) runs, and the code that opened the dialog can tell afterwards whether its
// page was closed in the meantime.
//
//     const TDialogScope scope(this);
//     const QString path = Prompter().SaveFile(this, ...);
//     if (!scope.fPageOpen()) return;  // the page's meter left while the dialog was up
//
// Main thread only.

#include <QPointer>
#include <vector>

class QObject;

// Taken before a dialog is shown, released when it has returned. Marks AFrom and every object
// above it as running a dialog.
class TDialogScope {
public:
    explicit TDialogScope(QObject* AFrom);
    ~TDialogScope();
    TDialogScope(const TDialogScope&) = delete;
    TDialogScope& operator=(const TDialogScope&) = delete;

    // False once a page above (or at) AFrom was closed or destroyed since the scope was taken.
    bool fPageOpen() const;

private:
    struct TLink {
        QPointer<QObject> Object;
        int Session = 0;
    };
    std::vector<TLink> FChain;
};

// APage is closed (its meter left, or its tab was closed): scopes taken under it see it closed
// from now on, even when the object lives on for the next meter, and the dialogs it owns are
// rejected so that their callers return.
void pClosePage(QObject* APage);
// Destroys APage: now (deleteLater) when no dialog opened under it runs, else as soon as the
// last such dialog has returned. The page is hidden and leaves its layout at once.
void pDisposePage(QObject* APage);
// True while a dialog opened from AObject or from anything under it runs.
bool fIsDialogRunning(const QObject* AObject);
