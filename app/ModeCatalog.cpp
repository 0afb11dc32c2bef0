/*
 * Holds the installed catalog in a function-local static; lookups call it when one is set and
 * otherwise return an available default entry.
 */
#include "app/ModeCatalog.h"

namespace {
ModeCatalog& Installed()
{
    static ModeCatalog catalog;
    return catalog;
}
} // namespace

void SetModeCatalog(ModeCatalog catalog) { Installed() = std::move(catalog); }

ModeCatalogEntry LookUpMode(uint8_t variant, uint8_t modeId)
{
    if (Installed())
        return Installed()(variant, modeId);
    ModeCatalogEntry entry;
    entry.available = true;
    return entry;
}
