#pragma once
// The settings file "cfg\defaultsettings.cfg": the 748-byte settings image on disk.

inline constexpr const char* kSettingsFileName = "cfg\\defaultsettings.cfg";

// Fills the settings image from the file when it is whole and was written by this
// variant (magic 9803, checksum); otherwise from the factory defaults. True when the
// file was taken.
bool LoadSettingsFile(unsigned variant, const char* name = kSettingsFileName);

// Writes the settings image with its checksum; a file that cannot be opened is skipped.
void SaveSettingsFile(const char* name = kSettingsFileName);
