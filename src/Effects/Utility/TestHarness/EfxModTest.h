#pragma once

#include <memory>
#include <span>
#include <vector>

#include "Effects/Utility/TestHarness/ChainEnds.h"
#include "Effects/Utility/TestHarness/LumoTest.h"
#include "Module/VirtualPropertyManager.h"

namespace qvapo {

/// Gives a property the number by which a parameter file names it.
struct TestParameter {
    uint32_t id = 0;
    PROPERTYKEY key{};
    VARTYPE type = VT_EMPTY;  ///< VT_R4 or VT_BOOL
};

/// Runs one module outside the audio engine, on one thread. A driver calls CreatePropertyManager,
/// LoadParameterTable, setModule, BuildChain, SetFormats and LockChain, then the workspace's
/// ProcessWaveFile, and at last UnlockChain.
class EfxModTest {
public:
    virtual ~EfxModTest();

    HRESULT CreatePropertyManager();

    void SetParameterCount(size_t count) { parameters_.assign(count, {}); }
    void LoadParameterTable(std::span<const TestParameter> records);

    /// Takes effect at the next block. CORE_BAD_INDEX if the table has no such id.
    core_status SetParameter(uint32_t id, float value);

    /// Has the next block apply pending changes first.
    void MarkChanged() { changed_ = true; }

    void setModule(ComPtr<IAPOEfxMod> module) { tested_ = std::move(module); }

    /// Initialises and links the modules. False if one of them is missing or fails.
    virtual bool BuildChain() = 0;

    /// Both formats are per-channel float. Of `run`, the chain takes the block frames.
    void SetFormats(const EfxFormat& in, const EfxFormat& out, const LumoTestRunFormat& run);

    /// Stops at the first refusal, and returns it. What the modules design here is computed in the mode
    /// of the blocks that use it.
    HRESULT LockChain();
    void UnlockChain();

    /// The frames of each block; 0 while the chain is not locked.
    uint32_t lockedFrames() const { return lockedFrames_; }

    /// From the record's inputs to its outputs, in the floating-point mode of a container's processing call,
    /// which the thread then gets back.
    HRESULT ProcessBlock(const band_table& record);

    LumoTest& workspace() { return *workspace_; }

    /// For settings that a parameter cannot carry. Null before CreatePropertyManager().
    VirtualPropertyManager* properties() const { return properties_.get(); }

protected:
    using Module = ComPtr<IAPOEfxMod>;

    EfxModTest() = default;

    /// Makes the chain of these modules, between the source and the end module.
    bool link(std::initializer_list<Module> inner);

    const Module& tested() const { return tested_; }

private:
    /// Linked modules hold each other and the property manager holds them, until they are uninitialised.
    void unlink();

    EfxModSource source_;
    EfxModDest dest_;
    Module tested_;
    std::vector<Module> modules_;
    ComPtr<VirtualPropertyManager> properties_;
    std::vector<TestParameter> parameters_;
    std::unique_ptr<LumoTest> workspace_ = std::make_unique<LumoTest>();

    EfxFormat inFormat_;
    EfxFormat outFormat_;
    LumoTestRunFormat runFormat_;
    uint32_t lockedFrames_ = 0;
    bool changed_ = true;
};

/// Tests a module that works on samples.
class TDEfxModTest final : public EfxModTest {
public:
    bool BuildChain() override { return link({tested()}); }
};

/// Tests a module that works on spectra, between an STFT and an inverse STFT.
class FDEfxModTest final : public EfxModTest {
public:
    bool BuildChain() override { return link({CreateSTFTModule(), tested(), CreateISTFTModule()}); }

private:
    static Module CreateSTFTModule();
    static Module CreateISTFTModule();
};

// Values for a driver to set.

inline PropVariant MakePropVariantBool(bool value) { return value; }
inline PropVariant MakePropVariantI4(int32_t value) { return value; }
inline PropVariant MakePropVariantUI4(uint32_t value) { return value; }
inline PropVariant MakePropVariantR4(float value) { return value; }

/// Empty for a null text, and if there is no memory for the copy.
PropVariant MakePropVariantString(const wchar_t* text);

/// Empty for a type other than VT_R4 and VT_BOOL.
PropVariant MakePropVariantFromFloat(VARTYPE type, float value);

}  // namespace qvapo
