#pragma once
// The settings file "cfg\defaultsettings.cfg": the 748-byte settings image on disk.

inline constexpr const char* kSettingsFileName = "cfg\\defaultsettings.cfg";

// Fills the settings image from the file when its first 748 bytes are there and were
// written by this variant (magic 9803, checksum); otherwise from the factory defaults.
// True when the file was taken.
bool LoadSettingsFile(unsigned variant, const char* name = kSettingsFileName);

// Writes the settings image with its checksum, replacing the file whole. False when it
// could not be written; the file is then as it was, and nothing is reported.
bool SaveSettingsFile(const char* name = kSettingsFileName);
