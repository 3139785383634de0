// The client-support plug-in: its rotation at the first load, the key
// request and the keys it gives the slots.
#include <sys/stat.h>

#include "admin/client_text.h"
#include "client_channel_fixture.h"
#include "client_framing.h"
#include "protocol/packet_keys.h"

namespace {

using PacketKeysTest = ClientChannelTest;

// installPlugin's tag ends up as the last bytes of the file, so a four-byte tail tells which copy
// lies under a name. A file shorter than n gives an empty string.
std::string tailOf(const std::string& path, size_t n) {
    std::string content = readFile(path);
    return content.size() < n ? std::string() : content.substr(content.size() - n);
}

// A waiting new file becomes the current one, and the current one becomes the old one. With all
// three present, #old is lost, #cur moves to qvclsold.so and #new to qvcls.so. With no new file
// nothing moves and the current one is loaded.
TEST_F(PacketKeysTest, FirstLoadInstallsTheWaitingVersion) {
    struct Case {
        const char* what;
        bool withNew, withCurrent, withOld;
        const char* current;  // tail of qvcls.so afterwards
        const char* old;      // tail of qvclsold.so afterwards, "" = none
    } cases[] = {
        {"all three", true, true, true, "#new", "#cur"},
        {"only the new one", true, false, false, "#new", ""},
        {"no new one", false, true, true, "#cur", "#old"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.withNew) installPlugin("qvclsnew.so", "#new");
        if (c.withCurrent) installPlugin("qvcls.so", "#cur");
        if (c.withOld) installPlugin("qvclsold.so", "#old");
        pluginKey("abc");
        player(1, "0123456789abcdef0123456789abcdef");
        void* loaded = rotateModuleFile(game, "qvclsnew.so", "qvcls.so", "qvclsold.so");
        ASSERT_NE(loaded, nullptr);
        EXPECT_FALSE(fileExists(home + "/qvclsnew.so"));
        EXPECT_EQ(tailOf(home + "/qvcls.so", 4), c.current);
        EXPECT_EQ(fileExists(home + "/qvclsold.so"), c.old[0] != 0);
        if (c.old[0]) {
            EXPECT_EQ(tailOf(home + "/qvclsold.so", 4), c.old);
        }
        // This handle is held only here, so the case closes it itself, before the files go and the
        // next case loads from the same name.
        dlclose(loaded);
        // The key and request files go too, so that each case starts with none of the plug-in's
        // files.
        for (const char* f : {"qvcls.so", "qvclsold.so", "qvcls.key", "qvcls.req"}) unlink((home + "/" + f).c_str());
    }
}

// Mode 0444 forbids writing into the file, but removing or renaming it depends on the directory,
// so the rotation must still get #cur into its place.
TEST_F(PacketKeysTest, ReadOnlyOldFileIsReplaced) {
    installPlugin("qvclsnew.so", "#new");
    installPlugin("qvcls.so", "#cur");
    installPlugin("qvclsold.so", "#old");
    ASSERT_EQ(chmod((home + "/qvclsold.so").c_str(), 0444), 0);
    game->clientSupportHandle = rotateModuleFile(game, "qvclsnew.so", "qvcls.so", "qvclsold.so");
    ASSERT_NE(game->clientSupportHandle, nullptr);
    EXPECT_EQ(tailOf(home + "/qvclsold.so", 4), "#cur");
    EXPECT_EQ(tailOf(home + "/qvcls.so", 4), "#new");
}

TEST_F(PacketKeysTest, WhatAFailedRemoveLeavesIsNotOpenedToOthers) {
    installPlugin("qvclsnew.so", "#new");
    installPlugin("qvcls.so", "#cur");
    // An old name that cannot be removed or renamed over.
    const std::string old = home + "/qvclsold.so";
    // A directory with a file in it can be neither removed by a plain remove nor replaced by
    // renaming a file over it, so the old name stays blocked. The new version must be installed
    // and loaded all the same.
    ASSERT_EQ(mkdir(old.c_str(), 0755), 0);
    writeFile(old + "/keep", "x");
    game->clientSupportHandle = rotateModuleFile(game, "qvclsnew.so", "qvcls.so", "qvclsold.so");
    EXPECT_NE(game->clientSupportHandle, nullptr);
    EXPECT_EQ(tailOf(home + "/qvcls.so", 4), "#new");
    struct stat st;
    ASSERT_EQ(stat(old.c_str(), &st), 0);
    // The directory was made with 0755, so a write bit for group or others could only have been
    // added by the rotation.
    EXPECT_EQ(st.st_mode & 0022, 0u);
}

TEST_F(PacketKeysTest, KeyRequestCarriesTheUpperCasedGuidAndTheWords) {
    installPlugin("qvcls.so");
    pluginKey("k");
    stSvSlot& a = player(1, "0123456789abcdef0123456789abcdef");
    // The words must be printed as unsigned: read as signed, the last two would come out as
    // -2147483648 and -1.
    const uint32_t words[4] = {0u, 7u, 0x80000000u, 0xFFFFFFFFu};
    memcpy(a.initWords, words, sizeof words);
    stSvSlot& b = player(2);  // GUID not yet known
    fetchPacketKey(game, 1);
    fetchPacketKey(game, 2);
    const std::string first = "*0123456789ABCDEF0123456789ABCDEF 0 7 2147483648 4294967295";
    char second[128];
    // A slot whose GUID is not known sends a question mark in its place. Its words are read from
    // the slot, as this test did not set them.
    trf(second, sizeof second, "*? %u %u %u %u", b.initWords[0], b.initWords[1], b.initWords[2], b.initWords[3]);
    auto requests = pluginRequests();
    ASSERT_EQ(requests.size(), 2u);
    // The length counts the ending zero: the first request has 59 characters and is sent as 60.
    EXPECT_EQ(requests[0], "game=0 op=12 len=" + std::to_string(first.size() + 1) + " arg=0 " + first);
    EXPECT_EQ(requests[1], "game=0 op=12 len=" + std::to_string(strlen(second) + 1) + " arg=0 " + second);
    // The upper-casing must not reach the slot's own GUID, which stays in lower case.
    EXPECT_STREQ(a.guid, "0123456789abcdef0123456789abcdef");
    EXPECT_STREQ(a.packetKey, "k");
    EXPECT_STREQ(b.packetKey, "k");
}

// An empty key counts as no key: nothing is stored in the slot, and each of the three packets asks
// again. Without a plug-in there is nobody to ask. In all three cases packets are read as if
// scrambled with an empty key, and texts to the player go out plain.
TEST_F(PacketKeysTest, WithoutAKeyEveryScrambledPacketAsksAgain) {
    struct Case {
        const char* what;
        bool plugin;
        bool keyFile;
        const char* key;
        size_t asks;  // requests the stand-in saw over three packets
    } cases[] = {
        {"no plug-in", false, false, "", 0},
        {"no key", true, false, "", 3},
        {"empty key", true, true, "", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.plugin) installPlugin("qvcls.so");
        if (c.keyFile) pluginKey(c.key);
        player(3);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(packet(3, qvhost::frameScrambledPacket("", "Bplain")), 1);  // checked unscrambled
            EXPECT_EQ(sv.slots[3].packetKey[0], 0);
        }
        EXPECT_EQ(pluginRequests().size(), c.asks);
        EXPECT_EQ(seenCount(), 3);
        queueClientText(game, 3, "Tstill plain");
        auto sent = flushAll();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].bytes.compare(0, 4, "QV_P"), 0);
        engine.clearRecords();
        // Each case expects exactly three messages, so those seen in the last one must not carry
        // over.
        memset(&lastQuerySeen, 0, sizeof lastQuerySeen);
        if (game->clientSupportHandle) dlclose(game->clientSupportHandle);
        // The pointer must not outlive the dlclose, or the next case would find a handle to a
        // closed library.
        game->clientSupportHandle = nullptr;
        for (const char* f : {"qvcls.so", "qvcls.key", "qvcls.req"}) unlink((home + "/" + f).c_str());
    }
}

// A missing plug-in is looked for again with each scrambled packet. The second packet installs and
// loads the waiting file and fetches the key "late", and is then refused because it was framed
// with an empty key.
TEST_F(PacketKeysTest, PluginAppearingLaterIsLoadedOnTheNextPacket) {
    player(3);
    EXPECT_EQ(packet(3, qvhost::frameScrambledPacket("", "V")), 1);
    EXPECT_EQ(game->clientSupportHandle, nullptr);
    installPlugin("qvclsnew.so");
    pluginKey("late");
    EXPECT_EQ(packet(3, qvhost::frameScrambledPacket("", "V")), 0);  // keyed now: the plain bytes fail
    EXPECT_NE(game->clientSupportHandle, nullptr);
    EXPECT_TRUE(fileExists(home + "/qvcls.so"));
    EXPECT_STREQ(sv.slots[3].packetKey, "late");
}

TEST_F(PacketKeysTest, ScrambledSessionWithThePlugin) {
    installPlugin("qvcls.so");
    pluginKey("S3cr#t");
    player(4, "00ff00ff00ff00ff00ff00ff00ff00ff");
    // This player gets no key, so one message to all must go out in both forms.
    player(5);
    // The first scrambled packet asks once; the key then holds.
    EXPECT_EQ(packet(4, qvhost::frameScrambledPacket("S3cr#t", "Bfirst")), 1);
    EXPECT_EQ(packet(4, qvhost::frameScrambledPacket("S3cr#t", "Bsecond")), 1);
    EXPECT_EQ(seenText(), "Bsecond");
    // Two packets but one request: the second uses the key stored in the slot.
    EXPECT_EQ(pluginRequests().size(), 1u);
    pluginKey("other");  // a key once had is never replaced
    EXPECT_EQ(packet(4, qvhost::frameScrambledPacket("S3cr#t", "Bthird")), 1);
    EXPECT_EQ(pluginRequests().size(), 1u);
    EXPECT_STREQ(sv.slots[4].packetKey, "S3cr#t");

    queueClientText(game, -1, "Bto all");
    auto sent = flushAll();
    ASSERT_EQ(sent.size(), 2u);
    // The order in which the two players are served is left open.
    const qvhost::Datagram& keyed = sent[0].slot == 4 ? sent[0] : sent[1];
    const qvhost::Datagram& keyless = sent[0].slot == 4 ? sent[1] : sent[0];
    EXPECT_EQ(keyless.bytes.compare(0, 4, "QV_P"), 0);
    auto t = qvhost::decodeModuleDatagram(keyed.bytes, "S3cr#t");
    ASSERT_EQ(t.framing, qvhost::DecodedText::Scrambled);
    EXPECT_TRUE(t.intact);
    // Eight bytes: the seven characters and the ending zero, which is sent along.
    EXPECT_EQ(t.text, std::string("Bto all", 8));
    EXPECT_EQ(keyed.bytes.find("to all"), std::string::npos);

    // The module's own text handed back is taken; changed, longer or shorter it is not.
    std::string changed = keyed.bytes, longer = keyed.bytes, shorter = keyed.bytes;
    changed[12] = (char)(changed[12] ^ 0x20);
    // Byte 9 is changed in step with the size: up by one for the byte added here, down by one for
    // the byte taken off the shorter copy.
    longer[9] = (char)(longer[9] + 1);
    longer += '\0';
    shorter[9] = (char)(shorter[9] - 1);
    shorter.pop_back();
    EXPECT_EQ(packet(4, changed), 0);
    EXPECT_EQ(packet(4, longer), 0);
    EXPECT_EQ(packet(4, shorter), 0);
    // Clears the earlier messages, so that the text seen next can only come from the unchanged
    // datagram.
    memset(&lastQuerySeen, 0, sizeof lastQuerySeen);
    EXPECT_EQ(packet(4, keyed.bytes), 1);
    EXPECT_EQ(seenText(), "Bto all");
}

TEST_F(PacketKeysTest, LongKeyIsCutToTheField) {
    installPlugin("qvcls.so");
    const std::string forty = "0123456789abcdefghijklmnopqrstuvwxyzABCD";
    pluginKey(forty);
    stSvSlot& s = player(8);
    // Filled with a known letter, so that a key written past its field would show in the first
    // byte here.
    memset(s.authChallenge, 'C', sizeof s.authChallenge);  // the field after the key
    fetchPacketKey(game, 8);
    // Of the 40 characters 32 are kept, so the stored key ends with "v".
    EXPECT_EQ(std::string(s.packetKey), forty.substr(0, 32));
    EXPECT_EQ(s.authChallenge[0], 'C');
    EXPECT_EQ(packet(8, qvhost::frameScrambledPacket(forty, "Blong")), 1);  // the client cuts it alike
    EXPECT_EQ(seenText(), "Blong");
}

}  // namespace
