#pragma once
// What the program does with recordings that are not on disk when it ends. Main thread only.

class QWidget;
class TMeterSessions;

// The user ends the program: every recording not saved yet is saved now; when some cannot be,
// the user chooses: try again, save them elsewhere, or leave without them (each lost file a red
// line). False when the window is to stay open (the question was not answered).
bool fSaveBeforeExit(QWidget* AOwner, TMeterSessions* ASessions);

// The session ends and nobody can be asked (SIGTERM, SIGHUP): after the pages' own saves, the
// recordings kept unsaved are tried once more, each failure is logged, and what is still not on
// disk is handed over (pHandOverUnsaved). Returns how many could not be kept anywhere.
int pSaveAtSessionEnd();
