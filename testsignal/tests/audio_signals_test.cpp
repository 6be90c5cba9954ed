// The audio generator's test signals, measured from the samples it writes.
#include "testsignal/audio_generator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

// Planes of `samples` samples with guard bytes behind them, and their plane-byte counts.
struct Planes {
    // The 16 guard bytes lie in the same allocation, right behind the plane: 10 samples at 24 bits
    // give 30 plane bytes and a guard at bytes 30 to 45. Plane and guard alike start as 0xA5, and
    // the counts start at -1, which no real byte count equals, so a channel that Fill skipped can
    // be told from one it wrote.
    Planes(int channels, int samples, int bits) : bytes(size_t(samples) * bits / 8) {
        for (int i = 0; i < channels; ++i) data.emplace_back(bytes + 16, uint8_t(0xA5));
        for (auto& d : data) ptrs.push_back(d.data());
        counts.assign(size_t(channels), -1);
    }
    // Rebuilds the signed value from little-endian bytes. The 16-bit cast extends the sign by
    // itself; at 24 bits bit 23 is the sign, so 2^24 is subtracted when it is set: FF FF FF reads
    // 0xFFFFFF and becomes -1.
    int32_t Sample(int plane, int i, int bits) const {
        const uint8_t* p = data[size_t(plane)].data() + size_t(i) * bits / 8;
        if (bits == 16) return int16_t(p[0] | p[1] << 8);
        const int32_t v = p[0] | p[1] << 8 | p[2] << 16;
        return v & 0x800000 ? v - 0x1000000 : v;
    }
    // The unsigned code of a sample (its low bits as stored).
    uint32_t Code(int plane, int i, int bits) const {
        const uint8_t* p = data[size_t(plane)].data() + size_t(i) * bits / 8;
        return bits == 16 ? uint32_t(p[0] | p[1] << 8) : uint32_t(p[0] | p[1] << 8 | p[2] << 16);
    }
    // Covers the guard as well as the plane, so it is meant for planes that Fill must leave alone
    // altogether.
    bool Untouched(int plane) const {
        for (uint8_t b : data[size_t(plane)])
            if (b != 0xA5) return false;
        return true;
    }
    // Looks only behind the plane, for planes that were filled and must not have been overrun.
    bool GuardIntact(int plane) const {
        for (size_t i = bytes; i < bytes + 16; ++i)
            if (data[size_t(plane)][i] != 0xA5) return false;
        return true;
    }
    size_t bytes;
    std::vector<std::vector<uint8_t>> data;
    std::vector<uint8_t*> ptrs;
    std::vector<int> counts;
};

struct Generator {
    // Init comes before SetSignalType here. The check is an EXPECT because the ASSERT macros
    // return from the function and cannot be used in a constructor.
    Generator(int bits, double db, int type) {
        EXPECT_TRUE(g.Init(48000, bits, db));
        g.SetSignalType(type);
    }
    CAudioGenerator g;
};

TEST(AudioSignalsTest, InitTakesOnly48kHzAt16Or24BitsAndSetsTheAmplitude) {
    CAudioGenerator g;
    EXPECT_FALSE(g.Init(44100, 16, 0));
    EXPECT_FALSE(g.Init(48000, 8, 0));
    EXPECT_FALSE(g.Init(48000, 32, 0));
    // The three refused calls must leave the amplitude at its initial 0.
    EXPECT_EQ(g.Amplitude(), 0);
    // The level is full scale times 10^(dB/20), cut to an integer: 32767 at -6 dB is 16422.4 and
    // gives 16422, and 8388607 at -20 dB is 838860.7 and gives 838860. At -200 dB the product is
    // far below 1, so the amplitude is 0.
    const struct {
        int bits;
        double db;
        int amplitude;
    } cases[] = {{16, 0, 32767}, {16, -6, 16422}, {24, 0, 8388607}, {24, -20, 838860}, {16, -200, 0},
                 // Above full scale the samples would wrap: held at full scale.
                 {16, 6, 32767}};
    for (const auto& c : cases) {
        ASSERT_TRUE(g.Init(48000, c.bits, c.db));
        EXPECT_EQ(g.Amplitude(), c.amplitude) << c.bits << " bits " << c.db << " dB";
    }
}

// Peak and frequency measured from one second of samples, fed frame by frame.
TEST(AudioSignalsTest, SineAndSawtoothHaveTheirLevelAndFrequency) {
    const struct {
        int type, bits;
        double db;
        int hz;
    } cases[] = {{1, 16, 0, 1000}, {1, 16, -6, 440}, {1, 24, -12, 997}, {3, 16, -6, 1000}, {3, 24, 0, 50}};
    for (const auto& c : cases) {
        Generator gen(c.bits, c.db, c.type);
        const int amplitude = gen.g.Amplitude();
        std::vector<int32_t> s;
        // 25 buffers of 1920 samples make the 48000 samples of one second. The generator outlives
        // the buffers, so its phase has to run on from one to the next: the 440 Hz period of 109
        // samples does not divide 1920, and a restart at each buffer would disturb the measured
        // cycles.
        for (int frame = 0; frame < 25; ++frame) {
            Planes p(2, 1920, c.bits);
            gen.g.Fill(p.ptrs.data(), p.counts.data(), 2, 1920, c.hz);
            EXPECT_EQ(p.counts[0], 1920 * c.bits / 8);
            for (int i = 0; i < 1920; ++i) {
                s.push_back(p.Sample(0, i, c.bits));
                ASSERT_EQ(p.Sample(1, i, c.bits), s.back());
            }
        }
        int32_t peak = 0, low = 0;
        int cycles = 0;
        for (size_t i = 1; i < s.size(); ++i) {
            peak = std::max(peak, s[i]);
            low = std::min(low, s[i]);
            // Sine: rising zero crossings; sawtooth: the drop back to zero.
            if (c.type == 1 ? (s[i - 1] < 0 && s[i] >= 0) : s[i] < s[i - 1]) ++cycles;
        }
        // The period is a whole number of samples, so the real frequency can differ from the one
        // asked for: 997 Hz gives 48 samples, which is 1000 Hz. The expected cycle count is
        // therefore taken from the period and not from hz. The tolerance of 1 allows for the
        // period that starts at sample 0, which has no sample before it to be counted from.
        const int period = 48000 / c.hz;
        EXPECT_NEAR(cycles, 48000 / period, 1) << c.type << " " << c.hz;
        if (c.type == 1) {
            // The sample nearest the crest is at most half a step, pi / period, away from it, so
            // the peak can fall short by A * (1 - cos(pi / period)). With A = 16422 and 109
            // samples that is about 6.8; the extra 1 covers the cut to an integer.
            EXPECT_NEAR(peak, amplitude, amplitude * (1 - std::cos(kPi / period)) + 1);
            EXPECT_NEAR(low, -amplitude, amplitude * (1 - std::cos(kPi / period)) + 1);
        } else {
            // The ramp climbs A * k / P and never reaches A.
            EXPECT_EQ(low, 0);
            // With A = 16422 and a period of 48 the last step is 16422 * 47 / 48 = 16079.9, stored
            // as 16079, and the first step is 342.
            EXPECT_EQ(peak, int32_t(double(amplitude) * (period - 1) / period));
            EXPECT_EQ(s[1], int32_t(double(amplitude) / period));
        }
    }
}

// The phase restarts every 48000 / F samples, so 7 kHz has periods of 6 samples.
TEST(AudioSignalsTest, SinePhaseRestartsEveryPeriod) {
    // 48000 / 7000 is 6.86, cut to 6. Sample 6 must be 0 again although the 7 kHz wave has not
    // finished its cycle there; the 13 samples take in two whole periods and the start of a third.
    Generator gen(16, 0, 1);
    Planes p(1, 13, 16);
    gen.g.Fill(p.ptrs.data(), p.counts.data(), 1, 13, 7000);
    for (int i = 0; i < 13; ++i)
        EXPECT_EQ(p.Sample(0, i, 16), int(32767 * std::sin(2 * kPi * 7000 / 48000 * (i % 6)))) << i;
}

TEST(AudioSignalsTest, FixedSineIsTheTableAtOneTenthOfFullScale) {
    for (int bits : {16, 24}) {
        // The level of -30 dB and the 123 Hz passed below must have no effect: the expected values
        // are the same fixed ones whatever is asked for.
        Generator gen(bits, -30, 2);
        Planes p(1, 100, bits);
        gen.g.Fill(p.ptrs.data(), p.counts.data(), 1, 100, 123);
        EXPECT_EQ(p.Sample(0, 0, bits), 0);
        if (bits == 16) {
            EXPECT_EQ(p.Sample(0, 1, 16), -428);
            EXPECT_EQ(p.Sample(0, 2, 16), -848);
            // The 16-bit values are the 24-bit ones divided by 256 and rounded down, not towards
            // zero. C++ division turns -52428 / 16 = -3276.75 into -3276, hence the extra -1,
            // while the positive crest at sample 36 stays 3276.
            EXPECT_EQ(p.Sample(0, 12, 16), -52428 / 16 - 1);
            EXPECT_EQ(p.Sample(0, 36, 16), 52428 / 16);
        } else {
            EXPECT_EQ(p.Sample(0, 1, 24), -6842 * 16);
            EXPECT_EQ(p.Sample(0, 36, 24), 52428 * 16);
        }
        for (int i = 48; i < 100; ++i) EXPECT_EQ(p.Sample(0, i, bits), p.Sample(0, i - 48, bits)) << i;
    }
}

// The counter signals over several buffers: (buffer, sample) -> code.
TEST(AudioSignalsTest, CountersRunAsTheirTablesSay) {
    // The buffer sizes are chosen to reach each wrap. Type 4 runs on across buffers, and 3 * 30000
    // samples pass 65536 in the third one, at its sample 5536. Type 5 starts again in each buffer,
    // so a single buffer of 70000 is needed to wrap. Type 6 repeats one byte through the sample
    // and returns to 0 after nine buffers: buffer 10 gives 0x0101. Type 7 holds the buffer number
    // for the whole buffer.
    const struct {
        int type, bits, samples, buffers;
        uint32_t (*code)(int buffer, int sample, int samples);
    } cases[] = {
        {4, 16, 30000, 3, [](int b, int i, int n) { return uint32_t(b * n + i) % 0x10000; }},
        {4, 24, 1000, 3, [](int b, int i, int n) { return uint32_t(b * n + i); }},
        {5, 16, 70000, 2, [](int, int i, int) { return uint32_t(i) & 0xFFFF; }},
        {5, 24, 1000, 2, [](int, int i, int) { return uint32_t(i); }},
        {6, 16, 7, 12, [](int b, int, int) { return uint32_t(b % 9) * 0x101; }},
        {6, 24, 7, 12, [](int b, int, int) { return uint32_t(b % 9) * 0x10101; }},
        {7, 16, 5, 4, [](int b, int, int) { return uint32_t(b); }},
        {7, 24, 5, 4, [](int b, int, int) { return uint32_t(b); }},
    };
    for (const auto& c : cases) {
        // One generator serves all buffers of a case, because types 4, 6 and 7 depend on what
        // earlier calls left behind.
        Generator gen(c.bits, 0, c.type);
        for (int b = 0; b < c.buffers; ++b) {
            Planes p(1, c.samples, c.bits);
            gen.g.Fill(p.ptrs.data(), p.counts.data(), 1, c.samples, 1000);
            for (int i = 0; i < c.samples; ++i)
                ASSERT_EQ(p.Code(0, i, c.bits), c.code(b, i, c.samples))
                    << "type " << c.type << " bits " << c.bits << " buffer " << b << " sample " << i;
            ASSERT_TRUE(p.GuardIntact(0));
        }
    }
}

// The frame counter wraps after its largest code; SetSignalType starts it again.
TEST(AudioSignalsTest, FrameIndexWrapsAndRestartsWithTheType) {
    Generator gen(16, 0, 7);
    Planes p(1, 2, 16);
    // 65536 calls write the codes 0 to 0xFFFF, one per buffer, so the last one leaves 0xFFFF and
    // the next call must give 0.
    for (int b = 0; b < 0x10000; ++b) gen.g.Fill(p.ptrs.data(), p.counts.data(), 1, 2, 1000);
    EXPECT_EQ(p.Code(0, 1, 16), 0xFFFFu);
    gen.g.Fill(p.ptrs.data(), p.counts.data(), 1, 2, 1000);
    EXPECT_EQ(p.Code(0, 0, 16), 0u);
    gen.g.Fill(p.ptrs.data(), p.counts.data(), 1, 2, 1000);
    // Choosing the type that is already set must still reset the counter; without a reset the next
    // buffer would hold 2.
    gen.g.SetSignalType(7);
    gen.g.Fill(p.ptrs.data(), p.counts.data(), 1, 2, 1000);
    EXPECT_EQ(p.Code(0, 0, 16), 0u);
}

TEST(AudioSignalsTest, ChannelsBeyondTheCountAreNeverWritten) {
    Generator gen(24, 0, 5);
    Planes p(4, 10, 24);
    // Four planes are offered but the count says 3. Each used plane gets 10 * 3 = 30 bytes, and
    // the fourth must keep both its fill and its count of -1.
    gen.g.Fill(p.ptrs.data(), p.counts.data(), 3, 10, 1000);
    for (int ch = 0; ch < 3; ++ch) {
        EXPECT_EQ(p.counts[size_t(ch)], 30);
        EXPECT_EQ(p.Code(ch, 9, 24), 9u);
        EXPECT_TRUE(p.GuardIntact(ch));
    }
    EXPECT_EQ(p.counts[3], -1);
    EXPECT_TRUE(p.Untouched(3));
}

// Nothing is written without a signal, before Init, or with a frequency that leaves no period.
TEST(AudioSignalsTest, NoSignalAndRefusedFrequenciesWriteNothing) {
    // Types 0, 8 and 99 have no signal. For types 1 and 3 the period is 48000 / hz in whole
    // samples: 0 Hz would divide by zero, and 48001 Hz gives a period of 0. The last case has a
    // good type and frequency but no Init.
    const struct {
        int type, hz;
        bool init;
    } cases[] = {{0, 1000, true}, {8, 1000, true}, {99, 1000, true}, {1, 0, true},   {3, 0, true},
                 {1, -5, true},   {3, 48001, true}, {1, 48001, true}, {5, 1000, false}};
    for (const auto& c : cases) {
        CAudioGenerator g;
        if (c.init) {
            ASSERT_TRUE(g.Init(48000, 16, 0));
        }
        g.SetSignalType(c.type);
        Planes p(2, 48, 16);
        g.Fill(p.ptrs.data(), p.counts.data(), 2, 48, c.hz);
        EXPECT_TRUE(p.Untouched(0) && p.Untouched(1)) << c.type << " " << c.hz;
    }
}

// A signal chosen at 16 bits and then Init at 24 bits writes 24-bit samples.
TEST(AudioSignalsTest, InitKeepsTheSignalAtTheNewDepth) {
    CAudioGenerator g;
    ASSERT_TRUE(g.Init(48000, 16, 0));
    g.SetSignalType(5);
    // The second Init comes after the type was chosen and must not clear it; otherwise the buffer
    // would stay at its fill pattern.
    ASSERT_TRUE(g.Init(48000, 24, 0));
    Planes p(1, 4, 24);
    g.Fill(p.ptrs.data(), p.counts.data(), 1, 4, 1000);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(p.Code(0, i, 24), uint32_t(i));
}

}  // namespace
