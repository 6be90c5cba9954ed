// Decode-and-convert throughput of the clip decoder beside FFmpeg's own decode of the same
// clips with the same threads: 1080p and 2160p H.264 and HEVC, 1080p ProRes 422 HQ, DNxHD and
// AV1, 1080p ProRes 4444, whose pictures the clip decoder converts into 12-bit 4:2:2 first, and
// 1080p full-range H.264, which it converts to limited range first, each converted to UYVY of
// the clip's size; prints the median of several runs as a Markdown table,
// with FFmpeg's decode holding two pictures as the clip decoder does, and whether the clip
// decoder keeps up with 50 pictures a second.
//
//   clip_bench.exe FOLDER [runs]     FOLDER holds make_clips.sh's bench clips; 5 runs by default
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "cardapi/fourcc.h"
#include "cardapi/picturo.h"
#include "testsignal/decode/clip_decoder.h"
#include "testsignal/decode/clip_types.h"
#include "tests/support/bench_clock.h"

namespace {

const char* const kClips[] = {"bench_1920x1080_h264.mp4",        "bench_1920x1080_hevc.mp4",
                              "bench_1920x1080_prores_hq.mov",   "bench_1920x1080_dnxhd.mxf",
                              "bench_1920x1080_prores_4444.mov", "bench_1920x1080_h264_full.mp4",
                              "bench_1920x1080_av1.mkv",         "bench_3840x2160_h264.mp4",
                              "bench_3840x2160_hevc.mp4"};

std::string Utf8(const std::wstring& w) {
    std::string s(size_t(WideCharToMultiByte(CP_UTF8, 0, w.c_str(), -1, nullptr, 0, nullptr, nullptr)), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.c_str(), -1, &s[0], int(s.size()), nullptr, nullptr);
    s.pop_back();
    return s;
}

// FFmpeg alone: every picture of the file decoded with "threads" = "auto", the newest `held`
// pictures (0 to 2) kept referenced as the clip decoder keeps its two; seconds, or -1.
double FfmpegDecode(const std::string& path, int held, int* frames) {
    AVFormatContext* fmt = nullptr;
    if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0) return -1;
    avformat_find_stream_info(fmt, nullptr);
    const int stream = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const AVCodec* codec = stream < 0 ? nullptr : avcodec_find_decoder(fmt->streams[stream]->codecpar->codec_id);
    AVCodecContext* ctx = codec ? avcodec_alloc_context3(codec) : nullptr;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "threads", "auto", 0);
    AVPacket* pkt = av_packet_alloc();
    AVFrame* ring[3] = {av_frame_alloc(), av_frame_alloc(), av_frame_alloc()};
    double seconds = -1;
    if (ctx && pkt && ring[0] && ring[1] && ring[2] &&
        avcodec_parameters_to_context(ctx, fmt->streams[stream]->codecpar) >= 0 &&
        avcodec_open2(ctx, codec, &options) >= 0) {
        *frames = 0;
        const double start = qctest::Now();
        bool draining = false;
        for (;;) {
            AVFrame* frame = ring[*frames % (held + 1)];
            av_frame_unref(frame);
            const int r = avcodec_receive_frame(ctx, frame);
            if (r == 0) {
                ++*frames;
                continue;
            }
            if (r != AVERROR(EAGAIN) || draining) break;
            if (av_read_frame(fmt, pkt) < 0) {
                avcodec_send_packet(ctx, nullptr);
                draining = true;
                continue;
            }
            if (pkt->stream_index == stream) avcodec_send_packet(ctx, pkt);
            av_packet_unref(pkt);
        }
        seconds = qctest::Now() - start;
    }
    av_dict_free(&options);
    for (AVFrame*& f : ring) av_frame_free(&f);
    av_packet_free(&pkt);
    avcodec_free_context(&ctx);
    avformat_close_input(&fmt);
    return seconds;
}

// The clip decoder: each picture at its own rate, converted to UYVY; seconds, or -1.
double ClipDecode(const std::wstring& path, int* frames) {
    IClipDecoder* d = CreateClipDecoder();
    if (!d) return -1;
    double seconds = -1;
    FrameRate_t native;
    const BITMAPINFOHEADER* bmi = nullptr;
    if (d->Open(path.c_str(), nullptr, -1, -1) == CLIP_OK && (bmi = d->GetVideoFormat(&native)) != nullptr) {
        MediaSample out;
        YTMedia_Video_AllocSampleData(&out, FOURCC_UYVY, 0, bmi->biWidth, bmi->biHeight);
        d->SetFrameRate(native.num, native.den);
        d->Start();
        const int64_t pictures = d->GetDuration() * native.num / (kTicksPerSecond * native.den);
        *frames = 0;
        const double start = qctest::Now();
        while (*frames < pictures && (d->ReadConverted(&out, false, nullptr) & CLIP_READ_VIDEO)) ++*frames;
        seconds = qctest::Now() - start;
        YTMedia_ReleaseSample(&out);
    }
    d->Release();
    return seconds;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: clip_bench.exe FOLDER [runs]\n");
        return 2;
    }
    const std::wstring folder = argv[1];
    const int runs = argc > 2 ? _wtoi(argv[2]) : 5;
    std::printf("| clip | pictures | FFmpeg decode (ms) | FFmpeg decode, two pictures held (ms) | clip decoder, decode "
                "and UYVY (ms) | ratio | clip decoder fps | keeps 50 fps |\n");
    std::printf("|---|---|---|---|---|---|---|---|\n");
    for (const char* name : kClips) {
        const std::wstring path = folder + L"\\" + std::wstring(name, name + strlen(name));
        std::vector<double> ff, held, clip;
        int ffFrames = 0, heldFrames = 0, clipFrames = 0;
        for (int i = 0; i < runs; ++i) {
            ff.push_back(FfmpegDecode(Utf8(path), 0, &ffFrames));
            held.push_back(FfmpegDecode(Utf8(path), 2, &heldFrames));
            clip.push_back(ClipDecode(path, &clipFrames));
        }
        const double f = qctest::Median(ff), h = qctest::Median(held), c = qctest::Median(clip);
        if (f <= 0 || h <= 0 || c <= 0) {
            std::printf("| %s | - | failed | failed | failed | - | - | - |\n", name);
            continue;
        }
        const double fps = clipFrames / c;
        std::printf("| %s | %d / %d / %d | %.1f | %.1f | %.1f | %.2f | %.1f | %s |\n", name, ffFrames, heldFrames,
                    clipFrames, f * 1000, h * 1000, c * 1000, c / f, fps, fps >= 50 ? "yes" : "no");
    }
    return 0;
}
