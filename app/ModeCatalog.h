#pragma once
// What each variant's mode menu offers: for every ModeId the text of its menu item, the
// title drawn over the graph and whether this program can create the mode. The modes are
// built above the application shell, so the program installs the catalog with the
// factory.
#include <cstdint>
#include <functional>

struct ModeCatalogEntry {
    int menuTextId = 0; // English string id of the menu item; 0 for none
    int titleId = 2450; // English string id of the title
    bool available = false;
};

using ModeCatalog = std::function<ModeCatalogEntry(uint8_t variant, uint8_t modeId)>;

void SetModeCatalog(ModeCatalog catalog);
// The installed catalog's entry; without a catalog every mode is available under the
// first mode's title, so that a factory installed alone keeps working.
ModeCatalogEntry LookUpMode(uint8_t variant, uint8_t modeId);
