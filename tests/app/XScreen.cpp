/*
 * Starts an Xvfb server of its own, or joins one already running, and lets a test look at and
 * click on that screen. The constructor given a size spawns Xvfb, learns the display number
 * through a pipe and connects; the one given a name only connects. Connect opens the display and
 * loads the XTest functions at run time, and Ready tells whether both worked, which the other
 * calls rely on. Windows are listed as the root's viewable children, pictures are read off the
 * root window in a window's place, and clicks are faked through XTest.
 */
#include "tests/app/XScreen.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/Clock.h"

extern char** environ;

struct XScreen::Server {
    using FakeMotion = int (*)(Display*, int, int, int, unsigned long);
    using FakeButton = int (*)(Display*, unsigned, int, unsigned long);
    // Stays -1 unless this object spawned the server, so a server joined by name is never killed.
    pid_t pid = -1;
    std::string name;
    Display* display = nullptr;
    // Handle from dlopen of libXtst; the two function pointers come from it and stay null when it
    // failed to load.
    void* xtest = nullptr;
    FakeMotion fakeMotion = nullptr;
    FakeButton fakeButton = nullptr;

    // The connection is closed and the library unloaded before the spawned server gets SIGTERM and
    // is waited for, which also reaps it.
    ~Server()
    {
        if (display)
            XCloseDisplay(display);
        if (xtest)
            dlclose(xtest);
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            int status = 0;
            ::waitpid(pid, &status, 0);
        }
    }
};

XScreen::XScreen(int width, int height) : server_(std::make_unique<Server>())
{
    const char* program = "/usr/bin/Xvfb";
    int fds[2];
    // Without Xvfb or a pipe nothing starts: the display stays null and Ready reports false.
    if (::access(program, X_OK) != 0 || ::pipe(fds) != 0)
        return;
    // Xvfb picks a free display number itself and writes it to the pipe.
    std::vector<std::string> args = {program, "-displayfd", std::to_string(fds[1]), "-screen", "0",
                                     std::to_string(width) + "x" + std::to_string(height) + "x24", "-nolisten",
                                     "tcp"};
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child closes the read end and keeps only the write end whose number goes with
    // -displayfd; its error output goes to /dev/null.
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // A failed spawn leaves pid at -1, which skips the wait loop and the kill in the destructor.
    if (posix_spawn(&server_->pid, program, &actions, nullptr, argv.data(), environ) != 0)
        server_->pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    std::string number;
    const int64_t deadline = SteadyMilliseconds() + 20000;
    // Reads until a newline arrives or 20 s pass; each poll waits at most 500 ms, and a poll
    // timeout or error just tries again.
    while (server_->pid > 0 && number.find('\n') == std::string::npos && SteadyMilliseconds() < deadline) {
        pollfd p{fds[0], POLLIN, 0};
        if (::poll(&p, 1, 500) <= 0)
            continue;
        char c[16];
        const ssize_t n = ::read(fds[0], c, sizeof c);
        if (n <= 0)
            break;
        number.append(c, size_t(n));
    }
    ::close(fds[0]);
    // No complete line means no display number: nothing connects, though the spawned process is
    // still killed by the Server's destructor.
    if (number.find('\n') == std::string::npos)
        return;
    // Only the text before the newline is the number, made into the display name :n.
    Connect(":" + number.substr(0, number.find('\n')));
}

XScreen::XScreen(const std::string& displayName) : server_(std::make_unique<Server>()) { Connect(displayName); }

void XScreen::Connect(const std::string& displayName)
{
    server_->name = displayName;
    server_->display = XOpenDisplay(server_->name.c_str());
    // The library is loaded at run time; where it or either symbol is missing the pointers stay
    // null and Ready is false.
    server_->xtest = dlopen("libXtst.so.6", RTLD_NOW);
    if (server_->xtest) {
        server_->fakeMotion = reinterpret_cast<Server::FakeMotion>(dlsym(server_->xtest, "XTestFakeMotionEvent"));
        server_->fakeButton = reinterpret_cast<Server::FakeButton>(dlsym(server_->xtest, "XTestFakeButtonEvent"));
    }
}

XScreen::~XScreen() = default;

// ShownWindows, the pictures and Click use the display and the XTest functions without checking
// them, so they need this to hold.
bool XScreen::Ready() const { return server_->display && server_->fakeMotion && server_->fakeButton; }

std::string XScreen::DisplayVariable() const { return "DISPLAY=" + server_->name; }

std::vector<XScreen::TopWindow> XScreen::ShownWindows()
{
    std::vector<TopWindow> shown;
    Display* display = server_->display;
    // XQueryTree also writes the root and parent through these pointers; children is allocated by
    // Xlib and freed below.
    Window root = DefaultRootWindow(display), parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, root, &root, &parent, &children, &count))
        return shown;
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes a{};
        // Only viewable windows wider than one pixel are kept, with the position and size the
        // server reports.
        if (XGetWindowAttributes(display, children[i], &a) && a.map_state == IsViewable && a.width > 1)
            shown.push_back({a.x, a.y, a.width, a.height});
    }
    if (children)
        XFree(children);
    return shown;
}

bool XScreen::AwaitWindows(const std::function<bool(const std::vector<TopWindow>&)>& done, int timeoutMs)
{
    const int64_t deadline = SteadyMilliseconds() + timeoutMs;
    for (;;) {
        // done is checked before the deadline is, so it runs at least once even with a zero
        // timeout, and the last check can fall up to one 20 ms sleep past the deadline.
        if (done(ShownWindows()))
            return true;
        if (SteadyMilliseconds() > deadline)
            return false;
        Sleep(20);
    }
}

uint64_t XScreen::PictureHash(const TopWindow& window)
{
    Display* display = server_->display;
    // The area is read from the root window, so whatever covers the window's place on screen is
    // what is read.
    XImage* image = XGetImage(display, DefaultRootWindow(display), window.x, window.y, unsigned(window.width),
                              unsigned(window.height), AllPlanes, ZPixmap);
    // An area that cannot be read gives 0.
    if (image == nullptr)
        return 0;
    uint64_t hash = 1469598103934665603ull; // FNV-1a over the rows' bytes
    for (int y = 0; y < image->height; ++y) {
        const auto* row = reinterpret_cast<const uint8_t*>(image->data + size_t(y) * size_t(image->bytes_per_line));
        // Only width times bytes per pixel of each row is hashed, not the padding up to
        // bytes_per_line: at 32 bits a 64 pixel row gives 256 bytes.
        for (int i = 0; i < image->width * image->bits_per_pixel / 8; ++i)
            hash = (hash ^ row[i]) * 1099511628211ull;
    }
    XDestroyImage(image);
    return hash;
}

std::vector<uint32_t> XScreen::Picture(const TopWindow& window)
{
    std::vector<uint32_t> pixels;
    Display* display = server_->display;
    XImage* image = XGetImage(display, DefaultRootWindow(display), window.x, window.y, unsigned(window.width),
                              unsigned(window.height), AllPlanes, ZPixmap);
    if (image == nullptr)
        return pixels;
    pixels.reserve(size_t(image->width) * size_t(image->height));
    // The screen is true colour: each mask picks one component.
    auto component = [](unsigned long pixel, unsigned long mask) {
        if (mask == 0)
            return 0u;
        // Mask and pixel shift right together until the mask's lowest bit is set, then the field
        // is scaled to 0..255: mask 0xF800 leaves a 5 bit field, and a value of 16 gives 16 * 255
        // / 31 = 131.
        while ((mask & 1) == 0) {
            mask >>= 1;
            pixel >>= 1;
        }
        return unsigned((pixel & mask) * 255 / mask);
    };
    for (int y = 0; y < image->height; ++y)
        for (int x = 0; x < image->width; ++x) {
            const unsigned long p = XGetPixel(image, x, y);
            // Red goes to bits 16 to 23, green to 8 to 15 and blue to 0 to 7.
            pixels.push_back(component(p, image->red_mask) << 16 | component(p, image->green_mask) << 8 |
                             component(p, image->blue_mask));
        }
    XDestroyImage(image);
    return pixels;
}

void XScreen::Click(int x, int y)
{
    // Screen -1 means the current screen; the pointer moves, then button 1 is pressed and released
    // with no delay.
    server_->fakeMotion(server_->display, -1, x, y, 0);
    server_->fakeButton(server_->display, 1, True, 0);
    server_->fakeButton(server_->display, 1, False, 0);
    // XSync sends the faked events and waits until the server has handled them before Click
    // returns.
    XSync(server_->display, False);
}
