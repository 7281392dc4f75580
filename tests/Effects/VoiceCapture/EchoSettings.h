#pragma once

#include "Effects/VoiceCapture/Microphone.h"
#include "Module/Keys/EchoKeys.h"

namespace qvapo::test {

/// The canceller without its suppressors, which could bring an echo down without modelling it.
inline Settings linearOnly(Settings more = {}) {
    more.insert(
        more.end(),
        {{PKEY_QV_AEC_1, true}, {PKEY_QV_AEC_7, false}, {PKEY_QV_AEC_5, 0.0f}, {PKEY_QV_AEC_11, 0.0f}});
    return more;
}

}  // namespace qvapo::test
