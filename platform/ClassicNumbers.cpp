/*
 * Puts the numeric part of the process locale back to the C conventions.
 */
#include "platform/ClassicNumbers.h"

#include <clocale>

void KeepClassicNumbers() { std::setlocale(LC_NUMERIC, "C"); }
