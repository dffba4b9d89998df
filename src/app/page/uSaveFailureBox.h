#pragma once
// The box that tells failed saves: which files, the system's reason for each, and what to do.
// Shown through the prompter, so a save that failed while a received frame was being handled
// is told once that frame has been handled.

#include <QString>
#include <vector>

#include "uSaveFailures.h"

class QWidget;

// The box's caption and text in the interface's language.
QString fSaveFailureCaption();
QString fSaveFailureText(const std::vector<TSaveFailure>& AFailures);
// Every failure reported from now on is shown in a box owned by AOwner (may be null).
void pInstallSaveFailureBox(QWidget* AOwner);
