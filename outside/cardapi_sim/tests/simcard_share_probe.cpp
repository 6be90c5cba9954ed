// simcard_share_probe SERIAL PORT COUNT: reads COUNT consecutive video frames and audio blocks
// of the port's running capture from the shared rings, as a client process does, and checks
// them. Exit 0 when all is well; otherwise it says what is wrong on stderr.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "common/mediahelpers.h"
#include "outside/cardapi_sim/simcard_names.h"
#include "outside/cardapi_sim/simcard_share.h"
#include "tests/support/wait_until.h"

namespace {

int Fail(const char* what, unsigned long long a = 0, unsigned long long b = 0) {
    std::fprintf(stderr, "probe: %s (%llu, %llu)\n", what, a, b);
    return 1;
}

const void* OpenView(const wchar_t* name) {
    HANDLE h = OpenFileMappingW(FILE_MAP_READ, FALSE, name);
    return h ? MapViewOfFile(h, FILE_MAP_READ, 0, 0, 0) : nullptr;
}

// Waits for publication p of a ring; SIMCARD_READ_* of the last attempt.
int Read(const SIMCARD_CAPTURE_HEADER* h, uint32_t kind, uint32_t p, std::vector<uint8_t>* buffer,
         SIMCARD_SLOT_HEADER* slot) {
    int r = SIMCARD_READ_NOT_YET;
    qctest::WaitUntil(
        [&] {
            r = SimCardReadSlot(h, kind, p, buffer->data(), uint32_t(buffer->size()), slot);
            return r != SIMCARD_READ_NOT_YET;
        },
        5000, 2);
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    GUID serial;
    if (argc != 4 || !SimCardParseSerial(argv[1], &serial)) return Fail("usage: SERIAL PORT COUNT");
    const unsigned port = unsigned(std::atoi(argv[2]));
    const uint32_t count = uint32_t(std::atoi(argv[3]));
    wchar_t name[SIMCARD_NAME_CHARS];
    SimCardObjectName(name, SIMCARD_NAME_CAPTURE_DIRECTORY, serial, port);
    const SIMCARD_CAPTURE_DIRECTORY* dir = static_cast<const SIMCARD_CAPTURE_DIRECTORY*>(OpenView(name));
    if (!dir) return Fail("no capture directory");
    SIMCARD_CAPTURE_DIRECTORY d;
    uint32_t seq = 0;
    do {  // a consistent copy: the same even seq before and after
        seq = SimCardLoadAcquire(&dir->seq);
        d = *dir;
        __atomic_thread_fence(__ATOMIC_ACQUIRE);
    } while ((seq & 1) || seq != __atomic_load_n(&dir->seq, __ATOMIC_RELAXED));
    if (d.magic != SIMCARD_DIRECTORY_MAGIC || d.state != SIMCARD_CAPTURE_RUNNING || !d.capture_id) {
        return Fail("no running capture", d.state, d.capture_id);
    }
    SimCardObjectName(name, SIMCARD_NAME_CAPTURE_DATA, serial, port, d.owner_pid, d.capture_id);
    const SIMCARD_CAPTURE_HEADER* h = static_cast<const SIMCARD_CAPTURE_HEADER*>(OpenView(name));
    if (!h || h->magic != SIMCARD_CAPTURE_MAGIC) return Fail("no capture rings");

    std::vector<uint8_t> video(h->frame_bytes), audio(h->audio_capacity);
    SIMCARD_SLOT_HEADER slot, audioSlot;
    uint32_t p = SimCardLoadAcquire(&h->video_published);
    uint64_t first = 0;
    // A probe starved of time for a ring's worth of frames (a loaded machine) finds its next
    // publication overwritten: it goes on from the newest and counts again, a few times.
    int restarts = 0;
    for (uint32_t i = 0; i < count;) {
        int r = Read(h, SIMCARD_KIND_VIDEO, p, &video, &slot);
        if (r == SIMCARD_READ_OK) r = Read(h, SIMCARD_KIND_AUDIO, p, &audio, &audioSlot);
        if (r == SIMCARD_READ_OVERWRITTEN && restarts < 10) {
            std::fprintf(stderr, "probe: publication %u overwritten before it was read, counting again\n", p);
            ++restarts;
            p = SimCardLoadAcquire(&h->video_published);
            i = 0;
            continue;
        }
        if (r != SIMCARD_READ_OK) return Fail("frame not read", p, unsigned(r));
        uint64_t stamp = 0;
        if (!SimCardReadStamp(video.data(), &stamp) || stamp != slot.frame_counter || slot.length != h->frame_bytes) {
            return Fail("video slot does not match its stamp", stamp, slot.frame_counter);
        }
        if (i == 0) first = slot.frame_counter;
        if (slot.frame_counter != first + i) return Fail("video counters not consecutive", slot.frame_counter, first + i);
        const uint32_t samples =
            uint32_t(GetAudioSamplesPerFrame(audioSlot.frame_counter, int(h->rate_num), int(h->rate_den)));
        if (audioSlot.frame_counter != first + i || audioSlot.length != samples * 4) {
            return Fail("audio block of the wrong frame or size", audioSlot.frame_counter, audioSlot.length);
        }
        ++i;
        ++p;
    }
    // The slot of a publication a whole ring ago holds a newer one by now.
    if (SimCardReadSlot(h, SIMCARD_KIND_VIDEO, p - 1 - SIMCARD_VIDEO_SLOTS, video.data(), uint32_t(video.size()),
                        &slot) != SIMCARD_READ_OVERWRITTEN) {
        return Fail("an overwritten publication was not refused");
    }
    std::printf("probe: %u frames from %llu\n", count, static_cast<unsigned long long>(first));
    return 0;
}
