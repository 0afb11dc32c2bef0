/*
 * Decides from the Qt platform's name whether top-level windows get a caption from the system:
 * always on wayland, on xcb only when the X server has a window manager, and never on any other
 * platform. A test may pretend an answer through g_pretended, which is checked first; -1 means no
 * pretence. The X check runs once per process and its answer is kept.
 */
#include "platform/gui/WindowCaptions.h"

#include <QGuiApplication>
#include <QString>

#include <atomic>

#ifdef VKA_HAVE_XCB
#include <xcb/xcb.h>

#include <cstring>
#include <memory>
#endif

namespace {

// -1: ask the platform; 0 or 1: the pretended answer.
std::atomic<int> g_pretended{-1};

#ifdef VKA_HAVE_XCB
// An X server has a window manager when the root window names a supporting window
// (_NET_SUPPORTING_WM_CHECK), as every current manager sets it.
bool XServerHasWindowManager()
{
    // Without a native X connection the answer is yes, as for a managed server.
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return true;
    const xcb_setup_t* setup = xcb_get_setup(connection);
    const xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
    if (!screens.rem)
        return true;
    // The atom is interned with only_if_exists set. On a server where no client has named it, the
    // reply is XCB_ATOM_NONE and no manager is reported.
    const char* name = "_NET_SUPPORTING_WM_CHECK";
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&free)> atom(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, uint16_t(std::strlen(name)), name), nullptr),
        &free);
    if (!atom || atom->atom == XCB_ATOM_NONE)
        return false;
    // One 32-bit item of type WINDOW is read from the first root window. Four or more bytes of
    // value mean the property holds a window.
    std::unique_ptr<xcb_get_property_reply_t, decltype(&free)> property(
        xcb_get_property_reply(connection,
                               xcb_get_property(connection, 0, screens.data->root, atom->atom, XCB_ATOM_WINDOW, 0, 1),
                               nullptr),
        &free);
    return property && xcb_get_property_value_length(property.get()) >= 4;
}
#endif

} // namespace

bool WindowCaptionsShown()
{
    if (const int pretended = g_pretended.load(); pretended >= 0)
        return pretended != 0;
    const QString platform = QGuiApplication::platformName();
    if (platform.startsWith(QLatin1String("wayland")))
        return true;
    if (platform == QLatin1String("xcb")) {
#ifdef VKA_HAVE_XCB
        // Cached at the first call on xcb, so a window manager that starts or stops later is not
        // seen.
        static const bool managed = XServerHasWindowManager();
        return managed;
#else
        return true;
#endif
    }
    // offscreen, minimal, linuxfb, eglfs, vnc: nothing draws a caption.
    return false;
}

void PretendWindowCaptions(bool shown) { g_pretended = shown ? 1 : 0; }

void ClearPretendedWindowCaptions() { g_pretended = -1; }
