#pragma once

// Runs the registry scripts of a COM server:
//
//     HKCR { NoRemove CLSID { ForceRemove {...} = s 'A Class' {
//         InprocServer32 = s '%MODULE%' { val ThreadingModel = s 'Both' } } } }
//
// Words are separated by white space or enclosed in apostrophes. Values are texts.

#include <map>
#include <string>
#include <string_view>

#include "Platform/Windows.h"

namespace qvapo {

/// What each %NAME% of a script stands for. A replacement is data: it never changes how the script parses.
using ScriptReplacements = std::map<std::wstring, std::wstring>;

/// Creates the script's keys and values; a ForceRemove key is deleted first. A malformed script gives
/// E_INVALIDARG and writes nothing.
HRESULT registerScript(std::wstring_view script, const ScriptReplacements& replacements);

/// Deletes the script's keys with all below them, except those marked NoRemove.
HRESULT unregisterScript(std::wstring_view script, const ScriptReplacements& replacements);

}  // namespace qvapo
