# Compares another build with the native host. The stage that sources this file defines other_host, which
# takes the host's arguments.

# same_sound NAME INPUT [HOST OPTION...]: both hosts make the same of INPUT.wav in the folder $audio.
same_sound() {
    local name=$1 input=$audio/$2.wav
    shift 2
    quietly build/native/bin/qvapo-host run "$input" "$audio/$name-native.wav" "$@"
    quietly other_host run "$input" "$audio/$name-other.wav" "$@"
    printf '%s: ' "$name"
    python3 tests/Builds/compare-waves.py "$audio/$name-native.wav" "$audio/$name-other.wav"
}

# compare_chains FOLDER: runs the generic chains with every effect on, and keeps the sounds in the folder.
compare_chains() {
    local audio=$1
    local playback=(--settings tests/Builds/playback.settings)
    local capture=(--kind sfx --endpoint microphone --settings tests/Builds/capture.settings)
    mkdir -p "$audio"
    python3 examples/make-music.py "$audio/music.wav"
    python3 examples/make-voice.py "$audio/voice.wav" "$audio/music.wav"

    same_sound mode music "${playback[@]}"
    same_sound global music --kind gfx "${playback[@]}"
    same_sound upmix music --kind sfx --out-channels 6 "${playback[@]}"
    same_sound headphones upmix-native --out-channels 2 --endpoint headphones "${playback[@]}" \
        --set QVPKEY_ORIM_Speaker_Mode=ui4:2
    same_sound capture voice "${capture[@]}" --loopback "$audio/music.wav"
    same_sound stereo-capture music "${capture[@]}" --loopback "$audio/voice.wav"
    same_sound swap music --kind sfx --hardware 1 --at 0.5:PKEY_QV_SwapTestmix=bool:true
}
