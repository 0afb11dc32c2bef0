#pragma once
// The measurement modes each instrument variant offers, handed to the main window.

// Installs the factory the main window creates its modes with.
void InstallModeFactories();
