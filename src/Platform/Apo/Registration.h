#pragma once

// The records by which the audio engine knows an APO, below HKEY_CLASSES_ROOT.

#include <string>

#include "Platform/Apo/ApoInterfaces.h"

namespace qvapo {

/// The path of an APO's key below HKEY_CLASSES_ROOT.
std::wstring apoKeyPath(REFCLSID clsid);

/// Writes the record whole or not at all.
HRESULT RegisterAPO(const APO_REG_PROPERTIES* properties);

/// Succeeds also for an APO that is not registered.
HRESULT UnregisterAPO(REFCLSID clsid);

}  // namespace qvapo
