#pragma once
// The settings file "cfg\defaultsettings.cfg": the 748-byte settings image on disk.

inline constexpr const char* kSettingsFileName = "cfg\\defaultsettings.cfg";

// Fills the settings image from the file when its first 748 bytes are there and were
// written by this variant (magic 9803, checksum); otherwise from the factory defaults.
// True when the file was taken; the interface language is then the file's, otherwise it
// stays as it was.
bool LoadSettingsFile(unsigned variant, const char* name = kSettingsFileName);

// The interface language the file keeps, taken before the instrument (and so the variant
// whose settings the file must hold) is known, so that the window speaks it from its
// first text on. A whole file with its magic and checksum counts whichever variant wrote
// it: the language is the operator's, not the instrument's. Without such a file the
// language stays as it was.
void TakeLanguageFromSettingsFile(const char* name = kSettingsFileName);

// Writes the settings image with its checksum and the current interface language,
// replacing the file whole. False when it could not be written; the file is then as it
// was, and nothing is reported.
bool SaveSettingsFile(const char* name = kSettingsFileName);
