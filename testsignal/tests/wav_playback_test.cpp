// WAV files written by the tests: which ones playback accepts, and the samples it plays.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/test_process.h"
#include "tests/support/text_file.h"
#include "testsignal/audio_generator.h"

namespace {

// Small string builders nest into whole RIFF images, low byte first: samples go into a chunk,
// chunks into a form, and the fixture writes the result to a temporary folder under a fresh name.
// A test then hands the path to a generator that has been through Init, either to check it or to
// load it, and picks signal type 8 before pulling planes through Fill. Planes start out with a
// known byte pattern, so the tests can tell written silence from memory that Fill left alone. The
// last test drives the RIFF file class directly, without a generator.
std::string Le(uint32_t v, int bytes) {
    std::string s;
    for (int i = 0; i < bytes; ++i) s += char(v >> (8 * i));
    return s;
}

// A chunk whose size field is `size`; bodies of odd size get their pad byte.
std::string ChunkSized(const char* id, uint32_t size, const std::string& body) {
    // The pad byte is not counted in the size field, so "abcde" with its true size gives 14 bytes:
    // 4 of id, 4 of size, 5 of body and 1 of pad. The size is written as given, which lets a test
    // declare more than the body holds.
    return std::string(id, 4) + Le(size, 4) + body + (body.size() % 2 ? std::string(1, '\0') : "");
}
std::string Chunk(const char* id, const std::string& body) { return ChunkSized(id, uint32_t(body.size()), body); }

std::string Fmt(int channels, int rate, int bits, int tag = 1, int extra = 0) {
    // Bytes of one frame across all channels: 2 channels of 24 bits give 6, and at 48000 Hz a byte
    // rate of 288000. The extra bytes are zeros after the 16 standard ones, so with 2 of them the
    // extension's own length field reads 0.
    const int align = channels * bits / 8;
    return Chunk("fmt ", Le(uint32_t(tag), 2) + Le(uint32_t(channels), 2) + Le(uint32_t(rate), 4) +
                             Le(uint32_t(rate * align), 4) + Le(uint32_t(align), 2) + Le(uint32_t(bits), 2) +
                             std::string(size_t(extra), '\0'));
}

std::string Riff(const std::string& chunks, const char* magic = "RIFF", const char* form = "WAVE") {
    // The size counts the 4 bytes of the form type and the chunks, but not the 8 bytes of magic
    // and size before them. Both tags must have at least four characters, since four are copied
    // regardless.
    return std::string(magic, 4) + Le(uint32_t(chunks.size() + 4), 4) + std::string(form, 4) + chunks;
}

// Samples of `bits` bits, interleaved as given.
std::string Samples(const std::vector<int32_t>& values, int bits) {
    std::string s;
    // The cast and the byte count keep just the low bits, so 0xFEDC is stored as DC FE whether it
    // is meant as a negative sample or not.
    for (int32_t v : values) s += Le(uint32_t(v), bits / 8);
    return s;
}

// A chunk after the data whose bytes must never be played.
const std::string kTrailer = Chunk("LIST", std::string(64, '\x7E'));

class WavPlaybackTest : public ::testing::Test {
protected:
    WavPlaybackTest() : m_folder(L"wavplay") {}

    std::wstring Write(const std::string& bytes) {
        // The running number keeps files of one test apart: writing a second file cannot overwrite
        // one that a generator has already been given.
        const std::wstring path = m_folder.Path() + L"\\f" + std::to_wstring(m_nFiles++) + L".wav";
        EXPECT_TRUE(qctest::WriteTextFile(path, bytes));
        return path;
    }

    // The samples of one Fill of `channels` planes, and of `spare` planes after them that Fill is not given.
    std::vector<std::vector<int32_t>> Play(CAudioGenerator* g, int channels, int samples, int bits, int spare = 0) {
        // The count for Fill is saved before the spare planes are added, because the buffers and
        // the result cover both kinds.
        const int fill = channels;
        channels += spare;
        // Three bytes a sample are enough for 24 bits, and for 16 bits leave a tail that is not
        // read back. A sample that Fill skips comes back as 0xA5A5 or 0xA5A5A5.
        std::vector<std::vector<uint8_t>> planes(size_t(channels), std::vector<uint8_t>(size_t(samples) * 3, 0xA5));
        std::vector<uint8_t*> ptrs;
        for (auto& p : planes) ptrs.push_back(p.data());
        std::vector<int> counts(static_cast<size_t>(channels));
        g->Fill(ptrs.data(), counts.data(), fill, samples, 1000);
        std::vector<std::vector<int32_t>> out(static_cast<size_t>(channels));
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < samples; ++i) {
                // Multiplying before dividing gives the byte offset: sample 1 at 24 bits starts at
                // byte 3. Values are put together without sign extension, so expected values are
                // written as plain bit patterns such as 0xFEDC.
                const uint8_t* p = planes[size_t(c)].data() + size_t(i) * bits / 8;
                out[size_t(c)].push_back(bits == 16 ? int32_t(p[0] | p[1] << 8) : int32_t(p[0] | p[1] << 8 | p[2] << 16));
            }
        return out;
    }

    qctest::CTempFolder_t m_folder;
    int m_nFiles = 0;
};

TEST_F(WavPlaybackTest, AcceptsOnly48kHzPcmThatCanBePlayed) {
    // Eight bytes hold whole frames in each refused format that reuses this chunk, for instance
    // two of 32-bit mono, so those rows are not refused for lack of data.
    const std::string mono16 = Chunk("data", Samples({1, 2, 3, 4}, 16));
    // Several rows sit right at a limit. The oversized fmt claims 1048577 bytes, one more than 1
    // MiB. Three bytes of stereo 16-bit data fall one short of a 4-byte frame. The wrong block
    // align says 2 where 2 channels of 16 bits need 4. The cut file keeps 30 of 36 bytes, which
    // ends it inside the fmt body.
    const struct {
        const char* what;
        std::string file;
        bool accepted;
    } cases[] = {
        {"mono 16", Riff(Fmt(1, 48000, 16) + mono16), true},
        {"stereo 24", Riff(Fmt(2, 48000, 24) + Chunk("data", Samples({1, 2, 3, 4}, 24))), true},
        {"LIST before fmt", Riff(Chunk("LIST", "INFOabcd") + Fmt(1, 48000, 16) + mono16), true},
        {"odd chunk before fmt", Riff(Chunk("junk", "abcde") + Fmt(1, 48000, 16) + mono16), true},
        {"fact and LIST before data", Riff(Fmt(1, 48000, 16) + Chunk("fact", Le(4, 4)) + Chunk("LIST", "xyz") + mono16), true},
        {"fmt with extension", Riff(Fmt(1, 48000, 16, 1, 2) + mono16), true},
        {"44.1 kHz", Riff(Fmt(1, 44100, 16) + mono16), false},
        {"8 bits", Riff(Fmt(1, 48000, 8) + mono16), false},
        {"32 bits", Riff(Fmt(1, 48000, 32) + mono16), false},
        {"3 channels", Riff(Fmt(3, 48000, 16) + Chunk("data", Samples({1, 2, 3}, 16))), false},
        {"float", Riff(Fmt(1, 48000, 16, 3) + mono16), false},
        {"AVI form", Riff(Fmt(1, 48000, 16) + mono16, "RIFF", "AVI "), false},
        {"WAVE without RIFF", Riff(Fmt(1, 48000, 16) + mono16, "RIFX"), false},
        {"no fmt", Riff(mono16), false},
        {"fmt too short", Riff(Chunk("fmt ", std::string(14, '\x01')) + mono16), false},
        {"fmt over 1 MiB", Riff(ChunkSized("fmt ", 1048577, Fmt(1, 48000, 16).substr(8)) + mono16), false},
        {"no data", Riff(Fmt(1, 48000, 16) + Chunk("LIST", "abcd")), false},
        {"empty data", Riff(Fmt(1, 48000, 16) + Chunk("data", "")), false},
        {"less than a frame", Riff(Fmt(2, 48000, 16) + Chunk("data", "abc")), false},
        {"block align wrong",
         Riff(Chunk("fmt ", Le(1, 2) + Le(2, 2) + Le(48000, 4) + Le(192000, 4) + Le(2, 2) + Le(16, 2)) + mono16), false},
        {"cut in a header", Riff(Fmt(1, 48000, 16)).substr(0, 30), false},
        {"empty file", "", false},
    };
    CAudioGenerator g;
    ASSERT_TRUE(g.Init(48000, 16, 0));
    for (const auto& c : cases) EXPECT_EQ(g.CheckWaveFile(Write(c.file).c_str()), c.accepted) << c.what;
    // A path that was never written has to be tested apart from the table, whose rows are all
    // written to disk first.
    EXPECT_FALSE(g.CheckWaveFile((m_folder.Path() + L"\\missing.wav").c_str()));
}

// Mono 16-bit data of five samples, played in blocks that cross its end: the loop restarts at
// the data's first sample and never plays the chunks after it.
TEST_F(WavPlaybackTest, DataLoopsFromItsStartAndNothingElseIsPlayed) {
    const std::vector<int32_t> v = {0x1111, 0x2222, 0x3333, 0x4444, 0x5555};
    // The odd size leaves 0x66 as half a sample, which must be dropped at the loop point. The last
    // row declares 4000 bytes but holds 10, so the loop must turn at the real end of the file.
    const struct {
        const char* what;
        std::string file;
    } cases[] = {
        {"plain", Riff(Fmt(1, 48000, 16) + Chunk("data", Samples(v, 16)) + kTrailer)},
        {"LIST before fmt", Riff(Chunk("LIST", "INFOab") + Fmt(1, 48000, 16) + Chunk("data", Samples(v, 16)) + kTrailer)},
        {"odd data size", Riff(Fmt(1, 48000, 16) + Chunk("data", Samples(v, 16) + "\x66") + kTrailer)},
        {"data longer than the file", Riff(Fmt(1, 48000, 16) + ChunkSized("data", 4000, Samples(v, 16)))},
    };
    for (const auto& c : cases) {
        CAudioGenerator g;
        ASSERT_TRUE(g.Init(48000, 16, 0));
        ASSERT_TRUE(g.SetWaveFile(Write(c.file).c_str())) << c.what;
        g.SetSignalType(8);
        std::vector<int32_t> played;
        // The blocks add up to 19 samples and the position carries over between them. The first
        // ends before the loop point, the second crosses it at sample 5, and the third starts at 7
        // and crosses it twice, at 10 and 15.
        for (int block : {3, 4, 12}) {
            const auto planes = Play(&g, 2, block, 16);
            played.insert(played.end(), planes[0].begin(), planes[0].end());
            // A mono file plays on plane 0, and plane 1 must be written with zeros rather than
            // left with its old bytes.
            EXPECT_EQ(planes[1], std::vector<int32_t>(size_t(block), 0)) << c.what;
        }
        for (size_t i = 0; i < played.size(); ++i) ASSERT_EQ(played[i], v[i % 5]) << c.what << " sample " << i;
    }
}

TEST_F(WavPlaybackTest, SamplesReachThePlanesAtTheGeneratorsDepth) {
    // Going from 16 to 24 bits appends a zero byte, so 0x1234 becomes 0x123400. Going from 24 to
    // 16 drops the low byte without rounding: 0xFEDCBA becomes 0xFEDC, not 0xFEDD.
    const struct {
        int fileChannels, fileBits, bits, channels;
        std::vector<int32_t> file;
        std::vector<std::vector<int32_t>> planes;
    } cases[] = {
        {1, 16, 24, 2, {0x1234, 0xFEDC}, {{0x123400, 0xFEDC00}, {0, 0}}},
        {1, 24, 16, 2, {0x123456, 0xFEDCBA}, {{0x1234, 0xFEDC}, {0, 0}}},
        {1, 24, 24, 1, {0x123456, 0xFEDCBA}, {{0x123456, 0xFEDCBA}}},
        {2, 16, 16, 2, {0x1111, 0x2222, 0x3333, 0x4444}, {{0x1111, 0x3333}, {0x2222, 0x4444}}},
        {2, 16, 24, 2, {0x1111, 0x2222, 0x3333, 0x4444}, {{0x111100, 0x333300}, {0x222200, 0x444400}}},
        {2, 24, 16, 2, {0x111111, 0x222222, 0x345678, 0x9ABCDE}, {{0x1111, 0x3456}, {0x2222, 0x9ABC}}},
        // Plane 2 takes the left channel again; one channel takes the left only.
        {2, 24, 24, 3, {0x111111, 0x222222, 0x345678, 0x9ABCDE},
         {{0x111111, 0x345678}, {0x222222, 0x9ABCDE}, {0x111111, 0x345678}}},
        {2, 16, 16, 1, {0x1111, 0x2222, 0x3333, 0x4444}, {{0x1111, 0x3333}}},
    };
    for (const auto& c : cases) {
        CAudioGenerator g;
        ASSERT_TRUE(g.Init(48000, c.bits, 0));
        const std::string file = Riff(Fmt(c.fileChannels, 48000, c.fileBits) + Chunk("data", Samples(c.file, c.fileBits)));
        ASSERT_TRUE(g.SetWaveFile(Write(file).c_str()));
        g.SetSignalType(8);
        const auto planes = Play(&g, c.channels, 2, c.bits, 1);
        for (int ch = 0; ch < c.channels; ++ch)
            EXPECT_EQ(planes[size_t(ch)], c.planes[size_t(ch)]) << c.fileChannels << "x" << c.fileBits << " at " << c.bits
                                                                << " plane " << ch;
        // The pattern bytes of a plane past the count are left.
        const int32_t untouched = c.bits == 16 ? 0xA5A5 : 0xA5A5A5;
        EXPECT_EQ(planes[size_t(c.channels)], std::vector<int32_t>(2, untouched));
    }
}

TEST_F(WavPlaybackTest, RefusedFileKeepsThePreviousOneAndResetStopsPlayback) {
    CAudioGenerator g;
    ASSERT_TRUE(g.Init(48000, 16, 0));
    ASSERT_TRUE(g.SetWaveFile(Write(Riff(Fmt(1, 48000, 16) + Chunk("data", Samples({7, 8}, 16)))).c_str()));
    EXPECT_FALSE(g.SetWaveFile(Write(Riff(Fmt(1, 44100, 16) + Chunk("data", Samples({1, 2}, 16)))).c_str()));
    g.SetSignalType(8);
    // Two samples looped over three give 7, 8, 7. Had the refused file replaced the first one, 1
    // and 2 would show up here.
    EXPECT_EQ(Play(&g, 1, 3, 16)[0], (std::vector<int32_t>{7, 8, 7}));
    g.Reset();
    // After Reset the planes keep their pattern: Fill writes nothing, not even silence.
    EXPECT_EQ(Play(&g, 1, 2, 16)[0], std::vector<int32_t>(2, 0xA5A5));
}

TEST_F(WavPlaybackTest, RiffFileTracksItsPosition) {
    const std::wstring path = Write("0123456789");
    IRiffFile f;
    EXPECT_FALSE(f.Close());
    ASSERT_TRUE(f.OpenRead(path.c_str(), true));
    EXPECT_EQ(f.GetSize(), 10);
    char buf[8] = {};
    EXPECT_TRUE(f.Seek(3, 0));
    EXPECT_EQ(f.Read(buf, 4), 4);
    EXPECT_EQ(std::string(buf, 4), "3456");
    EXPECT_EQ(f.Tell(), 7);
    EXPECT_TRUE(f.Seek(-2, 1));
    EXPECT_EQ(f.Tell(), 5);
    // From the end, the offset counts backwards: 1 lands on the last byte, so the read of 8 bytes
    // returns 1.
    EXPECT_TRUE(f.Seek(1, 2));
    EXPECT_EQ(f.Read(buf, 8), 1);
    EXPECT_EQ(buf[0], '9');
    // A file opened for reading takes no bytes, and Write reports that as a count of 0.
    EXPECT_EQ(f.Write("x", 1), 0);
    EXPECT_TRUE(f.Close());
    ASSERT_TRUE(f.OpenWrite(path.c_str(), false, true));
    EXPECT_TRUE(f.Seek(4, 0));
    EXPECT_EQ(f.Write("ab", 2), 2);
    // The size is cut at the current position, which is 6 after two bytes written at 4. The old
    // "6789" goes, while "0123" shows that opening for writing kept the contents.
    EXPECT_TRUE(f.Truncate());
    EXPECT_EQ(f.GetSize(), 6);
    f.Close();
    EXPECT_EQ(qctest::ReadTextFile(path), "0123ab");
    EXPECT_FALSE(f.OpenRead((path + L".none").c_str(), true));
}

}  // namespace
