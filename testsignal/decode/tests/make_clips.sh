#!/usr/bin/env bash
# Makes the small media files that the clip decoder's tests play, with the host's ffmpeg.
#   make_clips.sh FOLDER          the tests' clips
#   make_clips.sh FOLDER bench    the benchmark's 1080p and 2160p clips
# Pictures are flat grey fields whose luma tells the frame number (16 + 2 n); "sync" clips
# carry a white flash and a 1 kHz beep at 1 s and 3 s. Beside each clip of the kinds broadcast
# and post-production users keep lies the host ffmpeg's own decode of its picture centre
# (<clip>.luma: 16 x 16 luma samples of 8 bits a picture, limited range) and the times of the
# pictures it shows (<clip>.times: 90 kHz ticks from the start of the file). Beside each clip
# whose pictures have no FOURCC (or full range) lies the host ffmpeg's conversion of its first
# pictures into the format the clip decoder hands them out in, limited range (<clip>.ref).
set -euo pipefail
out=$1
what=${2:-tests}
command -v ffmpeg >/dev/null || { echo "make_clips: ffmpeg is missing (scripts/packages.sh installs it)" >&2; exit 1; }
mkdir -p "$out"
tmp="$out/.tmp"
rm -rf "$tmp"
mkdir -p "$tmp"
ff() { ffmpeg -hide_banner -loglevel error -nostdin -y "$@"; }

ramp() {  # ramp RATE SECONDS [SIZE]: the numbered grey frames
    echo "color=black:s=${3:-160x120}:r=$1:d=$2,format=yuv420p,geq=lum='16+2*N':cb=128:cr=128"
}
tone() {  # tone RATE LAYOUT SECONDS: a 440 Hz tone
    echo "sine=f=440:r=$1:d=$3,aformat=channel_layouts=$2"
}
sync_video="color=black:s=160x120:r=25:d=4,drawbox=c=white:t=fill:enable='between(t,1,1.039)+between(t,3,3.039)',format=yuv420p"
sync_audio() { echo "aevalsrc='0.5*sin(2*PI*1000*t)*(between(t,1,1.04)+between(t,3,3.04))':s=$1:d=4"; }
h264=(-c:v libx264 -preset ultrafast -g 12 -bf 2 -crf 10)

if [ "$what" = bench ]; then
    for size in 1920x1080 3840x2160; do
        src="testsrc2=s=$size:r=25:d=4,format=yuv420p"
        ff -f lavfi -i "$src" -c:v libx264 -preset veryfast -g 25 -b:v 8M "$tmp/bench_${size}_h264.mp4"
        ff -f lavfi -i "$src" -c:v libx265 -preset veryfast -x265-params log-level=none:keyint=25 -b:v 8M \
            "$tmp/bench_${size}_hevc.mp4"
    done
    src="testsrc2=s=1920x1080:r=25:d=4"
    ff -f lavfi -i "$src" -c:v prores_ks -profile:v hq -pix_fmt yuv422p10le "$tmp/bench_1920x1080_prores_hq.mov"
    ff -f lavfi -i "$src" -c:v prores_ks -profile:v 4444 -pix_fmt yuva444p10le "$tmp/bench_1920x1080_prores_4444.mov"
    ff -f lavfi -i "$src" -c:v dnxhd -b:v 185M -pix_fmt yuv422p "$tmp/bench_1920x1080_dnxhd.mxf"
    ff -f lavfi -i "$src,format=yuvj420p" -c:v libx264 -preset veryfast -g 25 -b:v 8M "$tmp/bench_1920x1080_h264_full.mp4"
    SVT_LOG=1 ff -f lavfi -i "$src,format=yuv420p" -c:v libsvtav1 -preset 12 -g 25 -b:v 8M "$tmp/bench_1920x1080_av1.mkv"
    mv "$tmp"/* "$out"/
    rm -rf "$tmp"
    exit 0
fi

ff -f lavfi -i "$(ramp 25 2)" -f lavfi -i "$(tone 48000 stereo 2)" "${h264[@]}" -c:a aac "$tmp/ramp25.mp4"
ff -f lavfi -i "$(ramp 50 2)" -f lavfi -i "$(tone 44100 mono 2)" -c:v libx265 -preset ultrafast -x265-params log-level=none:keyint=24 -crf 10 -c:a pcm_s16le "$tmp/ramp50_hevc.mkv"
ff -f lavfi -i "$(ramp 25 2)" -f lavfi -i "$(tone 44100 stereo 2)" "${h264[@]}" -c:a libmp3lame "$tmp/ramp25.flv"
ff -f lavfi -i "$(ramp 25 2)" -f lavfi -i "$(tone 48000 mono 2)" -c:v mpeg4 -g 12 -q:v 2 -c:a pcm_s16le "$tmp/ramp25_mpeg4.mkv"
ff -f lavfi -i "$(ramp 25 2)" -f lavfi -i "$(tone 48000 5.1 2)" -c:v mpeg2video -g 12 -q:v 2 -c:a ac3 "$tmp/ramp25_mpeg2.ts"
ff -f lavfi -i "$(ramp 25 2)" "${h264[@]}" -f h264 "$tmp/ramp25.h264"
ff -f lavfi -i "$(ramp 25 2)" "${h264[@]}" "$tmp/ramp25_silent.mp4"
# 4:4:4 pictures, which have no FOURCC.
ff -f lavfi -i "$(ramp 25 2)" -f lavfi -i "$(tone 48000 stereo 2)" "${h264[@]}" -pix_fmt yuv444p -c:a aac "$tmp/ramp25_444.mp4"
# A stream that changes size and format after 1 s: 4:4:4 Y'CbCr, then RGB.
ff -f lavfi -i "$(ramp 25 1)" "${h264[@]}" -pix_fmt yuv444p "$tmp/change_a.ts"
ff -f lavfi -i "color=c=0x1E3C5A:s=96x64:r=25:d=1,format=bgr24" -c:v libx264rgb -preset ultrafast -g 12 -crf 0 -pix_fmt bgr24 \
    -output_ts_offset 1 "$tmp/change_b.ts"
cat "$tmp/change_a.ts" "$tmp/change_b.ts" >"$tmp/format_change.ts"
rm "$tmp/change_a.ts" "$tmp/change_b.ts"
# converted NAME FORMAT OPTIONS...: 1 s of moving colours and FFmpeg's own conversion of its
# first 4 pictures into FORMAT.
converted() {
    local name=$1 format=$2
    shift 2
    ff -f lavfi -i "testsrc2=s=160x120:r=25:d=1" "$@" "$tmp/$name"
    ff -i "$tmp/$name" -frames:v 4 -pix_fmt "$format" -f rawvideo "$tmp/$name.ref"
}
converted mjpeg_422_full.avi yuv422p -vf format=yuvj422p -c:v mjpeg -q:v 2
converted h264_444.mp4 yuv422p -c:v libx264 -preset ultrafast -pix_fmt yuv444p -crf 10
converted vp9_gbrp.webm bgra -c:v libvpx-vp9 -pix_fmt gbrp -deadline realtime -cpu-used 8 -crf 10 -b:v 0
converted prores_4444.mov yuv422p12le -c:v prores_ks -profile:v 4444 -pix_fmt yuva444p10le
# A video track without a single picture, with sound.
ff -f lavfi -i "testsrc2=s=64x48:r=25:d=1" -f lavfi -i "$(tone 48000 stereo 1)" "${h264[@]}" -bsf:v noise=dropamount=1 \
    -c:a pcm_s16le "$tmp/no_pictures.mkv"
# levels NAME OPTIONS...: black beside white, in RGB, as each kind of file holds them.
levels() {
    local name=$1
    shift
    ff -f lavfi -i "color=black:s=80x90:r=25:d=0.4,format=rgb24[a];color=white:s=80x90:r=25:d=0.4,format=rgb24[b];[a][b]hstack" \
        "$@" "$tmp/levels_$name"
}
levels mjpeg_422_full.avi -vf format=yuvj422p -c:v mjpeg -q:v 2
levels h264_full.mp4 -c:v libx264 -preset ultrafast -pix_fmt yuvj420p -crf 10
levels hevc_range_flag.mkv -vf scale=out_range=full,format=yuv420p -color_range pc -c:v libx265 -preset ultrafast \
    -x265-params log-level=none -crf 10
levels h264_limited.mp4 -c:v libx264 -preset ultrafast -pix_fmt yuv420p -crf 10
levels prores_hq.mov -c:v prores_ks -profile:v hq -pix_fmt yuv422p10le
levels qtrle_argb.mov -c:v qtrle -pix_fmt argb
levels png.mov -c:v png -pix_fmt rgb24
levels av1.mkv -c:v libaom-av1 -cpu-used 8 -pix_fmt yuv420p
levels av1_full.mkv -vf scale=out_range=full,format=yuv420p -color_range pc -c:v libaom-av1 -cpu-used 8
# bottom_up FORMAT: a red band above a blue one, 64 x 96, in uncompressed RGB stored bottom-up
# (a positive biHeight) as Windows tools write it. ffmpeg writes such files top-down (biHeight
# -96), so it writes the lines flipped and the header's height is made positive.
bottom_up() {
    local file="$tmp/bottom_up_$1.avi" at
    ff -f lavfi -i "color=red:s=64x48:r=25:d=0.4[a];color=blue:s=64x48:r=25:d=0.4[b];[a][b]vstack,vflip,format=$1" \
        -c:v rawvideo -pix_fmt "$1" "$file"
    # biHeight follows the chunk's tag and size, biSize and biWidth.
    at=$(($(grep -obUa strf "$file" | head -n 1 | cut -d: -f1) + 16))
    [ "$(od -An -t d4 -j "$at" -N 4 "$file" | tr -d ' ')" = -96 ] || { echo "make_clips: $file has no biHeight -96" >&2; exit 1; }
    printf '\x60\x00\x00\x00' | dd of="$file" bs=1 seek="$at" conv=notrunc status=none
}
bottom_up bgr24
bottom_up bgra
bottom_up rgb555le
# Two programs: the first carries only audio, the second the video and its own audio.
ff -f lavfi -i "$(tone 48000 stereo 2)" -f lavfi -i "$(ramp 25 2)" -f lavfi -i "$(tone 48000 5.1 2)" \
    -map 0:a -map 1:v -map 2:a "${h264[@]}" -c:a:0 aac -c:a:1 ac3 \
    -program title=first:st=0 -program title=second:st=1:st=2 "$tmp/programs.ts"
ff -f lavfi -i "$sync_video" -f lavfi -i "$(sync_audio 44100)" "${h264[@]}" -c:a aac -ac 2 "$tmp/sync_aac44k.mp4"
ff -f lavfi -i "$sync_video" -f lavfi -i "$(sync_audio 48000)" "${h264[@]}" -c:a pcm_s16le "$tmp/sync_pcm.mkv"
# The audio starts 1 s after the video.
ff -f lavfi -i "$(ramp 25 3)" -itsoffset 1 -f lavfi -i "$(tone 48000 stereo 2)" "${h264[@]}" -c:a aac "$tmp/late_audio.ts"
# The audio ends after 1 s of 3 s of pictures.
ff -f lavfi -i "$(ramp 25 3)" -f lavfi -i "$(tone 48000 stereo 1)" "${h264[@]}" -c:a aac "$tmp/short_audio.mkv"
# Timestamps jump 8 s forward after 1 s.
ff -f lavfi -i "$(ramp 25 1)" -f lavfi -i "$(tone 48000 stereo 1)" "${h264[@]}" -c:a aac "$tmp/jump_a.ts"
ff -f lavfi -i "$(ramp 25 1)" -f lavfi -i "$(tone 48000 stereo 1)" "${h264[@]}" -c:a aac -output_ts_offset 9 "$tmp/jump_b.ts"
cat "$tmp/jump_a.ts" "$tmp/jump_b.ts" >"$tmp/jump.ts"
rm "$tmp/jump_a.ts" "$tmp/jump_b.ts"
# reference NAME: the host ffmpeg's decode of the clip's picture centre (<clip>.luma) and the
# times of the pictures it shows, in 90 kHz ticks from the start of the file (<clip>.times).
reference() {
    local clip="$tmp/$1" luma="extractplanes=y,format=gray" start
    # Full-range pictures (Motion JPEG) reach the caller in limited range.
    [ "$(ffprobe -v error -select_streams v:0 -show_entries stream=color_range -of csv=p=0 "$clip")" != pc ] ||
        luma="scale=out_range=limited,format=yuv420p,extractplanes=y"
    ff -i "$clip" -map 0:v -fps_mode passthrough -vf "crop=16:16:(iw-16)/2:(ih-16)/2,$luma" -f rawvideo "$clip.luma"
    start=$(ffprobe -v error -show_entries format=start_time -of csv=p=0 "$clip")
    ffprobe -v error -select_streams v:0 -show_entries frame=best_effort_timestamp_time -of csv=p=0 "$clip" |
        awk -F, -v start="$start" '$1 != "" { printf "%.0f\n", ($1 - start) * 90000 }' >"$clip.times"
}
# broadcast NAME SIZE OPTIONS...: 4 s of numbered pictures with a 440 Hz tone at a quarter of
# full scale in both channels, and the reference decode of its picture centre.
broadcast() {
    local name=$1 size=$2 level="0.25*sin(2*PI*440*t)"
    shift 2
    ff -f lavfi -i "$(ramp 25 4 "$size")" -f lavfi -i "aevalsrc=$level|$level:s=48000:d=4" "$@" "$tmp/$name"
    reference "$name"
}
broadcast prores_hq.mov 320x180 -c:v prores_ks -profile:v hq -pix_fmt yuv422p10le -c:a pcm_s24le
broadcast dnxhd.mxf 1920x1080 -c:v dnxhd -b:v 36M -pix_fmt yuv422p -c:a pcm_s16le
broadcast dnxhr_hqx.mov 320x180 -c:v dnxhd -profile:v dnxhr_hqx -pix_fmt yuv422p10le -c:a pcm_s16le
broadcast dv_pal.avi 720x576 -c:v dvvideo -c:a pcm_s16le
broadcast mjpeg.avi 320x180 -c:v mjpeg -q:v 2 -c:a pcm_s16le
broadcast h264_422_10bit.mov 320x180 -c:v libx264 -preset ultrafast -pix_fmt yuv422p10le -g 12 -bf 2 -crf 10 -c:a pcm_s24be
# Cuts without re-encoding at 1.5 s, as editors and `ffmpeg -ss 1.5 -c copy` make them, of
# numbered pictures with B-frames and a 1 kHz burst at the start of every tenth picture: MP4
# keeps the group of pictures that the cut falls in and marks where playback starts with an
# edit list (which FFmpeg's AV1 decoder does not heed: it shows those pictures at their times
# before the start), Matroska and MPEG-TS keep the group and show it. And an MP4 shifted 80 ms
# earlier, whose first two pictures lie before its start.
burst="aevalsrc='0.5*sin(2*PI*1000*t)*lt(mod(t\,0.4)\,0.04)':s=48000:d=4"
ff -f lavfi -i "$(ramp 25 4)" -f lavfi -i "$burst" -c:v libx264 -preset ultrafast -g 25 -bf 2 -crf 10 -c:a aac \
    "$tmp/uncut_h264.mp4"
ff -f lavfi -i "$(ramp 25 4)" -f lavfi -i "$burst" -c:v libx265 -preset ultrafast -x265-params log-level=none:keyint=25 \
    -crf 10 -c:a aac "$tmp/uncut_hevc.mp4"
ff -f lavfi -i "$(ramp 25 4)" -f lavfi -i "$burst" -c:v libaom-av1 -cpu-used 8 -g 25 -crf 10 -c:a aac "$tmp/uncut_av1.mp4"
for cut in cut_h264.mp4 cut_h264.mkv cut_h264.ts; do ff -ss 1.5 -i "$tmp/uncut_h264.mp4" -c copy "$tmp/$cut"; done
for codec in hevc av1; do ff -ss 1.5 -i "$tmp/uncut_$codec.mp4" -c copy "$tmp/cut_$codec.mp4"; done
ff -i "$tmp/uncut_h264.mp4" -c copy -output_ts_offset -0.08 "$tmp/shifted_h264.mp4"
rm "$tmp"/uncut_*.mp4
# WebM as browsers and FFmpeg write it, with Opus, whose codec delay puts the file's start before
# 0, and pictures that start 0.4 s after the sound.
ff -itsoffset 0.4 -f lavfi -i "$(ramp 25 3)" -f lavfi -i "$burst" -c:v libvpx-vp9 -deadline realtime -cpu-used 8 -g 25 \
    -crf 10 -b:v 0 -c:a libopus "$tmp/late_video.webm"
for clip in cut_h264.mp4 cut_h264.mkv cut_h264.ts cut_hevc.mp4 cut_av1.mp4 shifted_h264.mp4 late_video.webm; do
    reference "$clip"
done
ff -f lavfi -i "$(tone 44100 stereo 2)" -c:a pcm_s16le "$tmp/tone44k.wav"
ff -f lavfi -i "$(tone 48000 stereo 2)" -c:a libmp3lame "$tmp/tone48k.mp3"
mv "$tmp"/* "$out"/
rm -rf "$tmp"
