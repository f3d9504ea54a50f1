// Times an open in the real program as its user sees it: presses Return in
// the open dialog, then waits until the program's window shows the opened
// text. The X server reports each drawing into the window (DAMAGE); on each
// the text area is read and compared with a picture of the same first lines
// taken before, so the end is the first frame that shows them, whatever
// the dialog, the progress window or the old text drew meanwhile; it is
// timed when that read has come back, a few milliseconds late at most and
// never early. A ping (_NET_WM_PING, as window managers send it) then tells
// when the window answers again; pings go out all through the open, and
// the longest wait for an answer is the longest the window stood still.
//
// Usage: openwait reference WINDOW X Y WIDTH HEIGHT FILE
//            waits until the area of the window shows many rows of text and
//            has stood still for two blinks of the caret; saves it in FILE
//        openwait open WINDOW DIALOG X Y WIDTH HEIGHT REFERENCE [TIMEOUT_S]
//            presses Return in DIALOG and prints, in seconds from the press,
//            "<text painted> <window answers> <longest wait for an answer>"
//        openwait floor FILE
//            reads FILE into fresh memory and counts its line feeds; prints
//            the seconds that took and the count
//
// Only libxcb: the two extensions (XTEST, DAMAGE) are spoken through its
// generic request call, so no more development packages are needed.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>
#include <vector>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

[[noreturn]] void fail(const std::string& message)
{
    std::fprintf(stderr, "openwait: %s\n", message.c_str());
    std::exit(1);
}

// A caret is one or two pixels by a row's height; the first lines of the
// file and "Memo1" differ in thousands.
constexpr long CaretPixels = 100;
// Light text on the dark ground.
constexpr int InkGray = 128;

struct Area {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
};

xcb_extension_t g_xtest = {"XTEST", 0};
xcb_extension_t g_damage = {"DAMAGE", 0};

class Display {
public:
    Display()
    {
        m_connection = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(m_connection))
            fail("cannot open the display");
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        m_protocols = atom("WM_PROTOCOLS");
        m_ping = atom("_NET_WM_PING");
        // The program sends its answers to pings to the root window, to
        // whoever listens there for changes of the root (Qt 6.4) or of its
        // children.
        const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &mask);
    }
    ~Display() { xcb_disconnect(m_connection); }

    Picture grab(xcb_window_t window, const Area& area)
    {
        xcb_generic_error_t* error = nullptr;
        xcb_get_image_reply_t* reply = xcb_get_image_reply(
            m_connection,
            xcb_get_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, window, std::int16_t(area.x), std::int16_t(area.y),
                          std::uint16_t(area.width), std::uint16_t(area.height), ~0u),
            &error);
        if (!reply)
            fail("cannot read the window's pixels (X error " + std::to_string(error ? error->error_code : 0) + ")");
        const int length = xcb_get_image_data_length(reply);
        if (length != area.width * area.height * 4)
            fail("the window's pixels are not 32 bits each");
        Picture picture {area.width, area.height, std::vector<std::uint32_t>(std::size_t(area.width) * area.height)};
        std::memcpy(picture.pixels.data(), xcb_get_image_data(reply), std::size_t(length));
        for (std::uint32_t& pixel : picture.pixels)
            pixel &= 0xFFFFFF;
        std::free(reply);
        return picture;
    }

    // Sends a ping to a window; its answer comes back as an event that
    // isPong() knows by the number.
    void ping(xcb_window_t window, std::uint32_t number)
    {
        xcb_client_message_event_t event {};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = m_protocols;
        event.data.data32[0] = m_ping;
        event.data.data32[1] = XCB_CURRENT_TIME;
        event.data.data32[2] = window;
        event.data.data32[3] = PingMark;
        event.data.data32[4] = number;
        xcb_send_event(m_connection, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
        xcb_flush(m_connection);
    }

    std::optional<std::uint32_t> pongNumber(const xcb_generic_event_t* event) const
    {
        if ((event->response_type & 0x7F) != XCB_CLIENT_MESSAGE)
            return std::nullopt;
        const auto* message = reinterpret_cast<const xcb_client_message_event_t*>(event);
        if (message->window != m_root || message->type != m_protocols || message->data.data32[0] != m_ping
            || message->data.data32[3] != PingMark)
            return std::nullopt;
        return message->data.data32[4];
    }

    // Waits until the window answers a ping, so that it has handled all
    // input sent before.
    void sync(xcb_window_t window)
    {
        ping(window, 0);
        const Clock::time_point start = Clock::now();
        while (true) {
            xcb_generic_event_t* event = next(1000);
            if (event) {
                const bool answered = pongNumber(event) == 0u;
                std::free(event);
                if (answered)
                    return;
            }
            if (secondsSince(start) > 60)
                fail("the dialog did not answer a ping within a minute");
        }
    }

    // The next event, or none after the timeout.
    xcb_generic_event_t* next(int timeoutMs)
    {
        if (xcb_generic_event_t* event = xcb_poll_for_event(m_connection))
            return event;
        if (xcb_connection_has_error(m_connection))
            fail("the display connection broke");
        pollfd descriptor {xcb_get_file_descriptor(m_connection), POLLIN, 0};
        ::poll(&descriptor, 1, timeoutMs);
        return xcb_poll_for_event(m_connection);
    }

    void pressReturn()
    {
        const xcb_setup_t* setup = xcb_get_setup(m_connection);
        const int count = setup->max_keycode - setup->min_keycode + 1;
        xcb_get_keyboard_mapping_reply_t* mapping = xcb_get_keyboard_mapping_reply(
            m_connection, xcb_get_keyboard_mapping(m_connection, setup->min_keycode, std::uint8_t(count)), nullptr);
        if (!mapping)
            fail("cannot read the keyboard mapping");
        const xcb_keysym_t* keysyms = xcb_get_keyboard_mapping_keysyms(mapping);
        const int perCode = mapping->keysyms_per_keycode;
        std::uint8_t keycode = 0;
        for (int i = 0; i < count && !keycode; ++i) {
            if (keysyms[i * perCode] == ReturnKeysym)
                keycode = std::uint8_t(setup->min_keycode + i);
        }
        std::free(mapping);
        if (!keycode)
            fail("no key gives Return");
        requireExtension(g_xtest);
        fakeKey(XCB_KEY_PRESS, keycode);
        fakeKey(XCB_KEY_RELEASE, keycode);
        xcb_flush(m_connection);
    }

    // Asks for an event at the first drawing into the window after each
    // acknowledge(); returns the event's code.
    std::uint8_t watchDrawing(xcb_window_t window)
    {
        const xcb_query_extension_reply_t* extension = requireExtension(g_damage);
        // The server takes no other request before the client has said
        // which version it speaks.
        struct {
            std::uint8_t major, minor;
            std::uint16_t length;
            std::uint32_t clientMajor, clientMinor;
        } version {0, 0, 0, 1, 1};
        const unsigned int sequence = send(g_damage, 0, &version, sizeof version, false);
        xcb_generic_error_t* error = nullptr;
        std::free(xcb_wait_for_reply(m_connection, sequence, &error));
        if (error)
            fail("the X server refused the DAMAGE version");
        m_damage = xcb_generate_id(m_connection);
        struct {
            std::uint8_t major, minor;
            std::uint16_t length;
            std::uint32_t damage, drawable;
            std::uint8_t level, pad[3];
        } create {0, 0, 0, m_damage, window, NonEmptyLevel, {}};
        send(g_damage, 1, &create, sizeof create, true);
        xcb_flush(m_connection);
        return std::uint8_t(extension->first_event + 0);
    }

    // Clears what was drawn so far, so that the next drawing is reported.
    void acknowledge()
    {
        struct {
            std::uint8_t major, minor;
            std::uint16_t length;
            std::uint32_t damage, repair, parts;
        } subtract {0, 0, 0, m_damage, XCB_NONE, XCB_NONE};
        send(g_damage, 3, &subtract, sizeof subtract, true);
        xcb_flush(m_connection);
    }

private:
    static constexpr xcb_keysym_t ReturnKeysym = 0xFF0D;
    static constexpr std::uint32_t PingMark = 0x6F70656E;
    static constexpr std::uint8_t NonEmptyLevel = 3;

    xcb_atom_t atom(const char* name)
    {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, std::uint16_t(std::strlen(name)), name), nullptr);
        if (!reply)
            fail(std::string("cannot intern ") + name);
        const xcb_atom_t atom = reply->atom;
        std::free(reply);
        return atom;
    }

    const xcb_query_extension_reply_t* requireExtension(xcb_extension_t& extension)
    {
        const xcb_query_extension_reply_t* reply = xcb_get_extension_data(m_connection, &extension);
        if (!reply || !reply->present)
            fail(std::string("the X server has no ") + extension.name);
        return reply;
    }

    // A request of an extension; xcb fills in its opcodes and length.
    unsigned int send(xcb_extension_t& extension, std::uint8_t opcode, void* request, std::size_t size, bool isVoid)
    {
        iovec parts[4];
        parts[2].iov_base = request;
        parts[2].iov_len = size;
        parts[3].iov_base = nullptr;
        parts[3].iov_len = -size & 3;
        xcb_protocol_request_t protocol {2, &extension, opcode, std::uint8_t(isVoid)};
        return xcb_send_request(m_connection, isVoid ? 0 : XCB_REQUEST_CHECKED, parts + 2, &protocol);
    }

    void fakeKey(std::uint8_t type, std::uint8_t keycode)
    {
        struct {
            std::uint8_t major, minor;
            std::uint16_t length;
            std::uint8_t type, detail, pad0[2];
            std::uint32_t time, root;
            std::uint8_t pad1[8];
            std::int16_t rootX, rootY;
            std::uint8_t pad2[7], device;
        } input {0, 0, 0, type, keycode, {}, XCB_CURRENT_TIME, XCB_NONE, {}, 0, 0, {}, 0};
        static_assert(sizeof input == 36);
        send(g_xtest, 2, &input, sizeof input, true);
    }

    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_root = 0;
    xcb_atom_t m_protocols = 0;
    xcb_atom_t m_ping = 0;
    std::uint32_t m_damage = 0;
};

long differingPixels(const Picture& a, const Picture& b)
{
    long count = 0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i)
        count += a.pixels[i] != b.pixels[i];
    return count;
}

// Rows of text: runs of pixel rows with light pixels in them.
int textRows(const Picture& picture)
{
    int rows = 0;
    bool inRow = false;
    for (int y = 0; y < picture.height; ++y) {
        bool ink = false;
        for (int x = 0; x < picture.width && !ink; ++x) {
            const std::uint32_t pixel = picture.pixels[std::size_t(y) * picture.width + x];
            ink = ((pixel >> 16 & 0xFF) * 11 + (pixel >> 8 & 0xFF) * 16 + (pixel & 0xFF) * 5) / 32 > InkGray;
        }
        rows += ink && !inRow;
        inRow = ink;
    }
    return rows;
}

void save(const Picture& picture, const char* path)
{
    std::ofstream out(path, std::ios::binary);
    out << picture.width << ' ' << picture.height << '\n';
    out.write(reinterpret_cast<const char*>(picture.pixels.data()), std::streamsize(picture.pixels.size() * 4));
    if (!out)
        fail(std::string("cannot write ") + path);
}

Picture load(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    Picture picture;
    in >> picture.width >> picture.height;
    in.get();
    picture.pixels.resize(std::size_t(picture.width) * picture.height);
    in.read(reinterpret_cast<char*>(picture.pixels.data()), std::streamsize(picture.pixels.size() * 4));
    if (!in)
        fail(std::string("cannot read the reference ") + path);
    return picture;
}

xcb_window_t windowId(const char* text)
{
    return xcb_window_t(std::strtoul(text, nullptr, 0));
}

int reference(char** argv)
{
    const xcb_window_t window = windowId(argv[2]);
    const Area area {std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]), std::atoi(argv[6])};
    Display display;
    // Qt's caret blinks once a second; two seconds unchanged but for it.
    constexpr double StillSeconds = 2.0;
    constexpr int MinimumRows = 10;
    const Clock::time_point start = Clock::now();
    Picture still = display.grab(window, area);
    Clock::time_point stillSince = Clock::now();
    while (true) {
        const Picture now = display.grab(window, area);
        if (differingPixels(now, still) > CaretPixels || textRows(now) < MinimumRows) {
            still = now;
            stillSince = Clock::now();
        } else if (secondsSince(stillSince) >= StillSeconds) {
            break;
        }
        if (secondsSince(start) > 120)
            fail("the window's text did not stand still with " + std::to_string(MinimumRows) + " rows within two minutes (rows: "
                 + std::to_string(textRows(now)) + ")");
        display.next(100);
    }
    save(still, argv[7]);
    return 0;
}

int open(int argc, char** argv)
{
    const xcb_window_t window = windowId(argv[2]);
    const xcb_window_t dialog = windowId(argv[3]);
    const Area area {std::atoi(argv[4]), std::atoi(argv[5]), std::atoi(argv[6]), std::atoi(argv[7])};
    const Picture expected = load(argv[8]);
    const double timeout = argc > 9 ? std::atof(argv[9]) : 600;
    if (expected.width != area.width || expected.height != area.height)
        fail("the reference is of another size");
    Display display;
    const std::uint8_t drawn = display.watchDrawing(window);
    // Before the Return the window must not pass for the opened text, or
    // the end could come before the open.
    const long before = differingPixels(display.grab(window, area), expected);
    if (before <= CaretPixels)
        fail("the window already looks like the opened text");
    // The dialog has taken the typed path when it answers.
    display.sync(dialog);
    // Drawings so far were not looked for; the next is reported.
    display.acknowledge();

    display.pressReturn();
    const Clock::time_point start = Clock::now();
    // Pings all through the open, one at a time, at most twenty a second.
    constexpr double PingEvery = 0.05;
    std::uint32_t pingNumber = 0;
    double pingSent = -1;
    double lastPingSent = -1;
    double longestWait = 0;
    auto sendPing = [&] {
        display.ping(window, ++pingNumber);
        pingSent = lastPingSent = secondsSince(start);
    };
    sendPing();
    std::optional<double> painted;
    std::optional<double> answered;
    double lastCheck = 0;
    long differing = before;
    while (!answered) {
        const double now = secondsSince(start);
        if (now > timeout && painted)
            fail("the window did not answer a ping within " + std::to_string(int(timeout)) + " s");
        if (now > timeout)
            fail("the text was not painted within " + std::to_string(int(timeout)) + " s; the area differs in "
                 + std::to_string(differing) + " pixels from the reference");
        if (pingSent < 0 && now - lastPingSent >= PingEvery)
            sendPing();
        xcb_generic_event_t* event = display.next(10);
        bool check = false;
        if (event) {
            if ((event->response_type & 0x7F) == drawn) {
                display.acknowledge();
                check = true;
            } else if (const std::optional<std::uint32_t> number = display.pongNumber(event)) {
                if (*number == pingNumber && pingSent >= 0) {
                    const double at = secondsSince(start);
                    longestWait = std::max(longestWait, at - pingSent);
                    pingSent = -1;
                    if (painted)
                        answered = at;
                }
            }
            std::free(event);
        }
        // Drawings are reported; a look now and then besides costs little.
        if (!painted && (check || secondsSince(start) - lastCheck > 0.25)) {
            differing = differingPixels(display.grab(window, area), expected);
            lastCheck = secondsSince(start);
            if (differing <= CaretPixels) {
                painted = lastCheck;
                // A fresh ping: the answer to one sent before the paint
                // would not say the window answers after it.
                if (pingSent >= 0)
                    longestWait = std::max(longestWait, lastCheck - pingSent);
                sendPing();
            }
        }
    }
    std::printf("%.3f %.3f %.3f\n", *painted, *answered, longestWait);
    return 0;
}

// The other floor: the file read into fresh memory, a piece at a time, and
// its line feeds counted, as an open must at least; prints the seconds.
int readFloor(const char* path)
{
    const Clock::time_point start = Clock::now();
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0) {
        std::perror(path);
        return 1;
    }
    std::unique_ptr<char[]> bytes(new char[size_t(info.st_size) + 1]);
    size_t done = 0;
    for (ssize_t got; (got = ::read(fd, bytes.get() + done, size_t(1) << 18)) > 0;)
        done += size_t(got);
    ::close(fd);
    long lines = 0;
    for (const char *at = bytes.get(), *end = at + done; (at = static_cast<const char*>(std::memchr(at, '\n', size_t(end - at)))); ++at)
        ++lines;
    std::printf("%.3f %ld\n", secondsSince(start), lines);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "floor") == 0)
        return readFloor(argv[2]);
    if (argc == 8 && std::strcmp(argv[1], "reference") == 0)
        return reference(argv);
    if ((argc == 9 || argc == 10) && std::strcmp(argv[1], "open") == 0)
        return open(argc, argv);
    std::fprintf(stderr, "usage: openwait reference WINDOW X Y WIDTH HEIGHT FILE\n"
                         "       openwait open WINDOW DIALOG X Y WIDTH HEIGHT REFERENCE [TIMEOUT_S]\n"
                         "       openwait floor FILE\n");
    return 2;
}
