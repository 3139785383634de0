#include "engine.h"

#include <string.h>
#include <strings.h>

#include <algorithm>

namespace qvhost {

static Engine* g_current = nullptr;

static std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return (char)tolower(c); });
    return s;
}

Engine::Engine() {
    memset(&record_, 0, sizeof record_);
    record_.magic = QV_MAGIC;
    record_.callEngine = &Engine::callEngine;
    record_.queryEngine = &Engine::queryEngine;
    record_.printConsole = &Engine::printConsole;
    record_.sendToSlot = &Engine::sendToSlot;
    record_.sendToAddress = &Engine::sendToAddress;
    for (int i = 0; i < 16; ++i) record_.masterKey[i] = (unsigned char)(0xA5 ^ (i * 7));
    g_current = this;
}

Engine::~Engine() {
    if (g_current == this) g_current = nullptr;
}

Engine* Engine::current() { return g_current; }

void Engine::setCvar(const std::string& name, const std::string& value) { cvars_[lower(name)] = value; }

std::string Engine::cvar(const std::string& name) const {
    auto it = cvars_.find(lower(name));
    return it == cvars_.end() ? std::string() : it->second;
}

bool Engine::hasCvar(const std::string& name) const { return cvars_.count(lower(name)) > 0; }

void Engine::connect(int slot, const Client& c) {
    if (slot >= 0 && slot < 64) clients_[slot] = c;
}

void Engine::disconnect(int slot) {
    if (slot >= 0 && slot < 64) clients_[slot] = Client();
}

bool Engine::consoleHas(const std::string& text) const {
    return std::find(console.begin(), console.end(), text) != console.end();
}

int Engine::consoleCount(const std::string& text) const {
    return (int)std::count(console.begin(), console.end(), text);
}

void Engine::clearRecords() {
    console.clear();
    sent.clear();
    calls.clear();
}

// Answers are cut to what the module's smallest query buffer holds.
static void answer(char* buffer, const std::string& text, size_t room = kQueryBufferMin) {
    size_t n = std::min(text.size(), room - 1);
    memcpy(buffer, text.data(), n);
    buffer[n] = 0;
}

void Engine::callEngine(const char* name, const char* argument) {
    Engine* e = g_current;
    if (!e || !name) return;
    std::string n = name;
    EngineCall call{n, ""};
    if (n == "ConCapBufLen") {
        e->captureLen_ = (int)(intptr_t)argument;
        call.argument = std::to_string(e->captureLen_);
        if (e->keepRecords) e->calls.push_back(call);
        return;
    }
    if (n == "ConCapBuf") {
        e->capture_ = const_cast<char*>(argument);
        if (e->capture_ && e->captureLen_ > 0) e->capture_[0] = 0;
        call.argument = argument ? "buffer" : "null";
        if (e->keepRecords) e->calls.push_back(call);
        return;
    }
    call.argument = argument ? argument : "";
    if (e->keepRecords) e->calls.push_back(call);
    if (n == "Cmd_Exec" && e->capture_ && e->runCaptured) e->runCaptured(call.argument);
    if (n == "set_sv_quorvane") {
        e->setCvar("sv_quorvane", call.argument);
    } else if (n == "Cvar_Set") {
        auto sp = call.argument.find(' ');
        if (sp != std::string::npos) e->setCvar(call.argument.substr(0, sp), call.argument.substr(sp + 1));
    } else if (n == "DropClient") {
        int slot = atoi(call.argument.c_str());
        e->disconnect(slot);
    }
    if (e->onCall) e->onCall(call);
}

int Engine::queryEngine(int op, char* buffer) {
    Engine* e = g_current;
    if (!e || !buffer) return 1;
    if (e->onQuery) e->onQuery(op, buffer);
    switch (op) {
    case QV_Q_SLOTCOUNT:
        answer(buffer, std::to_string(e->slotCount));
        return 0;
    case QV_Q_CLIENT: {
        int slot = atoi(buffer);
        if (slot < 0 || slot >= 64) return 1;
        const Client& c = e->clients_[slot];
        memset(buffer, 0, QV_CLIENT_RECORD);
        strncpy(buffer + QV_CLIENT_NAME, c.name.c_str(), QV_CLIENT_FIELD - 1);
        strncpy(buffer + QV_CLIENT_GUID, c.guid.c_str(), QV_CLIENT_FIELD - 1);
        strncpy(buffer + QV_CLIENT_ADDR, c.address.c_str(), QV_CLIENT_FIELD - 1);
        return 0;
    }
    case QV_Q_CVAR: {
        std::string q = buffer;
        static const char kResolved[] = "qv_isresolved ";
        if (q.compare(0, sizeof kResolved - 1, kResolved) == 0) {
            std::string host = q.substr(sizeof kResolved - 1);
            answer(buffer, e->resolvedAnswer ? e->resolvedAnswer(host) : std::string());
            return 0;
        }
        if (e->missingCvarsFail && !e->hasCvar(q)) return 1;
        answer(buffer, e->cvar(q));
        return 0;
    }
    case QV_Q_SCORE: {
        int slot = atoi(buffer);
        if (slot < 0 || slot >= 64) return 1;
        answer(buffer, e->clients_[slot].score);
        return 0;
    }
    default:
        return 1;
    }
}

void Engine::printConsole(const char* text, int kind) {
    Engine* e = g_current;
    if (!e || !text) return;
    (void)kind;
    if (e->capture_) {
        e->captureBytes(text, strlen(text));
        e->captureBytes("\n", 1);
        return;
    }
    if (e->keepRecords) e->console.emplace_back(text);
    if (e->onPrint) e->onPrint(text);
}

void Engine::print(const std::string& text) {
    if (capture_) {
        captureBytes(text.data(), text.size());
        return;
    }
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (keepRecords) console.push_back(line);
        if (onPrint) onPrint(line);
        start = end + 1;
    }
}

bool Engine::runGameCommand(const std::string& line) {
    size_t from = line.find_first_not_of(" \t");
    if (from == std::string::npos) return false;
    size_t end = line.find_first_of(" \t", from);
    std::string word = lower(line.substr(from, end == std::string::npos ? std::string::npos : end - from));
    std::string rest;
    if (end != std::string::npos) {
        size_t a = line.find_first_not_of(" \t", end);
        if (a != std::string::npos) rest = line.substr(a, line.find_first_of(" \t", a) - a);
    }
    if (word == "serverinfo") {
        print("Server info settings:\n");
        for (const char* name : {"sv_hostname", "mapname", "version", "sv_maxclients"})
            print(std::string(name) + std::string(16 - strlen(name), ' ') + cvar(name) + "\n");
    } else if (word == "status") {
        print("map: " + cvar("mapname") + "\nnum score name            address\n");
        for (int i = 0; i < 64; ++i) {
            const Client& c = clients_[i];
            if (c.address.empty()) continue;
            char row[160];
            snprintf(row, sizeof row, "%3d %5s %-15s %s\n", i, c.score.c_str(), c.name.c_str(), c.address.c_str());
            print(row);
        }
    } else if (word == "map") {
        if (rest.empty()) {
            print("usage: map <mapname>\n");
        } else {
            setCvar("mapname", rest);
            print("------ Server Initialization ------\nServer: " + rest + "\n");
        }
    } else if (word == "map_restart") {
        print("map_restart: restarting " + cvar("mapname") + "\n");
    } else {
        return false;
    }
    return true;
}

// Fills the area up to the length given and no further; the terminating
// zero goes in only while there is room for it within that length.
void Engine::captureBytes(const char* bytes, size_t length) {
    if (!capture_ || captureLen_ <= 0) return;
    size_t used = strnlen(capture_, (size_t)captureLen_);
    size_t n = std::min(length, (size_t)captureLen_ - used);
    memcpy(capture_ + used, bytes, n);
    if (used + n < (size_t)captureLen_) capture_[used + n] = 0;
}

void Engine::sendToSlot(int length, const void* data, int slot) {
    Engine* e = g_current;
    if (!e) return;
    Datagram d;
    d.slot = slot;
    d.bytes.assign(static_cast<const char*>(data), length > 0 ? (size_t)length : 0);
    if (e->keepRecords) e->sent.push_back(d);
    if (e->onSend) e->onSend(d);
}

void Engine::sendToAddress(const char* address, int port, int length, const void* data) {
    Engine* e = g_current;
    if (!e) return;
    Datagram d;
    d.address = address ? address : "";
    d.port = port;
    d.bytes.assign(static_cast<const char*>(data), length > 0 ? (size_t)length : 0);
    if (e->keepRecords) e->sent.push_back(d);
    if (e->onSend) e->onSend(d);
}

}  // namespace qvhost
