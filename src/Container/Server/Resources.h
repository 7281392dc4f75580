#pragma once

// What the code and the resource script must agree on. The resource compiler knows only macros.

#define QVAPO_FILE_VERSION 3, 0, 36, 0
#define QVAPO_FILE_VERSION_TEXT "3.0.36.0"

#define IDR_APPID_SCRIPT 101
#define IDR_GFX_SCRIPT 110
#define IDR_LFX_SCRIPT 111
#define IDR_SFX_SCRIPT 112
#define IDR_MFX_SCRIPT 113
#define IDR_EFX_SCRIPT 114
#define IDR_OSFX_SCRIPT 115
#define IDR_OMFX_SCRIPT 116
#define IDR_EFFECT_NODE_INFO_SCRIPT 200
#define IDR_EFFECT_NODE_INFO_AEC_SCRIPT 222
