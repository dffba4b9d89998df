#pragma once
// Single instances of the transport container and the frame layer, created by the main window
// at start-up and freed when it closes (nullptr before and after). They live in the layers that
// define them, so that dialogs below the application can reach them too.

#include "uCommContainer.h"
#include "uCommHandle.h"
