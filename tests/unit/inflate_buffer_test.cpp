/*
 * Compresses text with zlib and checks that inflateBuffer either restores it exactly and reports
 * the length, or returns false and leaves the reported length alone.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "base/inflate_buffer.h"

namespace {

std::vector<unsigned char> deflated(const std::string& text) {
    std::vector<unsigned char> out(compressBound(text.size()));
    // compress2 reads the room from n and writes the packed length back to it, so the resize below
    // drops the unused rest.
    uLongf n = out.size();
    EXPECT_EQ(compress2(out.data(), &n, reinterpret_cast<const Bytef*>(text.data()), text.size(), 9), Z_OK);
    out.resize(n);
    return out;
}

TEST(InflateBuffer, GivesTheBytesBackWithinTheRoom) {
    std::string text(10000, 'q');
    text += "the end";
    std::vector<unsigned char> packed = deflated(text);
    // The spare bytes let the byte after the text show whether output ran past its 10,007 bytes.
    std::vector<char> room(text.size() + 100, '#');
    uint32_t produced = 0;
    ASSERT_TRUE(inflateBuffer(room.data(), (uint32_t)room.size(), packed.data(), (uint32_t)packed.size(), &produced));
    EXPECT_EQ(produced, text.size());
    EXPECT_EQ(std::string(room.data(), produced), text);
    EXPECT_EQ(room[produced], '#');
}

TEST(InflateBuffer, RefusesTooLittleRoomAndDamagedOrCutStreams) {
    std::string text = "abcdefghij abcdefghij abcdefghij";
    std::vector<unsigned char> packed = deflated(text);
    std::vector<char> room(text.size());
    // None of the four refused calls may touch this value.
    uint32_t produced = 77;
    EXPECT_FALSE(inflateBuffer(room.data(), (uint32_t)text.size() - 1, packed.data(), (uint32_t)packed.size(), &produced));
    EXPECT_FALSE(inflateBuffer(room.data(), (uint32_t)room.size(), packed.data(), (uint32_t)packed.size() - 1, &produced));
    std::vector<unsigned char> spoilt = packed;
    // The text itself still unpacks completely; only the checksum comparison can refuse this
    // stream.
    spoilt[spoilt.size() - 1] ^= 0x01;  // the check word at the end
    EXPECT_FALSE(inflateBuffer(room.data(), (uint32_t)room.size(), spoilt.data(), (uint32_t)spoilt.size(), &produced));
    EXPECT_FALSE(inflateBuffer(room.data(), (uint32_t)room.size(), packed.data(), 0, &produced));
    EXPECT_EQ(produced, 77u);
    EXPECT_TRUE(inflateBuffer(room.data(), (uint32_t)room.size(), packed.data(), (uint32_t)packed.size(), &produced));
    EXPECT_EQ(produced, text.size());
}

}  // namespace
