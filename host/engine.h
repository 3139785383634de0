// The stand-in game engine: one game interface record with its function
// slots filled, a cvar table, a client table and recorders of everything the
// module asks of the engine.
#ifndef QV_HOST_ENGINE_H
#define QV_HOST_ENGINE_H

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "qv/qvsv.h"

namespace qvhost {

struct Client {
    std::string name;
    std::string guid;
    std::string address;  // empty = slot not in use
    std::string score;
};

struct Datagram {
    int slot = -1;          // slot form; -1 for the address form
    std::string address;    // address form
    int port = 0;
    std::string bytes;
};

struct EngineCall {
    std::string name;
    std::string argument;
};

// The record's slots are plain function pointers, so one engine is current
// at a time; constructing one makes it current.
class Engine {
public:
    Engine();
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    static Engine* current();

    stQvSv* record() { return &record_; }

    void setCvar(const std::string& name, const std::string& value);
    std::string cvar(const std::string& name) const;

    void connect(int slot, const Client& c);
    void disconnect(int slot);
    Client& client(int slot) { return clients_[slot]; }
    int slotCount = 64;

    std::vector<std::string> console;
    std::vector<Datagram> sent;
    std::vector<EngineCall> calls;
    // A long-running game keeps no records; the callbacks still see all.
    bool keepRecords = true;

    // Called for every line printed, after it is recorded.
    std::function<void(const std::string&)> onPrint;
    // Called for each datagram the module sends, after it is recorded.
    std::function<void(const Datagram&)> onSend;
    // Called for "Cmd_Exec" and for "DropClient" after the engine acted.
    std::function<void(const EngineCall&)> onCall;
    // Called with each query before the engine answers it.
    std::function<void(int op, const char* buffer)> onQuery;
    // A game that tells a missing cvar from an empty one: a name never set
    // fails the value query. Off by default: every name reads as "".
    bool missingCvarsFail = false;
    bool hasCvar(const std::string& name) const;
    // The answer to the "qv_isresolved <host>" pseudo-cvar; "" by default.
    std::function<std::string(const std::string&)> resolvedAnswer;
    // Runs a "Cmd_Exec" line at once while the console is captured, as the
    // game's executor does then; what it prints (print) lands in the area.
    // Called before onCall.
    std::function<void(const std::string& line)> runCaptured;

    // The game's own console output: into the capture area while one is
    // set (and then not on the console), else a console line.
    void print(const std::string& text);
    bool capturing() const { return capture_ != nullptr; }
    // The stand-in game's own console commands (serverinfo, status, map,
    // map_restart); false for a line that is none of them.
    bool runGameCommand(const std::string& line);

    bool consoleHas(const std::string& text) const;
    int consoleCount(const std::string& text) const;
    void clearRecords();

private:
    static void callEngine(const char* name, const char* argument);
    static int queryEngine(int op, char* buffer);
    static void printConsole(const char* text, int kind);
    static void sendToSlot(int length, const void* data, int slot);
    static void sendToAddress(const char* address, int port, int length, const void* data);

    stQvSv record_;
    std::map<std::string, std::string> cvars_;
    Client clients_[64];
    void captureBytes(const char* bytes, size_t length);

    // Console capture: the area named by ConCapBuf and the length given by
    // ConCapBufLen, the most the engine writes there.
    char* capture_ = nullptr;
    int captureLen_ = 0;
};

// The engine answers queries into the caller's buffer; this is how much the
// module gives it.
constexpr int kQueryBufferMin = 256;

}  // namespace qvhost

#endif
