// A session manager for the end-to-end tests: it speaks XSMP (libSM over
// libICE) to the programs that connect, as a desktop's session manager does,
// and takes its orders line by line on standard input:
//   checkpoint   save the session and go on: SaveYourself, shutdown false
//   shutdown     end the session: SaveYourself, shutdown true, then Die to
//                each client once it has saved
// It prints the value for SESSION_MANAGER as its first line, then one line
// per event: "registered", "saved", "closed". Like a real manager it sends a
// new client a checkpoint of its own right after registering it.
// Usage: xsmp <ORDERS >EVENTS
#include <X11/ICE/ICElib.h>
#include <X11/SM/SMlib.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <string>
#include <unistd.h>
#include <vector>

// libICE's transport layer, as desktop session managers use it: listen only
// on the local socket, never on TCP.
extern "C" int _IceTransNoListen(const char* protocol);

namespace {

std::vector<IceConn> g_connections;
std::vector<SmsConn> g_clients;
bool g_shuttingDown = false;
volatile sig_atomic_t g_stop = 0;

void event(const char* what)
{
    std::printf("%s\n", what);
    std::fflush(stdout);
}

Bool acceptAnyHost(char*)
{
    return True;
}

// A client that vanishes must not end the manager, as libICE's default would.
void ignoreIOError(IceConn) {}

void forget(SmsConn client)
{
    g_clients.erase(std::remove(g_clients.begin(), g_clients.end(), client), g_clients.end());
}

Status registerClient(SmsConn client, SmPointer, char* previousId)
{
    const bool fresh = previousId == nullptr;
    std::free(previousId);
    char* id = SmsGenerateClientID(client);
    if (!id)
        return 0;
    SmsRegisterClientReply(client, id);
    std::free(id);
    g_clients.push_back(client);
    event("registered");
    if (fresh)
        SmsSaveYourself(client, SmSaveLocal, False, SmInteractStyleNone, False);
    return 1;
}

void interactRequest(SmsConn client, SmPointer, int)
{
    SmsInteract(client);
}

void interactDone(SmsConn, SmPointer, Bool) {}
void saveYourselfRequest(SmsConn, SmPointer, int, Bool, int, Bool, Bool) {}

void saveYourselfPhase2Request(SmsConn client, SmPointer)
{
    SmsSaveYourselfPhase2(client);
}

void saveYourselfDone(SmsConn client, SmPointer, Bool)
{
    event("saved");
    if (g_shuttingDown)
        SmsDie(client);
    else
        SmsSaveComplete(client);
}

void closeConnection(SmsConn client, SmPointer, int count, char** reasons)
{
    SmFreeReasons(count, reasons);
    IceConn connection = SmsGetIceConnection(client);
    forget(client);
    SmsCleanUp(client);
    g_connections.erase(std::remove(g_connections.begin(), g_connections.end(), connection), g_connections.end());
    IceSetShutdownNegotiation(connection, False);
    IceCloseConnection(connection);
    event("closed");
}

void setProperties(SmsConn, SmPointer, int count, SmProp** properties)
{
    for (int i = 0; i < count; ++i)
        SmFreeProperty(properties[i]);
    std::free(properties);
}

void deleteProperties(SmsConn, SmPointer, int count, char** names)
{
    for (int i = 0; i < count; ++i)
        std::free(names[i]);
    std::free(names);
}

void getProperties(SmsConn client, SmPointer)
{
    SmsReturnProperties(client, 0, nullptr);
}

Status newClient(SmsConn, SmPointer, unsigned long* mask, SmsCallbacks* callbacks, char**)
{
    std::memset(callbacks, 0, sizeof *callbacks);
    callbacks->register_client.callback = registerClient;
    callbacks->interact_request.callback = interactRequest;
    callbacks->interact_done.callback = interactDone;
    callbacks->save_yourself_request.callback = saveYourselfRequest;
    callbacks->save_yourself_phase2_request.callback = saveYourselfPhase2Request;
    callbacks->save_yourself_done.callback = saveYourselfDone;
    callbacks->close_connection.callback = closeConnection;
    callbacks->set_properties.callback = setProperties;
    callbacks->delete_properties.callback = deleteProperties;
    callbacks->get_properties.callback = getProperties;
    *mask = SmsRegisterClientProcMask | SmsInteractRequestProcMask | SmsInteractDoneProcMask
        | SmsSaveYourselfRequestProcMask | SmsSaveYourselfP2RequestProcMask | SmsSaveYourselfDoneProcMask
        | SmsCloseConnectionProcMask | SmsSetPropertiesProcMask | SmsDeletePropertiesProcMask
        | SmsGetPropertiesProcMask;
    return 1;
}

void order(const std::string& line)
{
    // Both orders save the clients' data and state and let them ask the
    // user, as a desktop's checkpoint and log-off do.
    if (line == "checkpoint") {
        for (SmsConn client : g_clients)
            SmsSaveYourself(client, SmSaveBoth, False, SmInteractStyleAny, False);
    } else if (line == "shutdown") {
        g_shuttingDown = true;
        for (SmsConn client : g_clients)
            SmsSaveYourself(client, SmSaveBoth, True, SmInteractStyleAny, False);
    } else if (!line.empty()) {
        std::fprintf(stderr, "xsmp: unknown order \"%s\"\n", line.c_str());
    }
}

} // namespace

int main()
{
    std::signal(SIGPIPE, SIG_IGN);
    struct sigaction stop {};
    stop.sa_handler = [](int) { g_stop = 1; };
    sigaction(SIGTERM, &stop, nullptr);
    sigaction(SIGINT, &stop, nullptr);

    char error[256] = "";
    IceSetIOErrorHandler(ignoreIOError);
    if (!SmsInitialize("memo-tests", "1.0", newClient, nullptr, acceptAnyHost, sizeof error, error)) {
        std::fprintf(stderr, "xsmp: %s\n", error);
        return 1;
    }
    _IceTransNoListen("tcp");
    int listenCount = 0;
    IceListenObj* listeners = nullptr;
    if (!IceListenForConnections(&listenCount, &listeners, sizeof error, error) || listenCount == 0) {
        std::fprintf(stderr, "xsmp: %s\n", error);
        return 1;
    }
    for (int i = 0; i < listenCount; ++i)
        IceSetHostBasedAuthProc(listeners[i], acceptAnyHost);
    char* ids = IceComposeNetworkIdList(listenCount, listeners);
    event(ids);
    std::free(ids);

    std::string pending;
    bool ordersOpen = true;
    while (!g_stop && (ordersOpen || !g_connections.empty())) {
        std::vector<pollfd> fds;
        if (ordersOpen)
            fds.push_back({STDIN_FILENO, POLLIN, 0});
        const size_t firstListener = fds.size();
        for (int i = 0; i < listenCount; ++i)
            fds.push_back({IceGetListenConnectionNumber(listeners[i]), POLLIN, 0});
        const size_t firstConnection = fds.size();
        const std::vector<IceConn> connections = g_connections;
        for (IceConn connection : connections)
            fds.push_back({IceConnectionNumber(connection), POLLIN, 0});
        if (::poll(fds.data(), fds.size(), -1) < 0)
            continue;

        if (ordersOpen && fds[0].revents) {
            char buffer[256];
            const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
            if (got <= 0) {
                ordersOpen = false;
            } else {
                pending.append(buffer, size_t(got));
                for (size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1))
                    order(pending.substr(0, end));
            }
        }
        for (int i = 0; i < listenCount; ++i) {
            if (!fds[firstListener + size_t(i)].revents)
                continue;
            IceAcceptStatus status;
            if (IceConn connection = IceAcceptConnection(listeners[i], &status))
                g_connections.push_back(connection);
        }
        for (size_t i = 0; i < connections.size(); ++i) {
            IceConn connection = connections[i];
            if (!fds[firstConnection + i].revents
                || std::find(g_connections.begin(), g_connections.end(), connection) == g_connections.end())
                continue;
            const IceProcessMessagesStatus status = IceProcessMessages(connection, nullptr, nullptr);
            if (status == IceProcessMessagesIOError) {
                g_connections.erase(std::find(g_connections.begin(), g_connections.end(), connection));
                for (SmsConn client : std::vector<SmsConn>(g_clients)) {
                    if (SmsGetIceConnection(client) == connection) {
                        forget(client);
                        SmsCleanUp(client);
                    }
                }
                IceSetShutdownNegotiation(connection, False);
                IceCloseConnection(connection);
                event("closed");
            }
        }
    }
    IceFreeListenObjs(listenCount, listeners);
    return 0;
}
