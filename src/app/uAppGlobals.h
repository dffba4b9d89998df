#pragma once
// Single instances of the transport container and the frame layer, created by the main window
// at start-up and freed when it closes (nullptr before and after).

class TCommContainer;
class TCommHandle;

extern TCommContainer* gCommContainer;
extern TCommHandle* gCommHandle;
