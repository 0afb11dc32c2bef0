#pragma once
// Numbers in files and on screen keep the C conventions (a point before the decimals, no
// grouping) on any machine: CSV columns, masks, settings texts and key captions read the
// same under every locale. Qt takes the whole process locale from the environment when
// the application object is made; the numeric part goes back to C right after.
void KeepClassicNumbers();
