/*
 * Holds the gains and delays of the reflections as constant tables. A line and a tap index the
 * gains and the delays alike, and the line also selects its source speaker, so the tables must
 * keep the same order. The gains serve every sample rate, while the delays are stored once for
 * each of three rates.
 */
#pragma once

// The listening room of the virtualizer: four early reflections from every speaker to each ear.

#include <array>
#include <cstdint>

#include "DSP/Primitives/Speakers.h"

namespace qvapo {

// One line per source speaker; the rows of all the tables follow the order of kReflectionSources.
inline constexpr size_t kReflectionLines = 8;

/// The first half of a line's taps reaches the left ear, the second half the right one.
inline constexpr size_t kReflectionTaps = 8;

using ReflectionGains = std::array<float, kReflectionTaps>;
using ReflectionDelays = std::array<uint32_t, kReflectionTaps>;  ///< in samples

/// The speaker that feeds each line.
inline constexpr std::array<SpeakerSlot, kReflectionLines> kReflectionSources{
    kFrontLeft, kFrontRight, kSideLeft, kSideRight, kBackLeft, kBackRight, kFrontCentre, kBackCentre};

// Row 0 is the front left speaker: tap 0 brings it to the left ear at 0.172, after 139 samples or
// 2.9 ms at 48 kHz, and tap 4 to the right ear at 0.117, after 146 samples. Taps k and k + 4
// belong together in this way; at 48 kHz their delays differ by 31 samples at most.
inline constexpr std::array<ReflectionGains, kReflectionLines> kReflectionGains{{
    {0.17193346f, 0.0629986f, 0.08752164f, 0.14561312f, 0.11667107f, 0.09978187f, 0.07607223f, 0.079657376f},
    {0.11082017f, 0.07618674f, 0.07572086f, 0.10356787f, 0.15939127f, 0.13129328f, 0.08705668f, 0.06497641f},
    {0.1026688f, 0.090916134f, 0.11363114f, 0.16434495f, 0.06556186f, 0.045656446f, 0.08097918f,
     0.092100315f},
    {0.06891062f, 0.09903526f, 0.08236161f, 0.094516166f, 0.1112115f, 0.17592068f, 0.11647973f, 0.05148423f},
    {0.08218674f, 0.03925061f, 0.1424565f, 0.15218969f, 0.059107438f, 0.092985466f, 0.09870874f, 0.06056349f},
    {0.06137513f, 0.064646274f, 0.10099583f, 0.095528305f, 0.08666281f, 0.16310062f, 0.14751112f,
     0.04016107f},
    {0.13268445f, 0.06552937f, 0.07982262f, 0.108523905f, 0.13268445f, 0.11220306f, 0.07982262f,
     0.064329535f},
    {0.06531089f, 0.045155402f, 0.17343749f, 0.115353115f, 0.06531089f, 0.1146573f, 0.17343749f, 0.04542747f},
}};

struct RoomTiming {
    uint32_t sampleRate;
    // The length of each line, never less than the longest delay in its row: 703 for side left at
    // 48 kHz, which is exactly its longest tap. Whoever changes a delay must keep this true, or a
    // tap would reach beyond its line.
    std::array<uint32_t, kReflectionLines> lineFrames;
    // Whole samples at this entry's rate, so the same time has a different number in each: 611,
    // 562 and 281 are all about 12.7 ms. Taps are not sorted by delay.
    std::array<ReflectionDelays, kReflectionLines> delays;
};

/// The longest lines come first.
inline constexpr std::array<RoomTiming, 3> kRoomTimings{{
    {48000,
     {611, 581, 703, 668, 684, 661, 576, 563},
     {{
         {139, 611, 546, 324, 146, 583, 549, 351},
         {170, 413, 552, 553, 163, 386, 549, 581},
         {392, 672, 414, 270, 400, 703, 422, 301},
         {361, 269, 408, 637, 352, 238, 400, 668},
         {506, 684, 291, 313, 512, 654, 300, 342},
         {479, 306, 285, 631, 473, 277, 276, 661},
         {171, 517, 568, 515, 171, 490, 568, 542},
         {563, 516, 148, 485, 563, 489, 148, 512},
     }}},
    {44100,
     {562, 534, 646, 614, 629, 607, 522, 517},
     {{
         {128, 562, 501, 298, 135, 536, 504, 322},
         {156, 380, 508, 508, 150, 355, 505, 534},
         {360, 617, 380, 249, 368, 646, 388, 277},
         {331, 247, 376, 585, 323, 219, 368, 614},
         {464, 629, 268, 288, 470, 602, 276, 314},
         {440, 281, 261, 580, 434, 255, 253, 607},
         {157, 475, 522, 473, 157, 450, 522, 498},
         {517, 474, 136, 445, 517, 449, 136, 470},
     }}},
    {22050,
     {281, 267, 323, 307, 315, 304, 261, 259},
     {{
         {64, 281, 250, 149, 67, 268, 252, 161},
         {78, 190, 254, 254, 75, 178, 252, 267},
         {180, 309, 190, 124, 184, 323, 194, 138},
         {166, 123, 188, 293, 162, 109, 184, 307},
         {232, 315, 134, 144, 235, 301, 138, 157},
         {220, 141, 131, 290, 217, 128, 127, 304},
         {79, 238, 261, 236, 79, 225, 261, 249},
         {259, 237, 68, 223, 259, 225, 68, 235},
     }}},
}};

}  // namespace qvapo
