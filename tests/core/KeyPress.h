/*
 * Maps a soft-key id onto the matching OnSoftKey handler of a mode and hands it a caption string
 * to fill. It returns the handler's result together with that caption.
 */
#pragma once
// Presses soft key 107..120 of a mode the way the main window does.
#include <string>

#include "core/TestBase.h"

struct KeyPressResult {
    // Stays -1 when the id has no handler, so an unmapped key cannot pass for a handled one.
    int result = -1;
    std::string caption;
};

inline KeyPressResult PressKey(TestBase& mode, int keyId)
{
    KeyPressResult r;
    switch (keyId) {
    case 107: r.result = mode.OnSoftKey1(r.caption); break;
    case 108: r.result = mode.OnSoftKey2(r.caption); break;
    case 109: r.result = mode.OnSoftKey3(r.caption); break;
    case 110: r.result = mode.OnSoftKey4(r.caption); break;
    case 111: r.result = mode.OnSoftKey5(r.caption); break;
    case 112: r.result = mode.OnSoftKey6(r.caption); break;
    case 113: r.result = mode.OnSoftKey7(r.caption); break;
    case 117: r.result = mode.OnSoftKey11(r.caption); break;
    default: ADD_FAILURE() << "key " << keyId << " has no handler here"; break;
    }
    return r;
}
